// A new server directory: the shared settings file and a complete, empty database of the
// current level. The same code makes the fixture of every test that needs a database.
#pragma once

#include <QString>
#include <QList>
#include <QStringList>

class TTable;

// The database level that a new server directory gets.
constexpr int CurrentDatabaseLevel = 14;

// The tables of a complete database of the current level, in creation order: the 21
// tables of AllTableNames without RulesReq (which the current level no longer has),
// then LogTime, KnowBase, KnowType and KnowSrch. Names as the schema names hold them.
QStringList SchemaTableNames();

// Gives Table the field and index definitions of the schema table TableName at the
// current level (names in column form). Raises Exception for a name that is not one of
// SchemaTableNames(). Runs BuildSchemaNames first when it has not run yet.
void DefineSchemaTable(TTable* Table, const QString& TableName);

// Creates every table of SchemaTableNames(), with its indexes and keys, in the local
// database DatabaseName (a database name of the session or a directory path) and returns
// the names created. A table that already exists raises Exception and stops the
// rest: an existing database is never overwritten.
QStringList CreateSchemaTables(const QString& DatabaseName,
                               const QString& SessionName = QString());

// Makes ServerDir (and missing parents) a new server directory: "VeskSys.ini" with
// [Settings] DatabaseLevel = 14 and the subdirectory "Database" holding every table of
// the schema, empty. Returns the database directory. Raises Exception when ServerDir
// already has a "VeskSys.ini" or a "Database" directory, or when anything cannot be
// written; nothing already there is changed.
QString CreateNewServerDirectory(const QString& ServerDir);

// The user's embedded default server directory ("Vesk/Server" of the data folder), which
// Vesk makes on its first run without "/P".
QString EmbeddedServerDirectory();

// A field rule that a new embedded server directory starts with: the field of a table and
// the lookup table that supplies its values (and the rule flags).
struct TNewServerRule
{
    QString TableName;
    QString FieldName;
    QString LookupTable;
    int Flags = 0;
};

// The field rules of a new embedded server directory: those the upgrade writes for a
// database whose priority codes, knowledge base and contact field are new (the priority
// from "Priority" and not to be deleted, the knowledge-base article from KnowBase, its
// type from KnowType, the contact from Contact), and each coded field of the request form
// tied to its lookup table (status, external status, company, product, target, project,
// request type) or to People (owner, co-owner).
QList<TNewServerRule> NewServerFieldRules();

// Writes NewServerFieldRules() into the empty Rules table of the database DatabaseName.
void WriteNewServerFieldRules(const QString& DatabaseName);
