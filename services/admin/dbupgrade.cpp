/*
 * Brings a database of an older level to the current table layout. CheckDatabaseUpgrade compares
 * the stored level with CurrentDatabaseLevel, prepares a TDatabaseUpgrade and hands it to the
 * registered window. Run asks for a backup, then takes its steps in a fixed order and stops at the
 * first failure; the level is written last, so a stopped run can be repeated. Table steps put
 * handlers on a TTableRebuilder and call RebuildTable, which leaves converted tables alone.
 * ContactAdded, KnowledgeFieldAdded and KnowledgeBaseNew carry what the table steps found to the
 * rules step.
 */
#include "services/admin/dbupgrade.h"

#include "data/datasetroutines.h"
#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/shell/recordlists.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/tablerebuild.h"
#include "data/schema/zorvtables.h"
#include "data/shared/revisions.h"
#include "data/messagebox.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/field.h"
#include "platform/db/fielddefs.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "services/formdefs.h"
#include "services/knowbase.h"
#include "services/timerecords.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Borrowed pointer: nothing here deletes it, so whoever registers a window keeps it alive or sets
// null again. While it is null, CheckDatabaseUpgrade reports a needed upgrade but does not start
// one.
IUpgradeWindow* upgradeWindow = nullptr;
}

IUpgradeWindow* UpgradeWindow()
{
    return upgradeWindow;
}

void SetUpgradeWindow(IUpgradeWindow* Window)
{
    upgradeWindow = Window;
}

namespace {

const QString traceCategory = QStringLiteral("Upgrade Database");
// The presence of this column marks a revisions table that is still to be converted;
// RebuildRevisionsStep tests for it instead of the level.
const QString OldRevisionColumn = QStringLiteral("Revision_");
// Where a run that failed keeps what it learnt about the requests table, for the next run.
const QString ProgressSection = QStringLiteral("DatabaseUpgrade");

QString Col(const QString& Name)
{
    return ToSQLNameOf(Name);
}

// Table, column and label names are compared through this, because tables and rules may hold the
// same name in different case. Code that has to tell two spellings apart uses == instead.
bool Same(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// The old table has a field of that name, literally or in column form.
bool HasField(const TFieldDefs& Defs, const QString& Name)
{
    // Reads the definitions as last fetched, so the caller must have called FieldDefs().Update()
    // first; with no definitions the answer is false.
    for (int i = 0; i < Defs.Count(); ++i) {
        if (Same(Defs[i]->Name, Name) || Same(Col(Defs[i]->Name), Name))
            return true;
    }
    return false;
}

// Enters Old=New into the rebuilder's name map when the names differ.
void MapName(TTableRebuilder& Rebuilder, const QString& Old, const QString& New)
{
    // This comparison minds case, so a name that changes in case alone still gets an entry.
    if (Old != New)
        Rebuilder.FieldNameMap << Old + QLatin1Char('=') + New;
}

// The generic replacement of an old field: its column name, the current kinds and the
// widths the current layout uses.
TFieldDef* ConvertField(TTableRebuilder& Rebuilder, TFieldDef* Src, TDataSet* Dest, int& fno,
                        const QString& TableName)
{
    // The column name is worked out first because the type lookup, the priority test and the name
    // map all depend on it.
    const QString name = Col(Src->Name);
    MapName(Rebuilder, Src->Name, name);
    TFieldType type = Src->DataType;
    // On Oracle the type registered for the column goes before the type found in the old table;
    // ftUnknown means that nothing is registered, and the old type stays.
    if (IsSQL && DriverType == DriverOracle) {
        const TFieldType registered = RegisteredFieldType(TableName, name);
        if (registered != ftUnknown)
            type = registered;
    }
    int size = Src->Size;
    const bool priority = Same(name, Col(fn_PRIORITY));
    // Text widths are rounded up to 40 or 80: 25 becomes 40 and 60 becomes 80. Widths below 10,
    // exactly 40, and 80 or more stay as they are. The priority column is left out here because it
    // has its own width rule below.
    if (type == ftString && !priority) {
        if (size >= 10 && size <= 39)
            size = 40;
        else if (size >= 41 && size <= 79)
            size = 80;
    }
    if (type == ftString && priority && size == 2)
        size = 10;
    // Booleans are stored as small integers. A self-numbering column becomes a plain integer, so
    // the numbers copied from the old rows are ordinary values in the new table.
    if (type == ftBoolean)
        type = ftSmallint;
    else if (type == ftAutoInc)
        type = ftInteger;
    TFieldDef* def = Dest->FieldDefs().Add(name, type, size, Src->Required);
    // fno must go up by one for each definition added, here and in the other helpers, because the
    // rebuilder passes the same counter to every handler.
    ++fno;
    return def;
}

// Adds Name behind the field just made when neither the old table nor the new one has it.
bool AddMissing(const TFieldDefs& Old, TTable* New, int& fno, const QString& Name, TFieldType Type,
                int Size = 0)
{
    // Both tables are asked. A column of the old table gets its own turn in CreateField, even if
    // that comes later, and one in the new table may come from an earlier call; adding either
    // again would define the column twice. The result is true only when a definition was really
    // added, which RebuildLogStep uses to set its flags.
    if (HasField(Old, Name) || New->FieldDefs().Find(Name))
        return false;
    New->FieldDefs().Add(Name, Type, Size, false);
    ++fno;
    return true;
}

TFieldDef* AddDef(TDataSet* Dest, int& fno, const QString& Name, TFieldType Type, int Size, bool Required)
{
    TFieldDef* def = Dest->FieldDefs().Add(Name, Type, Size, Required);
    ++fno;
    return def;
}

// What the rebuild would make of the table, without making it: the rebuild is needed
// when any field would be renamed, added or changed.
bool WouldChange(TTableRebuilder& Rebuilder, TTable& Table)
{
    // The probe is not created in any database; it only collects the definitions the handlers
    // make. The handlers run here just as in the real rebuild, so anything they set outside the
    // probe, such as ContactAdded, is set already at this point.
    TTable probe;
    const TFieldDefs& old = Table.FieldDefs();
    int fno = 1;
    for (int i = 0; i < old.Count(); ++i) {
        TFieldDef* src = old[i];
        TFieldDef* def = nullptr;
        if (Rebuilder.CreateField)
            Rebuilder.CreateField(def, src, &Table, &probe, fno);
        // A handler that leaves the definition null asks for the field to be taken over unchanged.
        if (!def) {
            def = probe.FieldDefs().Add(src->Name, src->DataType, src->Size, src->Required);
            ++fno;
        }
        if (Rebuilder.AfterCreateField)
            Rebuilder.AfterCreateField(&probe, def, fno);
    }
    // The handlers have filled the name map during the trial. It is emptied so that the real
    // rebuild, which calls them again, does not start with each entry already there.
    Rebuilder.FieldNameMap.clear();
    const TFieldDefs& made = probe.FieldDefs();
    // Equal counts are needed before the definitions can be compared by position below.
    if (made.Count() != old.Count())
        return true;
    for (int i = 0; i < old.Count(); ++i) {
        // Names are compared with case, so a column that differs only in case still causes a
        // rebuild. A change in Required alone does not.
        if (made[i]->Name != old[i]->Name || made[i]->DataType != old[i]->DataType || made[i]->Size != old[i]->Size)
            return true;
    }
    return false;
}

// The caption of a rule row for the list of dropped rules, with the values it held.
QString RuleRowText(TTable& Rules)
{
    // Null and empty fields are left out, and simplified() folds line breaks and runs of blanks,
    // so a rule with a memo still fits on one line of the message.
    QStringList values;
    for (int i = 0; i < Rules.FieldCount(); ++i) {
        TField* f = Rules.Fields(i);
        if (!f->IsNull() && !f->AsString().isEmpty())
            values << f->FieldName() + QLatin1Char('=') + f->AsString().simplified();
    }
    return values.join(QStringLiteral("; "));
}

TField* FieldOf(TDataSet& DataSet, const QStringList& Names)
{
    // The order of Names is the order of preference; null comes back when the data set has none of
    // them.
    for (const QString& name : Names) {
        if (TField* f = DataSet.FindField(name))
            return f;
    }
    return nullptr;
}

} // namespace

// ------------------------------------------------------------------------- plan and run

TUpgradePlan TUpgradePlan::ForLevel(int Level)
{
    // Each BelowLevel flag is a strict comparison: level 6 clears BelowLevel4 and BelowLevel6 but
    // sets BelowLevel7, BelowLevel8 and BelowLevel11. The steps read these flags to decide whether
    // they have work.
    TUpgradePlan p;
    p.Level = Level;
    p.BelowLevel4 = Level < 4;
    p.BelowLevel6 = Level < 6;
    p.BelowLevel7 = Level < 7;
    p.BelowLevel8 = Level < 8;
    p.BelowLevel11 = Level < 11;
    // A first answer from the level alone; CheckDatabaseUpgrade replaces it after looking at the
    // columns of the people table.
    p.PeopleNeedsRebuild = Level <= 2;
    return p;
}

// Source and target start out as the same database, which means conversion in place.
// CheckDatabaseUpgrade separates them for level 0 and also replaces the session name with that of
// the people table.
TDatabaseUpgrade::TDatabaseUpgrade(const QString& DatabaseName, const TUpgradePlan& Plan)
    : TargetDatabase(DatabaseName), SourceDatabase(DatabaseName), SessionName(Session().SessionName()), Plan(Plan)
{
}

// Turns an Exception from a step into a false result, with FailedStep and FailureReason set for
// the caller. Exceptions of other types pass through to the caller of Run.
bool TDatabaseUpgrade::RunStep(const QString& Name, void (TDatabaseUpgrade::*Step)())
{
    try {
        // Called inside the try, so an Exception from this callback counts as a failure of the
        // step and the step itself does not run.
        if (BeforeStep)
            BeforeStep(Name);
        (this->*Step)();
        return true;
    } catch (const Exception& e) {
        // The conversion stops here; the user learns which step failed and why, and the
        // trace keeps it for whoever looks into it later.
        FailedStep = Name;
        FailureReason = e.Message();
        WriteTrace(traceCategory, QStringLiteral("%1 failed: %2").arg(Name, FailureReason));
        QString text = QStringLiteral("The database could not be upgraded because of the following error:\r") + Name
                       + QStringLiteral(": ") + FailureReason + QStringLiteral("\r\r");
        // The cast gives null for errors that do not come from the database engine, and these get
        // the general text without the advice on exclusive access.
        const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
        if (engine && engine->ErrorCode() == DBIERR_FILEBUSY)
            text += QStringLiteral("Vesk cannot obtain exclusive access to the database.\r"
                                   "Before upgrading you must:\r\r"
                                   "Use the Database Utility (VeskAdm.exe) to shutdown Vesk.\r\r"
                                   "If you are using Vesk-Web and Microsoft Internet Information Server (IIS),\r"
                                   "you must stop the \"World Wide Web Publishing Service\" \r"
                                   "using the NT Server's Control Panel/Services.\r\r"
                                   "If you are using Vesk-Web and Personal Web Server (PWS),\r"
                                   "you must reboot the PC running PWS.\r\r");
        text += QStringLiteral("The tables converted so far are kept; run the upgrade again to finish it.");
        MessageBoxDlg(QStringLiteral("Cannot Upgrade"), text, mtError, mbOK);
        return false;
    }
}

bool TDatabaseUpgrade::Run()
{
    // The results of an earlier call are cleared so that the same object can be run again. The
    // three flags about added fields are deliberately not cleared: they have to outlast a failed
    // attempt.
    FailedStep.clear();
    FailureReason.clear();
    DroppedRules.clear();
    Completed = false;
    Cancelled = false;
    // Nothing is touched before there is a way back.
    if (!ConfirmBackup || !ConfirmBackup()) {
        // A caller that has set no ConfirmBackup handler is treated like a user who declined.
        // Cancelled tells this outcome apart from a failure, where FailedStep is filled.
        Cancelled = true;
        WriteTrace(traceCategory, QStringLiteral("Cancelled: no backup was made or confirmed"));
        return false;
    }
    if (SystemIni) {
        // A flag is true if this object or a stopped run before it found the addition; the stored
        // value can turn a flag on but not off.
        ContactAdded = ContactAdded || SystemIni->ReadBool(ProgressSection, QStringLiteral("ContactAdded"), false);
        KnowledgeFieldAdded =
            KnowledgeFieldAdded || SystemIni->ReadBool(ProgressSection, QStringLiteral("KnowledgeFieldAdded"), false);
        KnowledgeBaseNew = KnowledgeBaseNew || SystemIni->ReadBool(ProgressSection, QStringLiteral("KnowledgeBaseNew"), false);
    }
    // Only an absolute path is taken as a directory to make; any other database name is left to
    // the session. mkpath also succeeds when the directory is there already.
    if (QDir::isAbsolutePath(TargetDatabase) && !QDir().mkpath(TargetDatabase)) {
        FailedStep = QStringLiteral("Create database directory");
        FailureReason = QStringLiteral("Cannot create the directory ") + TargetDatabase;
        WriteTrace(traceCategory, FailedStep + QStringLiteral(" failed: ") + FailureReason);
        MessageBoxDlg(QStringLiteral("Cannot Upgrade"),
                      QStringLiteral("The database could not be upgraded because of the following error:\r")
                          + FailureReason,
                      mtError, mbOK);
        return false;
    }
    using S = TDatabaseUpgrade;
    // The order matters. The requests and knowledge base steps set the flags that the rules step
    // reads; the rules step also needs the rules table in its new layout and the conditional
    // requirements table before that is deleted. The level comes last, so that any failure leaves
    // the old level in place and the next start offers the upgrade again.
    const QList<QPair<QString, void (S::*)()>> steps{
        {QStringLiteral("Create revisions table"), &S::CreateRevisionsTableStep},
        {QStringLiteral("Create lookups table"), &S::CreateLookupsTableStep},
        {QStringLiteral("Rebuild people table"), &S::RebuildPeopleStep},
        {QStringLiteral("Rebuild requests table"), &S::RebuildLogStep},
        {QStringLiteral("Rebuild attachments table"), &S::RebuildAttachmentsStep},
        {QStringLiteral("Rebuild company table"), &S::RebuildCompanyStep},
        {QStringLiteral("Rebuild revisions table"), &S::RebuildRevisionsStep},
        {QStringLiteral("Rebuild other tables"), &S::RebuildOtherTablesStep},
        {QStringLiteral("Create knowledge base tables"), &S::CreateKnowledgeTablesStep},
        {QStringLiteral("Upgrade field rules"), &S::UpgradeRulesStep},
        {QStringLiteral("Move table access"), &S::MoveTableAccessStep},
        {QStringLiteral("Create contact table"), &S::CreateContactTableStep},
        {QStringLiteral("Delete conditional requirements table"), &S::DeleteRulesReqStep},
        {QStringLiteral("Write database level"), &S::WriteLevelStep},
    };
    for (const auto& step : steps) {
        // RunStep has already told the user and filled the failure fields, so the loop just
        // leaves, with Completed still false.
        if (!RunStep(step.first, step.second))
            return false;
    }
    Completed = true;
    MessageBoxDlg(QStringLiteral("Update Complete"), QStringLiteral("The table upgrade completed successfully."),
                  mtInformation, mbOK);
    return true;
}

// The flags of the requests table are kept until the run completes: a later run no longer
// sees the fields being added, yet the rules step still has to name them.
void TDatabaseUpgrade::RememberFlags()
{
    if (!SystemIni)
        return;
    // Only flags that are set are written; Run reads an absent one as false.
    QList<std::pair<QString, QString>> values;
    if (ContactAdded)
        values.append({QStringLiteral("ContactAdded"), QStringLiteral("1")});
    if (KnowledgeFieldAdded)
        values.append({QStringLiteral("KnowledgeFieldAdded"), QStringLiteral("1")});
    if (KnowledgeBaseNew)
        values.append({QStringLiteral("KnowledgeBaseNew"), QStringLiteral("1")});
    SystemIni->WriteSectionValues(ProgressSection, values);
}

// ------------------------------------------------------------------------- tables

bool TDatabaseUpgrade::TableIn(const QString& Database, const QString& TableName) const
{
    // An empty database name answers false without asking the session, so paths that were not set
    // can be passed here.
    return !Database.isEmpty() && TableExists(*FindSession(SessionName), Database, TableName);
}

// Where a table is now: converted already, in the old lookups directory (level 0), or in
// the old main database.
QString TDatabaseUpgrade::DatabaseOf(const QString& TableName) const
{
    // The target is asked first so that a repeated run works on the table already converted and
    // not on its old copy. The last return is a fallback without a check, so callers must test
    // whether the table exists.
    if (TableIn(TargetDatabase, TableName))
        return TargetDatabase;
    if (!LookupsDatabase.isEmpty() && TableIn(LookupsDatabase, TableName))
        return LookupsDatabase;
    return SourceDatabase;
}

// Despite the name, this only binds the table object to session, database and table. Callers that
// read rows call Open() themselves; the rebuild steps just fetch the definitions.
void TDatabaseUpgrade::OpenTable(TTable& Table, const QString& Database, const QString& TableName) const
{
    Table.SetSessionName(SessionName);
    Table.SetDatabaseName(Database);
    Table.SetTableName(TableName);
}

// Rebuilds the table with the given handlers into the target database, with the indexes
// of the current layout. Skipped when an earlier run did it already.
void TDatabaseUpgrade::RebuildTable(const QString& TableName, TTableRebuilder& Rebuilder)
{
    // The handlers must be on the Rebuilder before the call, because WouldChange tries them out to
    // see whether there is anything to do. Throws when the table is in none of the known databases
    // or the rebuild reports failure.
    const QString from = DatabaseOf(TableName);
    TTable table;
    OpenTable(table, from, TableName);
    if (!table.Exists())
        throw Exception(QStringLiteral("The table %1 is missing").arg(TableName));
    table.FieldDefs().Update();
    table.IndexDefs().Update();
    // A table that comes from another database has to be copied even if its layout is current, so
    // the trial is made only for a table already in the target.
    const bool moving = from.compare(TargetDatabase, Qt::CaseInsensitive) != 0;
    if (!moving && !WouldChange(Rebuilder, table))
        return;

    // The rebuilder keeps a pointer to this local table, so the Rebuilder must not be used for
    // another rebuild without setting it anew.
    Rebuilder.RebuildTable = &table;
    Rebuilder.ProgressBar = ProgressBar;
    Rebuilder.StatusLabel = StatusLabel;
    // Taken as a copy, which the handler below captures by value, so the index list does not
    // depend on the table's own definitions while the rebuild is under way.
    const TIndexDefs oldIndexes = table.IndexDefs();
    Rebuilder.BeforeCreateTable = [this, TableName, oldIndexes](TDataSet*, TDataSet* Dest) {
        // The cast relies on the rebuilder handing in a TTable as destination. Setting the
        // database name here, before the table is created, is what sends the new table to the
        // target.
        auto* fresh = static_cast<TTable*>(Dest);
        fresh->SetDatabaseName(TargetDatabase);
        if (Same(TableName, tnLog)) {
            SetLogIndexDefs(fresh);
        } else if (Same(TableName, tnLookups)) {
            SetLookupIndexDefs(fresh, true);
        } else if (LookupTables.contains(TableName, Qt::CaseInsensitive)) {
            SetLookupIndexDefs(fresh, false);
        } else if (Same(TableName, tnLogAtt)) {
            fresh->IndexDefs().Clear();
            fresh->IndexDefs().Add(QString(), Col(fn_ID) + QLatin1Char(';') + Col(fn_Attach_ID), ixPrimary | ixUnique);
        } else {
            // Tables without an index layout of their own keep their old indexes, but the fields
            // and the index name go through the legacy name mapping; an index on a renamed column
            // would otherwise refer to a column the new table does not have.
            fresh->IndexDefs().Clear();
            for (int i = 0; i < oldIndexes.Count(); ++i) {
                const TIndexDef* index = oldIndexes[i];
                QStringList fields;
                SplitSQLNames(index->Fields, fields);
                MapLegacyFieldNames(fields);
                fresh->IndexDefs().Add(MapLegacyFieldNameOf(index->Name), fields.join(QLatin1Char(';')), index->Options);
            }
        }
    };

    // A local database takes the whole rebuild in one transaction: interrupted, it leaves
    // the table as it was.
    TDatabase* database = nullptr;
    if (!IsSQL) {
        TTable target;
        OpenTable(target, TargetDatabase, TableName);
        // This second table object serves to reach the target's database object, since the table
        // being read may belong to another database.
        database = target.Database();
        database->StartTransaction();
    }
    try {
        // A false result is turned into an exception so that it takes the same rollback path as an
        // error thrown inside.
        if (!Rebuilder.Rebuild())
            throw Exception(QStringLiteral("The table %1 was not rebuilt").arg(TableName));
        if (database)
            database->Commit();
    } catch (const Exception&) {
        // The transaction may already be over when the error arrives, so its state is asked before
        // the rollback. The error is passed on to RunStep, which reports it.
        if (database && database->InTransaction())
            database->Rollback();
        throw;
    }
    table.Close();
}

void TDatabaseUpgrade::CreateRevisionsTableStep()
{
    // A revisions table in the source is left for RebuildRevisionsStep, which converts it and
    // keeps its rows; a new one in the target would hide it from DatabaseOf.
    if (TableIn(TargetDatabase, tnRevTable) || TableIn(SourceDatabase, tnRevTable))
        return;
    if (!CreateRevisionsTable(TargetDatabase, SessionName))
        throw Exception(QStringLiteral("Cannot create the table ") + tnRevTable);
}

void TDatabaseUpgrade::CreateLookupsTableStep()
{
    // Only a level 0 database that is not on an SQL server gets the table here. The last test
    // makes a repeated run keep the table it has.
    if (Plan.Level != 0 || IsSQL || TableIn(TargetDatabase, tnLookups))
        return;
    TTable table;
    OpenTable(table, TargetDatabase, tnLookups);
    table.FieldDefs().Add(fnTable_, ftString, 40);
    table.FieldDefs().Add(fnField_, ftString, 40);
    table.FieldDefs().Add(fnDescription_, ftString, 80);
    table.FieldDefs().Add(fnSort_, ftFloat);
    table.FieldDefs().Add(fnNotes_, ftMemo, 10);
    table.FieldDefs().Add(fn_Inactive, ftSmallint);
    SetLookupIndexDefs(&table, true);
    table.CreateTable();
}

void TDatabaseUpgrade::RebuildPeopleStep()
{
    const QString from = DatabaseOf(tnPeople);
    TTable people;
    OpenTable(people, from, tnPeople);
    people.FieldDefs().Update();
    // Besides the level, the absence of the settings column makes a rebuild necessary. A table in
    // another database goes on in any case, because it still has to be moved.
    const bool needed = Plan.PeopleNeedsRebuild || Plan.Level <= 2 || !HasField(people.FieldDefs(), Col(fn_Settings));
    if (!needed && from == TargetDatabase)
        return;
    // The handler below refers to these definitions, so the people object has to live until
    // RebuildTable returns.
    const TFieldDefs& old = people.FieldDefs();
    TTableRebuilder rebuilder;
    rebuilder.CreateField = [&rebuilder](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
        Def = ConvertField(rebuilder, Src, Dest, fno, tnPeople);
    };
    rebuilder.AfterCreateField = [&old](TTable* New, TFieldDef* Def, int& fno) {
        // The settings column is placed behind the profile column by adding it at the moment that
        // one has just been made. An old table with the column under its other spelling gets no
        // second one.
        if (Same(Def->Name, Col(fn_Profile_Info)) && !HasField(old, QStringLiteral("_Settings")))
            AddMissing(old, New, fno, Col(fn_Settings), ftMemo, 1);
    };
    RebuildTable(tnPeople, rebuilder);
}

QString TDatabaseUpgrade::AnchorOf(TTable& Log, const QStringList& Names) const
{
    // Gives the field behind which a series of new columns is placed: the first of Names that the
    // table has, or else the current name of its last field. A table with Check_Cmt but no
    // Text10_, for instance, gets its text series behind the former. An empty result, for a table
    // without fields, matches no column name.
    const TFieldDefs& defs = Log.FieldDefs();
    for (const QString& name : Names) {
        if (HasField(defs, name))
            return name;
    }
    return defs.Count() ? MapLegacyFieldNameOf(defs[defs.Count() - 1]->Name) : QString();
}

void TDatabaseUpgrade::RebuildLogStep()
{
    // From level 11 on the requests table is not touched at all.
    if (!Plan.BelowLevel11)
        return;
    TTable log;
    OpenTable(log, DatabaseOf(tnLog), tnLog);
    log.FieldDefs().Update();
    const TFieldDefs& old = log.FieldDefs();
    // The anchors are chosen from the old fields before the rebuild begins, because the handler
    // below sees one new field at a time and cannot tell whether a better anchor will follow.
    if (Plan.BelowLevel4) {
        const QString check = Col(fn_Check_Cmt);
        TextAnchor = AnchorOf(log, {QStringLiteral("Text10_"), check});
        DateAnchor = AnchorOf(log, {QStringLiteral("Date4_"), QStringLiteral("Text10_"), check});
        NumberAnchor = AnchorOf(log, {QStringLiteral("Number8_"), QStringLiteral("Date4_"), check});
        MarkerAnchor = AnchorOf(log, {QStringLiteral("Marker8_"), QStringLiteral("Number8_"), check});
    }

    TTableRebuilder rebuilder;
    // Decides for each old field whether it is one of the renamed ones or goes through the general
    // conversion.
    rebuilder.CreateField = [&rebuilder, &old](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
        const QString n = Col(Src->Name);
        // The old names of a renamed field may be stored either way.
        auto rename = [&](const QString& Old1, const QString& Old2, const QString& New, TFieldType Type, int Size) {
            // Both stored spellings are entered, whichever the table uses, so the copy finds the
            // value either way. The test after it adds the actual name when it is neither of the
            // two.
            rebuilder.FieldNameMap << Old1 + QLatin1Char('=') + New << Old2 + QLatin1Char('=') + New;
            if (!Same(Src->Name, Old1) && !Same(Src->Name, Old2))
                MapName(rebuilder, Src->Name, New);
            Def = AddDef(Dest, fno, New, Type, Size, Src->Required);
        };
        if (Same(n, fnCustomer_)) {
            // Matching goes by the column form of the old name. A customer field becomes the
            // company field with its type kept and its width set to 40.
            rename(QStringLiteral("Customer_"), QStringLiteral("_Customer"), fnCompany_, Src->DataType, 40);
        } else if (Same(n, fnDESC_AUTHOR_)) {
            // For the two date columns the rename is made only when the old table lacks the new
            // name; otherwise the new table would get two columns of that name, and the old one is
            // converted under its own name instead.
            rename(QStringLiteral("Desc_Author_"), QStringLiteral("_Desc_Author"), fnDescription_Author_, ftString, 40);
        } else if (Same(n, fnDESC_DATE_) && !HasField(old, fnDescription_Date_)) {
            rename(QStringLiteral("Desc_Date_"), QStringLiteral("_Desc_Date"), fnDescription_Date_, Src->DataType, Src->Size);
        } else if (Same(n, fnRes_Author_)) {
            rename(QStringLiteral("Res_Author_"), QStringLiteral("_Res_Author"), fnResolution_Author_, ftString, 40);
        } else if (Same(n, fnRes_Update_) && !HasField(old, fnResolution_Date_)) {
            rename(QStringLiteral("Res_Update_"), QStringLiteral("_Res_Update"), fnResolution_Date_, Src->DataType, Src->Size);
        } else {
            Def = ConvertField(rebuilder, Src, Dest, fno, tnLog);
            // ConvertField leaves a width of 40 alone and raises 25 to 40, so titles need this
            // extra step to reach 80.
            if (Same(n, Col(fn_Title)) && Def->DataType == ftString && Def->Size < 80)
                Def->Size = 80;
        }
    };
    // Adds the columns of the current layout behind the field just made. The sequence of the calls
    // is the column order in the new table, and columns that exist already are passed over by
    // AddMissing.
    rebuilder.AfterCreateField = [this, &old](TTable* New, TFieldDef* Def, int& fno) {
        const QString name = Def->Name;
        auto add = [&](const QString& Name, TFieldType Type, int Size = 0) {
            return AddMissing(old, New, fno, Name, Type, Size);
        };
        if (Same(name, Col(fn_Target)) && !HasField(old, QStringLiteral("_Target_Date")))
            add(Col(fn_Target_Date), ftDate);
        if (Same(name, Col(fn_Check_Cmt))) {
            // The flag is set only if the column is really new, since the rules step adds a lookup
            // rule for it on that ground.
            if (add(fnKnowledge_Base_, ftString, 40))
                KnowledgeFieldAdded = true;
            add(Col(fn_Email), ftString, 80);
            for (int n = 1; n <= 5; ++n) {
                const QString memo = pfxMemo + QString::number(n) + QLatin1Char('_');
                // Memo, author and date belong together: where the memo exists, its author and
                // date columns are not added either.
                if (HasField(old, memo) || New->FieldDefs().Find(memo))
                    continue;
                add(memo, ftMemo, 20);
                add(memo + sfxAuthor_, ftString, 40);
                add(memo + sfxDate_, ftDateTime);
            }
        }
        if (Same(name, fnCompany_) && add(fnContact_, ftString, 40))
            ContactAdded = true;
        if (Same(name, Col(fn_CLOSE_DATE)))
            add(fnClosed_, ftSmallint);
        if (Plan.BelowLevel4) {
            // The whole series is offered at the anchor and AddMissing keeps what is new. With
            // Text1_ to Text10_ in the old table and Text10_ as anchor, the first ten are passed
            // over and Text11_ to Text20_ are added behind it. Where several series share one
            // anchor, they follow in the order of the calls below.
            auto series = [&](const QString& Anchor, const QString& Prefix, int Count, TFieldType Type, int Size) {
                if (!Same(name, Anchor))
                    return;
                for (int n = 1; n <= Count; ++n)
                    add(Prefix + QString::number(n) + QLatin1Char('_'), Type, Size);
            };
            series(TextAnchor, pfxText, 20, ftString, 40);
            series(DateAnchor, pfxDate, 10, ftDateTime, 0);
            series(NumberAnchor, pfxNumber, 20, ftFloat, 0);
            series(MarkerAnchor, pfxMarker, 20, ftSmallint, 0);
        }
    };
    // Runs for each copied row and fills the columns that have no old counterpart, working from
    // the new row after the plain values are in it.
    rebuilder.OnCopyRecord = [](TDataSet*, TDataSet* New) {
        TField* target = New->FindField(Col(fn_Target));
        TField* targetDate = New->FindField(Col(fn_Target_Date));
        try {
            if (target && targetDate) {
                const QString text = target->AsString().trimmed();
                if (IsDateText(text)) {
                    // The conversion comes before either field is written, so when it throws, the
                    // target text is still as copied. On success the date goes to its own column
                    // and the text is written again in the program's date format.
                    const TDateTime d = StrToDateTime(text);
                    targetDate->SetAsDateTime(d);
                    target->SetAsString(DateTimeToStr(d));
                } else {
                    targetDate->Clear();
                }
            }
            ZeroNullNumericFields(New);
        } catch (const Exception& e) {
            // A target text that reads as a date but does not convert keeps its text.
            TraceIgnored(traceCategory, e);
            if (targetDate)
                targetDate->Clear();
        }
        // Stands outside the try, so a row whose target text failed to convert still gets its
        // closed mark: 1 with a closing date, 0 without one.
        if (TField* closed = New->FindField(fnClosed_)) {
            TField* closeDate = New->FindField(Col(fn_CLOSE_DATE));
            closed->SetAsInteger(closeDate && !closeDate->IsNull() ? 1 : 0);
        }
    };
    RebuildTable(tnLog, rebuilder);
    // Stored at once after the rebuild, because a later step may fail and the next run will find
    // the columns in place and set no flag.
    RememberFlags();
}

void TDatabaseUpgrade::RebuildAttachmentsStep()
{
    // Covers levels 4 to 7. Below level 4 the same change is made by RebuildOtherTablesStep, which
    // goes through the remaining tables as a group.
    if (!Plan.BelowLevel8 || Plan.BelowLevel4)
        return;
    TTable table;
    OpenTable(table, DatabaseOf(tnLogAtt), tnLogAtt);
    table.FieldDefs().Update();
    const TFieldDefs& old = table.FieldDefs();
    TTableRebuilder rebuilder;
    rebuilder.CreateField = [&rebuilder](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
        Def = ConvertField(rebuilder, Src, Dest, fno, tnLogAtt);
    };
    rebuilder.AfterCreateField = [&old](TTable* New, TFieldDef* Def, int& fno) {
        // The long name goes right behind the short one; AddMissing leaves a table that has it
        // unchanged.
        if (Same(Def->Name, Col(fn_Name)))
            AddMissing(old, New, fno, fnLong_Name_, ftString, 254);
    };
    RebuildTable(tnLogAtt, rebuilder);
}

namespace {

// Shared by RebuildCompanyStep and RebuildOtherTablesStep, so both routes give the company table
// the same layout: behind the web address come the e-mail column and Contact1_ to Contact4_.
void CompanyAfterCreateField(const TFieldDefs& Old, TTable* New, TFieldDef* Def, int& fno)
{
    if (!Same(Def->Name, fnWww_))
        return;
    AddMissing(Old, New, fno, Col(fn_Email), ftString, 80);
    for (int n = 1; n <= 4; ++n)
        AddMissing(Old, New, fno, QStringLiteral("Contact%1_").arg(n), ftString, 40);
}

// Used for attachment tables below level 4; the columns must agree with those of
// RebuildAttachmentsStep.
void AttachAfterCreateField(const TFieldDefs& Old, TTable* New, TFieldDef* Def, int& fno)
{
    if (Same(Def->Name, Col(fn_Name)))
        AddMissing(Old, New, fno, fnLong_Name_, ftString, 254);
}

} // namespace

void TDatabaseUpgrade::RebuildCompanyStep()
{
    // Works at levels 4 and 5; lower levels reach the table through RebuildOtherTablesStep.
    if (!Plan.BelowLevel6 || Plan.BelowLevel4)
        return;
    TTable table;
    OpenTable(table, DatabaseOf(tnCompany), tnCompany);
    table.FieldDefs().Update();
    const TFieldDefs& old = table.FieldDefs();
    TTableRebuilder rebuilder;
    rebuilder.CreateField = [&rebuilder](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
        Def = ConvertField(rebuilder, Src, Dest, fno, tnCompany);
    };
    rebuilder.AfterCreateField = [&old](TTable* New, TFieldDef* Def, int& fno) {
        CompanyAfterCreateField(old, New, Def, fno);
    };
    RebuildTable(tnCompany, rebuilder);
}

void TDatabaseUpgrade::RebuildRevisionsStep()
{
    // Has no test of the level: the old column, or a table still outside the target, decides
    // whether there is work.
    const QString from = DatabaseOf(tnRevTable);
    TTable table;
    OpenTable(table, from, tnRevTable);
    if (!table.Exists())
        return;
    table.FieldDefs().Update();
    // Done already (a new table, or an earlier run got this far).
    if (!table.FieldDefs().Find(OldRevisionColumn) && from == TargetDatabase)
        return;
    // The shared revisions object may have the table open, and an open table stands in the way of
    // replacing it.
    if (ZorvRevisions())
        ZorvRevisions()->CloseTable();

    TTableRebuilder rebuilder;
    rebuilder.CreateField = [](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
        // Fields other than the old revision number leave the definition null and are taken over
        // as they are.
        if (Src->Name.compare(OldRevisionColumn, Qt::CaseInsensitive) != 0)
            return;
        // One old column gives two new ones. No name is mapped, because the old number is not
        // copied as it stands but turned into an identifier in OnCopyRecord below.
        Def = Dest->FieldDefs().Add(fnRevision_ID_, ftString, 20);
        ++fno;
        Dest->FieldDefs().Add(fnUpdated_, ftDateTime);
        ++fno;
    };
    rebuilder.OnCopyRecord = [](TDataSet* Old, TDataSet* New) {
        TField* number = Old->FindField(OldRevisionColumn);
        TField* id = New->FindField(fnRevision_ID_);
        // An identifier that is already filled is kept, and a row without an old number stays
        // without one.
        if (number && id && !number->IsNull() && id->AsString().isEmpty())
            id->SetAsString(RevisionIdOf(number->AsFloat()));
    };
    RebuildTable(tnRevTable, rebuilder);
}

void TDatabaseUpgrade::RebuildOtherTablesStep()
{
    // From level 4 on the company and attachment steps treat their tables one by one, and this
    // loop does not run.
    if (!Plan.BelowLevel4)
        return;
    for (const QString& name : AllTableNames) {
        // These four have their own steps. The requirements table is not converted at all: the
        // rules step reads it in its old form.
        if (Same(name, tnLog) || Same(name, tnPeople) || Same(name, tnRulesReq) || Same(name, tnRevTable))
            continue;
        const QString from = DatabaseOf(name);
        // DatabaseOf falls back to the source without checking, so the table is looked for once
        // more here. Tables outside the short list below are required, and their absence stops the
        // upgrade.
        if (!TableIn(from, name)) {
            // Tables that older layouts may lack; the lookups table of level 0 is made anew.
            if (Same(name, tnContexts) || Same(name, tnSysInfo) || Same(name, tnContact) || Same(name, tnLookups))
                continue;
            throw Exception(QStringLiteral("The table %1 is missing").arg(name));
        }
        TTable table;
        OpenTable(table, from, name);
        table.FieldDefs().Update();
        const TFieldDefs& old = table.FieldDefs();
        TTableRebuilder rebuilder;
        rebuilder.CreateField = [&rebuilder, name](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
            Def = ConvertField(rebuilder, Src, Dest, fno, name);
        };
        if (Same(name, tnCompany)) {
            rebuilder.AfterCreateField = [&old](TTable* New, TFieldDef* Def, int& fno) {
                CompanyAfterCreateField(old, New, Def, fno);
            };
        } else if (Same(name, tnLogAtt)) {
            rebuilder.AfterCreateField = [&old](TTable* New, TFieldDef* Def, int& fno) {
                AttachAfterCreateField(old, New, Def, fno);
            };
        } else if (Same(name, tnRules)) {
            // Replaces the general handler set above. The new rule columns belong in front of
            // certain old ones, so they have to be added before the old field is converted, which
            // AfterCreateField could not do.
            rebuilder.CreateField = [&rebuilder, &old](TFieldDef*& Def, TFieldDef* Src, TDataSet*, TDataSet* Dest, int& fno) {
                const QString n = Col(Src->Name);
                auto before = [&](const QString& Anchor, const QString& Name, TFieldType Type, int Size) {
                    // The new name is looked up in both tables, so a rules table that already has
                    // the column gets it once, at its old place.
                    if (Same(n, Anchor) && !HasField(old, Name) && !Dest->FieldDefs().Find(Name))
                        AddDef(Dest, fno, Name, Type, Size, false);
                };
                before(rkDefault, rkSelector_, ftString, 40);
                before(rkCharCase, rkFieldType_, ftSmallint, 0);
                before(rkHelp, rkData_, ftMemo, 20);
                Def = ConvertField(rebuilder, Src, Dest, fno, tnRules);
            };
        }
        RebuildTable(name, rebuilder);
    }
}

// An empty table is made anew in the current layout: nothing is lost, and a table left
// half made by an interrupted run is replaced.
void TDatabaseUpgrade::RecreateEmptyTable(const QString& Name, bool (*Create)(const QString&, const QString&))
{
    // Deletes without looking at the rows, so callers must first make sure that the table is
    // absent or empty. Create receives the target database and the session name.
    if (TableIn(TargetDatabase, Name)) {
        TTable table;
        OpenTable(table, TargetDatabase, Name);
        table.DeleteTable();
    }
    if (!Create(TargetDatabase, SessionName))
        throw Exception(QStringLiteral("Cannot create the table ") + Name);
}

void TDatabaseUpgrade::CreateKnowledgeTablesStep()
{
    TSession& session = *FindSession(SessionName);
    // An existing table with no rows counts as new too, so a run that stopped after creating it
    // still gets its rules. The flag is set before the table is made and stored at the end of the
    // step.
    if (!TableExists(session, TargetDatabase, tnKnowBase) || IsTableEmpty(session, TargetDatabase, tnKnowBase)) {
        KnowledgeBaseNew = true;
        RecreateEmptyTable(tnKnowBase, &CreateKnowBaseTable);
    }
    // The type table is remade on the same condition but sets no flag.
    if (!TableExists(session, TargetDatabase, tnKnowType) || IsTableEmpty(session, TargetDatabase, tnKnowType))
        RecreateEmptyTable(tnKnowType, &CreateKnowTypeTable);
    // Unlike the two tables above, a time table that exists is kept even when it is empty.
    if (!TableExists(session, TargetDatabase, tnLogTime)) {
        KnowledgeBaseNew = true;
        TZorvTimeRecorder recorder(nullptr, QString(), TargetDatabase, tnLogTime);
        // Looked for again once the recorder exists, and created only if it is still absent.
        if (!TableExists(session, TargetDatabase, tnLogTime) && !recorder.CreateTimeTable())
            throw Exception(QStringLiteral("Cannot create the table ") + tnLogTime);
    }
    RememberFlags();
}

void TDatabaseUpgrade::CreateContactTableStep()
{
    // Creation is attempted only when the target has no contact table, so existing contacts are
    // kept.
    if (!TableIn(TargetDatabase, tnContact) && !CreateContactTable(TargetDatabase, SessionName))
        throw Exception(QStringLiteral("Cannot create the table ") + tnContact);
    if (Plan.BelowLevel7)
        FixOracleContactDefault(SessionName);
}

// ------------------------------------------------------------------------- rules

void TDatabaseUpgrade::NormalizeFormDefFields()
{
    if (!SystemIni)
        return;
    // The form definitions get a pointer to this local table, so they have to be freed before it
    // goes out of scope; that is why both the normal and the failing path call FreeFormDefs.
    TTable log;
    OpenTable(log, TargetDatabase, tnLog);
    TZorvFormDefs* defs = CreateFormDefs(nullptr, &log, SystemIni);
    try {
        for (int i = 0; i < defs->Count(); ++i) {
            TZorvFormDef* def = defs->GetFormDef(i);
            def->LoadDefinition(SystemIni);
            bool changed = false;
            for (QString& entry : def->Columns) {
                // One column entry may hold several field names, separated by semicolons or
                // blanks. If at least one of them has a new name, the entry is rebuilt in lower
                // case with semicolons; otherwise it keeps its case and separators.
                const QStringList names = entry.split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts);
                QStringList mapped;
                bool entryChanged = false;
                for (const QString& name : names) {
                    const QString m = MapLegacyFieldNameOf(name);
                    entryChanged = entryChanged || m != name;
                    mapped << m.toLower();
                }
                if (entryChanged) {
                    entry = mapped.join(QLatin1Char(';'));
                    changed = true;
                }
            }
            // Unchanged definitions are not written back.
            if (changed)
                def->SaveDefinition(SystemIni);
        }
    } catch (const Exception&) {
        FreeFormDefs();
        throw;
    }
    // Made again from the converted layouts when the program needs them.
    FreeFormDefs();
}

namespace {

// The row of the rules table for the pair, compared ignoring case; positions Rules on it.
bool LocateRule(TTable& Rules, const QString& Table, const QString& Field)
{
    // Searches row by row from the top and moves the cursor, so a caller in the middle of its own
    // loop loses its place. After a false result the cursor is at the end and on no useful row.
    for (Rules.First(); !Rules.Eof(); Rules.Next()) {
        if (Same(Rules.FieldByName(rkTableName)->AsString(), Table)
            && Same(Rules.FieldByName(rkFieldName)->AsString(), Field))
            return true;
    }
    return false;
}

void ZeroNullIntegers(TDataSet& DataSet)
{
    // The table must be in edit or insert state already. Floating point fields are left null.
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField* f = DataSet.Fields(i);
        if (f->IsNull() && (f->DataType() == ftSmallint || f->DataType() == ftInteger))
            f->SetAsInteger(0);
    }
}

// Finds the row of the pair and edits it, or inserts it; left in edit or insert state.
void FindOrInsertRuleRow(TTable& Rules, const QString& Table, const QString& Field)
{
    // The caller sets its fields and must then call Post. An existing row keeps its other values,
    // while a new one gets table and field names in upper case, the form the rules step gives to
    // the field names of the other rows.
    if (LocateRule(Rules, Table, Field)) {
        Rules.Edit();
    } else {
        Rules.Append();
        ZeroNullNumericFields(&Rules);
        Rules.FieldByName(rkTableName)->SetAsString(Table.toUpper());
        Rules.FieldByName(rkFieldName)->SetAsString(Field.toUpper());
    }
    ZeroNullIntegers(Rules);
}

} // namespace

void TDatabaseUpgrade::UpgradeRulesStep()
{
    // Done first and on the system settings alone; the rest of the step works on the rules table,
    // which needs its converted layout by now.
    NormalizeFormDefFields();

    TTable rules;
    OpenTable(rules, TargetDatabase, tnRules);
    rules.Open();

    // 3. Titles are wider now: mixed case reads better.
    const QString title = Col(fn_Title);
    // LocateRule puts the cursor on the title rule, and the second test reads that row. A rule
    // that is already at 0, which stands for mixed case, is not asked about.
    if (LocateRule(rules, tnLog, title) && rules.FieldByName(rkCharCase)->AsInteger() != 0) {
        const QString text = QStringLiteral("The Title field has been increased to ") + QStringLiteral("80")
                             + QStringLiteral(" characters.\rIt is recommended that you use mixed case for titles.\r\r"
                                              "Would you like to use mixed case titles?\r\r");
        if (MessageBoxDlg(QStringLiteral("Use Mixed Case"), text, mtConfirmation, mbYesNo) == mrYes) {
            rules.Edit();
            rules.FieldByName(rkCharCase)->SetAsInteger(0);
            rules.Post();
        }
    }

    auto drop = [this, &rules](const QString& Why) {
        // The text is taken before Delete, since afterwards the cursor is on another row. The
        // caller must have placed the cursor on the rule to remove.
        const QString line = RuleRowText(rules) + QStringLiteral(" (") + Why + QLatin1Char(')');
        DroppedRules << line;
        WriteTrace(traceCategory, QStringLiteral("Field rule removed: ") + line);
        rules.Delete();
    };

    // 4. The company rule stored twice under two spellings.
    auto exact = [&rules](const QString& Field) {
        // The two spellings differ only in case, so the field name is compared with == here;
        // LocateRule would stop at whichever row comes first.
        for (rules.First(); !rules.Eof(); rules.Next()) {
            if (Same(rules.FieldByName(rkTableName)->AsString(), tnLog) && rules.FieldByName(rkFieldName)->AsString() == Field)
                return true;
        }
        return false;
    };
    if (exact(QStringLiteral("Company_")) && exact(QStringLiteral("COMPANY_"))) {
        // Puts the cursor on the upper case row, as drop removes the current one.
        exact(QStringLiteral("COMPANY_"));
        drop(QStringLiteral("the rule of Company_ is kept"));
    }
    // The kept rule takes the upper case spelling only after the other row is gone; with both
    // present the two would claim the same key.
    if (exact(QStringLiteral("Company_"))) {
        rules.Edit();
        rules.FieldByName(rkFieldName)->SetAsString(QStringLiteral("COMPANY_"));
        rules.Post();
    }

    // 5. Every row gets its field's column name. The keys change, so the rows are
    // visited by the keys they had.
    QList<QPair<QString, QString>> keys;
    // All keys are collected before the first change, because renaming a key can move its row and
    // a running scan could then skip a row or meet it twice.
    for (rules.First(); !rules.Eof(); rules.Next())
        keys.append({rules.FieldByName(rkTableName)->AsString(), rules.FieldByName(rkFieldName)->AsString()});
    QMap<QString, QString> labels;
    bool contactTaken = false;
    for (const auto& key : keys) {
        bool found = false;
        for (rules.First(); !rules.Eof(); rules.Next()) {
            // Exact comparison, because the list holds the keys as they were stored. A row that is
            // no longer found under its old key is passed over.
            if (rules.FieldByName(rkTableName)->AsString() == key.first && rules.FieldByName(rkFieldName)->AsString() == key.second) {
                found = true;
                break;
            }
        }
        if (!found)
            continue;
        rules.Edit();
        ZeroNullNumericFields(&rules);
        QString name = Col(rules.FieldByName(rkFieldName)->AsString());
        // The renamed fields belong to the requests table, so the rules of other tables get just
        // the column form of the name.
        if (Same(rules.FieldByName(rkTableName)->AsString(), tnLog))
            MapLegacyFieldName(name);
        const QString label = rules.FieldByName(rkLabel)->AsString();
        labels[name.toUpper()] = label.trimmed().isEmpty() ? FieldNameToCaption(name) : label;
        // Remembers that a rule already shows the label Contact, so the rule for the added contact
        // column can be given a different one.
        if (ContactAdded && Same(label.trimmed(), QStringLiteral("Contact")))
            contactTaken = true;
        rules.FieldByName(rkFieldName)->SetAsString(name.toUpper());
        try {
            rules.Post();
        } catch (const EDBEngineError& e) {
            // Only a duplicate key is handled here; other engine errors end the step.
            if (e.ErrorCode() != DBIERR_KEYVIOL)
                throw;
            // The failed edit is undone first: this frees the cursor for the search and gives the
            // row its old key back, by which it is then found and dropped.
            rules.Cancel();
            // Another rule of the table names the same field now; the later one goes,
            // and the user learns which.
            for (rules.First(); !rules.Eof(); rules.Next()) {
                if (rules.FieldByName(rkTableName)->AsString() == key.first && rules.FieldByName(rkFieldName)->AsString() == key.second)
                    break;
            }
            drop(QStringLiteral("another rule names ") + name.toUpper());
        }
    }

    // 6. The rules of the fields and tables added by the upgrade.
    if (ContactAdded) {
        FindOrInsertRuleRow(rules, tnLog, fnContact_);
        rules.FieldByName(rkLookupTab)->SetAsString(tnContact.toUpper());
        if (contactTaken)
            rules.FieldByName(rkLabel)->SetAsString(QStringLiteral("Contact (1)"));
        rules.Post();
    }
    // Either reason is enough: the column was added to the requests table, or the tables it looks
    // up were newly made.
    if (KnowledgeFieldAdded || KnowledgeBaseNew) {
        FindOrInsertRuleRow(rules, tnLog, fnKnowledge_Base_);
        rules.FieldByName(rkLookupTab)->SetAsString(tnKnowBase.toUpper());
        rules.Post();
    }
    if (KnowledgeBaseNew) {
        FindOrInsertRuleRow(rules, tnKnowBase, fnArticle_Type_);
        rules.FieldByName(rkLookupTab)->SetAsString(tnKnowType.toUpper());
        rules.Post();
    }
    // Done at every level and whatever the flags say; an existing priority rule has its lookup and
    // flags overwritten.
    FindOrInsertRuleRow(rules, tnLog, Col(fn_PRIORITY));
    rules.FieldByName(rkLookupTab)->SetAsString(QStringLiteral("Priority"));
    rules.FieldByName(rkFlags)->SetAsInteger(2);
    rules.Post();
    // Here a lookup table that has been entered already is respected, and no rule is inserted when
    // there is none.
    if (LocateRule(rules, tnLog, Col(fn_Ext_Status)) && rules.FieldByName(rkLookupTab)->AsString().isEmpty()) {
        rules.Edit();
        rules.FieldByName(rkLookupTab)->SetAsString(QStringLiteral("ExtStat"));
        rules.Post();
    }
    if (Plan.BelowLevel4) {
        // Below level 4 the opening and creation dates are set to protected, with rules inserted
        // where they are lacking.
        for (const QString& field : {Col(fn_OPEN_DATE), Col(fn_CREATE_DATE)}) {
            FindOrInsertRuleRow(rules, tnLog, field);
            rules.FieldByName(rkProtected)->SetAsInteger(1);
            rules.Post();
        }
    }
    rules.Close();

    if (!DroppedRules.isEmpty())
        MessageBoxDlg(QStringLiteral("Upgrade Database"),
                      QStringLiteral("These field rules named a field that another rule of the same table names "
                                     "after the upgrade, and were removed:\r\r")
                          + DroppedRules.join(QLatin1Char('\r')),
                      mtWarning, mbOK);

    // 7.
    if (Plan.Level < 3)
        ConvertRequiredRules();
}

void TDatabaseUpgrade::ConvertRequiredRules()
{
    // Level 0 keeps the table in the old directory, which the upgrade only reads.
    QString where;
    // The target is preferred when both databases have the table. Having it in neither is normal
    // and leaves nothing to convert.
    if (TableIn(TargetDatabase, tnRulesReq))
        where = TargetDatabase;
    else if (TableIn(SourceDatabase, tnRulesReq))
        where = SourceDatabase;
    else
        return;

    // One condition: Field of Table is required when Master holds Value, or when Master is not
    // blank if Value is empty.
    struct TReq {
        QString Table, Field, Master, Value;
    };
    QList<TReq> reqs;
    {
        TTable req;
        OpenTable(req, where, tnRulesReq);
        req.Open();
        // The columns may be stored under either of two spellings, so both are tried; without all
        // four the conditions cannot be read and the step fails.
        TField* table = FieldOf(req, {QStringLiteral("TableName"), rkTableName});
        TField* field = FieldOf(req, {QStringLiteral("FieldName"), rkFieldName});
        TField* master = FieldOf(req, {QStringLiteral("MasterFld"), rkMasterFld});
        TField* value = FieldOf(req, {QStringLiteral("Value"), rkValue});
        if (!table || !field || !master || !value)
            throw Exception(QStringLiteral("The table %1 lacks its fields").arg(tnRulesReq));
        for (req.First(); !req.Eof(); req.Next())
            reqs.append({table->AsString(), MapLegacyFieldNameOf(field->AsString()), master->AsString(), value->AsString()});
        req.Close();
    }
    // Labels of the fields, as the rules give them.
    TTable rules;
    OpenTable(rules, TargetDatabase, tnRules);
    rules.Open();
    QMap<QString, QString> labels;
    for (rules.First(); !rules.Eof(); rules.Next()) {
        const QString label = rules.FieldByName(rkLabel)->AsString().trimmed();
        // Blank labels are left out, which lets labelOf fall back on a caption made from the field
        // name.
        if (!label.isEmpty())
            labels[rules.FieldByName(rkFieldName)->AsString().toUpper()] = label;
    }
    auto labelOf = [&labels](const QString& Name) {
        const QString label = labels.value(Name.toUpper());
        return label.isEmpty() ? FieldNameToCaption(Name) : label;
    };

    // Listed beforehand because LocateRule moves the cursor of the same table while the rules are
    // worked through.
    QList<QPair<QString, QString>> keys;
    for (rules.First(); !rules.Eof(); rules.Next())
        keys.append({rules.FieldByName(rkTableName)->AsString(), rules.FieldByName(rkFieldName)->AsString()});
    for (const auto& key : keys) {
        // Gathers the conditions of one rule, in the order of the old table; a rule without any is
        // left as it is.
        QList<TReq> details;
        for (const TReq& r : reqs) {
            if (Same(r.Table, key.first) && Same(r.Field, key.second))
                details.append(r);
        }
        if (details.isEmpty())
            continue;
        TFilterList list;
        list.Clear();
        list.TableName = key.first;
        // The text grows with the filter. For a field labelled Resolution with the conditions
        // Status = Closed and Company = empty, it says that the 'Resolution' field is required
        // when the 'Status' field is equal to Closed or the 'Company' field is not blank.
        QString message = QStringLiteral("The '") + labelOf(details.first().Field) + QStringLiteral("' field is required when\r");
        int row = 0;
        for (const TReq& r : details) {
            ++row;
            const QString name = MapLegacyFieldNameOf(r.Master);
            if (name.isEmpty())
                continue;
            const QString value = r.Value.trimmed();
            TFilterItem* item = list.AddItem();
            item->FieldName = name;
            item->Kind = fkSingleValue;
            item->Values = QStringList{value};
            item->MatchCase = true;
            item->MatchWhole = false;
            // An empty value means that the field must be filled. It is expressed as the negated
            // comparison with an empty text, and the message says "not blank" accordingly.
            item->MatchNot = value.isEmpty();
            item->Changed = 0;
            item->Level = 1;
            if (row > 1)
                message += QStringLiteral(" or \r");
            message += QStringLiteral("the '") + labelOf(name) + QStringLiteral("' field is ")
                       + (value.isEmpty() ? QStringLiteral("not blank") : QStringLiteral("equal to ") + value);
        }
        // Also puts the cursor on the row that is edited below.
        if (!LocateRule(rules, key.first, key.second))
            continue;
        const bool transaction = UseTransactions();
        TDatabase* database = rules.Database();
        // Each rule has a transaction of its own where the database uses them, so rules written
        // before a failure stay.
        if (transaction)
            database->StartTransaction();
        try {
            // The row must be in edit state before the memo is saved, as data.Save() writes into
            // its data field; Post then stores the row.
            rules.Edit();
            TIniMemo data;
            data.MemoField = rules.FieldByName(rkData_);
            data.Load();
            const QString section = QStringLiteral("Required");
            // Message and filter go into the same section, the message first. Without usable
            // conditions the old section is erased, and other sections of the memo are kept
            // because the memo was loaded before.
            if (list.Count())
                data.WriteLines(section, message);
            else
                data.EraseSection(section);
            list.SaveToIni(&data, section);
            data.Save();
            rules.Post();
            if (transaction)
                database->Commit();
        } catch (const Exception&) {
            // The open edit is given up before the rollback, so the table object is not left
            // holding a half-changed row.
            if (rules.State() != dsBrowse)
                rules.Cancel();
            if (transaction && database->InTransaction())
                database->Rollback();
            throw;
        }
    }
}

void TDatabaseUpgrade::MoveTableAccessStep()
{
    if (Plan.Level != 0 || !SystemIni)
        return;
    QStringList lines;
    SystemIni->ReadSectionLines(QStringLiteral("TableAccess"), lines);
    for (const QString& line : lines) {
        // Split at the first equals sign, so a line "A=1=2" gives the name A and the value "1=2".
        // Lines without one are not carried over.
        const int at = int(line.indexOf(QLatin1Char('=')));
        if (at >= 0)
            SystemIni->WriteString(QStringLiteral("TableInfo"), line.left(at), line.mid(at + 1));
    }
    // Erased after the copying, so an error in the loop leaves the old section for the next run.
    SystemIni->EraseSection(QStringLiteral("TableAccess"));
}

void TDatabaseUpgrade::DeleteRulesReqStep()
{
    // Looks only in the target. A level 0 table in a separate source directory stays where it is.
    if (!TableIn(TargetDatabase, tnRulesReq))
        return;
    try {
        TTable table;
        OpenTable(table, TargetDatabase, tnRulesReq);
        table.DeleteTable();
    } catch (const Exception& e) {
        // The current layout no longer reads the table; one left behind only takes room.
        TraceIgnored(traceCategory + QStringLiteral(": Cannot delete ") + tnRulesReq, e);
    }
}

void TDatabaseUpgrade::WriteLevelStep()
{
    if (!SystemIni)
        return;
    // From here on CheckDatabaseUpgrade returns 0 for this database. The progress section goes
    // after that, since its flags are needed only as long as another run may follow.
    SystemIni->WriteInteger(QStringLiteral("Settings"), QStringLiteral("DatabaseLevel"), CurrentDatabaseLevel);
    SystemIni->EraseSection(ProgressSection);
}

// ------------------------------------------------------------------------- start-up

int CheckDatabaseUpgrade(TTable* PeopleTable, TIniMemo* SystemIni)
{
    // Returns 0 when no upgrade is needed, 1 when one is needed but was not completed, and 2 when
    // it was. A database without a stored level counts as level 0 and takes the longest route.
    const int level = SystemIni->ReadInteger(QStringLiteral("Settings"), QStringLiteral("DatabaseLevel"), 0);
    if (level >= CurrentDatabaseLevel)
        return 0;
    TUpgradePlan plan = TUpgradePlan::ForLevel(level);
    QString database = PeopleTable->DatabaseName();
    TDatabaseUpgrade upgrade(database, plan);
    upgrade.SessionName = PeopleTable->SessionName();
    if (level == 0) {
        // Level 0 may keep requests and lookups in separate directories. Without a stored path the
        // source is the people table's own database, and an empty lookups path is skipped by
        // DatabaseOf.
        upgrade.SourceDatabase = SystemIni->ReadString(QStringLiteral("Log"), QStringLiteral("Path"), database);
        upgrade.LookupsDatabase = SystemIni->ReadString(QStringLiteral("Lookups"), QStringLiteral("Path"), QString());
        QString target = SystemIni->ReadString(QStringLiteral("Settings"), QStringLiteral("DatabasePath"), QString());
        // Without a configured path the new database goes into a Database directory beside the
        // settings file: for /data/app.ini that is /data/Database.
        if (target.isEmpty())
            target = QFileInfo(SystemIni->FileName()).dir().filePath(QStringLiteral("Database"));
        upgrade.TargetDatabase = target;
    }
    // Closed because the rebuild replaces the table. It is not opened again here, whatever the
    // result, so reopening is up to the caller.
    PeopleTable->Close();
    PeopleTable->FieldDefs().Update();
    // The columns are looked at only above level 2; at lower levels the rebuild is due anyway.
    upgrade.Plan.PeopleNeedsRebuild =
        level < 1 || level <= 2 || !HasField(PeopleTable->FieldDefs(), Col(fn_Settings));
    upgrade.SystemIni = SystemIni;
    if (!upgradeWindow) {
        WriteTrace(traceCategory, QStringLiteral("The database is at level %1 and no upgrade window is available").arg(level));
        return 1;
    }
    upgradeWindow->ShowUpgrade(upgrade);
    // Completed is read as soon as ShowUpgrade returns, so the window has to finish with the run
    // before that; upgrade is a local object and must not be kept beyond the call.
    return upgrade.Completed ? 2 : 1;
}
