// Database errors: EDatabaseError for the layer's own checks, EDBEngineError for errors of
// the engine underneath (SQLite, ODBC), carrying the engine's numeric error codes.
#pragma once

#include "platform/core/exception.h"

#include <QList>
#include <QString>
#include <QStringList>

// Engine error codes that callers test. A code is category * 256 + sub-code.
constexpr int DBIERR_NONE = 0;
constexpr int DBIERR_BOF = 0x2201;                 // at beginning of table
constexpr int DBIERR_EOF = 0x2202;                 // at end of table
constexpr int DBIERR_KEYORRECDELETED = 0x2204;     // record/key deleted (8708)
constexpr int DBIERR_NOCURRREC = 0x2205;           // no current record
constexpr int DBIERR_RECNOTFOUND = 0x2206;         // could not find record
constexpr int DBIERR_LDNOTFOUND = 0x220B;          // language driver not available (8715)
constexpr int DBIERR_KEYVIOL = 0x2601;             // key violation (9729)
constexpr int DBIERR_MINVALERR = 0x2602;           // value below minimum / check failed
constexpr int DBIERR_MAXVALERR = 0x2603;
constexpr int DBIERR_REQDERR = 0x2604;             // field value required (9732)
constexpr int DBIERR_FORIEGNKEYERR = 0x2605;       // master record missing
constexpr int DBIERR_DETAILRECORDSEXIST = 0x2606;  // master has detail records
constexpr int DBIERR_INVALIDPARAM = 0x2702;        // invalid parameter
constexpr int DBIERR_NOSUCHTABLE = 0x2728;         // table does not exist (10024)
constexpr int DBIERR_NOSUCHINDEX = 0x270D;         // index does not exist
constexpr int DBIERR_TABLEEXISTS = 0x271E;         // table or index already exists
constexpr int DBIERR_INVALIDFIELDNAME = 0x2717;
constexpr int DBIERR_TABLEREADONLY = 0x2A04;       // table is read only
constexpr int DBIERR_LOCKED = 0x2801;              // record locked by another user (10241)
constexpr int DBIERR_UNLOCKFAILED = 0x2802;
constexpr int DBIERR_FILEBUSY = 0x2803;            // table is busy: others have it open (10243)
constexpr int DBIERR_DIRBUSY = 0x2804;
constexpr int DBIERR_FILELOCKED = 0x2805;          // table is locked: another user has it exclusively (10245)
constexpr int DBIERR_DIRLOCKED = 0x2806;
constexpr int DBIERR_ALREADYLOCKED = 0x2807;
constexpr int DBIERR_NOTLOCKED = 0x2808;
constexpr int DBIERR_LOCKTIMEOUT = 0x2809;         // lock time out: the database stayed busy (10249)
constexpr int DBIERR_NEEDEXCLACCESS = 0x280D;      // exclusive access needed (10253)
constexpr int DBIERR_DEADLOCK = 0x280F;
constexpr int DBIERR_NOTSUFFTABLERIGHTS = 0x2904;  // insufficient rights / read-only file
constexpr int DBIERR_NETINITERR = 0x2C01;          // lock area could not be initialised (11265)
constexpr int DBIERR_NETUSERLIMIT = 0x2C02;        // (11266)
constexpr int DBIERR_NETFILEVERSION = 0x2C03;      // (11267)
constexpr int DBIERR_NETFILELOCKED = 0x2C04;       // lock area is locked (11268)
constexpr int DBIERR_DIRNOTPRIVATE = 0x2C05;       // (11269)
constexpr int DBIERR_NETMULTIPLE = 0x2C06;         // different lock areas in use (11270)
constexpr int DBIERR_INTERFACEVER = 0x2F01;        // (12033)
constexpr int DBIERR_INDEXOUTOFDATE = 0x2F02;      // index out of date (12034)
constexpr int DBIERR_NOTSUPPORTED = 0x3D04;        // capability not supported
constexpr int DBIERR_CANTLOADLIBRARY = 0x2108;     // driver/client library missing (8456)
constexpr int DBIERR_CANTFINDODAPI = 0x2109;       // (8457)
constexpr int DBIERR_CANTLOADIDAPI = 0x210A;       // (8458)
constexpr int DBIERR_OPENFAILED = 0x2104;          // database could not be opened / connected
constexpr int DBIERR_FILECORRUPT = 0x2103;         // file corrupt
constexpr int DBIERR_UNKNOWNSQL = 0x3303;          // error reported by the SQL server (general)
constexpr int DBIERR_CONNECTIONLOST = 0x3310;      // the connection to the SQL server was lost
constexpr int DBIERR_SQLSYNTAX = 0x2E02;           // invalid SQL statement
constexpr int DBIERR_DISKFULL = 0x2101;            // disk full / I/O error

// Error raised by the dataset layer itself (wrong state, unknown field, ...).
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(const QString& message) : Exception(message) {}
};

// One entry of an engine error: its engine code, the native code of the driver underneath
// (SQLite extended result code, ODBC native error) and its text.
struct TDBError
{
    int ErrorCode = 0;
    int NativeError = 0;
    QString Message;
    int Category() const { return (ErrorCode >> 8) & 0xFF; }
};

// An error of the engine underneath. The first entry carries the code callers test;
// further entries carry detail (the driver's own text, the SQL state).
class EDBEngineError : public EDatabaseError
{
public:
    EDBEngineError(int errorCode, const QString& message, int nativeError = 0);
    int ErrorCount() const { return int(m_errors.size()); }
    const TDBError& Errors(int index) const { return m_errors.at(index); }
    // The first entry's engine code; 0 when there are no entries.
    int ErrorCode() const { return m_errors.isEmpty() ? 0 : m_errors.first().ErrorCode; }
    void AddError(const TDBError& error) { m_errors.append(error); }
    // For a key violation: the columns of the violated key as the engine names them;
    // empty when the engine did not say which key it was.
    const QStringList& KeyColumns() const { return m_keyColumns; }
    void SetKeyColumns(const QStringList& columns) { m_keyColumns = columns; }

private:
    QList<TDBError> m_errors;
    QStringList m_keyColumns;
};

// Raises EDatabaseError with the message.
[[noreturn]] void DatabaseError(const QString& message);
class TDatabase;
// The columns of the key a key violation broke: the engine error's KeyColumns(), or for an
// error that carries only the engine's text, the columns that text lists, or the columns
// of the key it names (looked up in the table's indexes in db; primaryIndexName: the name
// the program gave the table's primary key). Empty when unknown.
QStringList ViolatedKeyColumns(const EDatabaseError& e, TDatabase* db = nullptr, const QString& tableName = QString(),
                               const QString& primaryIndexName = QString());
// The first engine code of an exception: the EDBEngineError's ErrorCode(), 0 for any other.
int EngineErrorCode(const std::exception& e);
// True when the exception says that the connection to the SQL server was lost (the server
// stopped or restarted, the network went away): the database connects again at its next use.
bool IsConnectionLost(const std::exception& e);
// The message of that error (the server's own text follows it).
extern const char* const ConnectionLostMessage;
