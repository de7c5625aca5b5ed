// Basic types of the dataset layer: field types with their fixed ordinals, dataset states,
// index and locate options, event signatures.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>

class TDataSet;
class TField;
class EDatabaseError;

// Field types. The ordinals are fixed: stored files and callers compare these numbers.
enum TFieldType {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
    ftOraBlob = 30,
    ftOraClob = 31
};

// The name of a field type as the class library spells it ("ftString"); "ftUnknown" for
// values outside the table.
QString FieldTypeName(TFieldType type);
// True for the types whose values live in a blob (ftBlob .. ftTypedBinary, ftOraBlob,
// ftOraClob).
bool IsBlobType(TFieldType type);
// The kinds of field values: short strings (not memos), whole numbers of any size, floats
// and currency, dates and times.
bool IsStringFieldType(TFieldType type);
bool IsIntegerFieldType(TFieldType type);
bool IsFloatFieldType(TFieldType type);
bool IsDateFieldType(TFieldType type);

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// What an error handler (OnPostError, OnEditError, OnDeleteError) tells the dataset to do:
// raise the error (daFail, the default), end silently (daAbort), or try again (daRetry).
enum TDataAction { daFail, daAbort, daRetry };

// Table types as stored in view files. Local tables are always of the embedded kind; the
// value is kept and reported, nothing else.
enum TTableType { ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII };

// Index options as a bit set; bit values are 1 << ordinal of the class library's enum.
enum TIndexOption : unsigned {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
    ixExpression = 16,
    ixNonMaintained = 32
};
using TIndexOptions = unsigned;

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// What a data-change notification is about (observers, see TDataLink).
enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl
};

enum TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

// Table lock kinds (TTable::LockTable) and the kinds listed by the lock queries.
enum TLockType { ltReadLock, ltWriteLock };

// A position in a dataset: opaque bytes that identify one row (its unique key), valid while
// the row exists. An empty bookmark is "none".
using TBookmark = QByteArray;
using TBookmarkStr = QByteArray;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
// Error events of Post, Edit and Delete. E is the error that occurred; set Action.
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFieldNotifyEvent = std::function<void(TField* Sender)>;
// Text of a field for display (DisplayText true) or for editing (false).
using TFieldGetTextEvent = std::function<void(TField* Sender, QString& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const QString& Text)>;
