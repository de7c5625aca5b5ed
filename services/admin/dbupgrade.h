// Upgrading an older database to the current layout in place.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class TIniMemo;
class TTable;
class TTableRebuilder;

// What the conversion has to do, from the layout level the database had at start-up.
struct TUpgradePlan
{
    int Level = 0;
    bool BelowLevel4 = false;
    bool BelowLevel6 = false;
    bool BelowLevel7 = false;
    bool BelowLevel8 = false;
    bool BelowLevel11 = false;
    // The people table is rebuilt: levels 0 to 2, or a table without the settings column
    // (CheckDatabaseUpgrade sets it from the table; ForLevel from the level alone).
    bool PeopleNeedsRebuild = false;
    static TUpgradePlan ForLevel(int Level);
};

// The conversion. Each step looks at the tables as they are, not at the level alone, so
// that running the upgrade again after a failed or interrupted run does what is left and
// leaves what was done: a rebuilt table is not rebuilt twice, a created table not created
// again. On a local database every table's rebuild runs in one transaction, so an
// interrupted rebuild leaves the table as it was. A failed step stops the run; its name
// and reason are traced and shown to the user ("Cannot Upgrade") before Run returns false.
class TDatabaseUpgrade
{
public:
    // DatabaseName: where the tables are and where they stay (levels 1 and above).
    TDatabaseUpgrade(const QString& DatabaseName, const TUpgradePlan& Plan);

    // Where new and rebuilt tables go. Level 0: the new "Database" directory (made with
    // its parents), while SourceDatabase and LookupsDatabase are the two old directories,
    // which are read and left as they are.
    QString TargetDatabase;
    QString SourceDatabase;
    QString LookupsDatabase;
    QString SessionName;
    TUpgradePlan Plan;
    // The system INI: layouts whose field names change, the table access section moved
    // at level 0, the level written at the end. Without one those parts are left out.
    TIniMemo* SystemIni = nullptr;
    // Shown by the table rebuilds when set.
    QObject* ProgressBar = nullptr;
    QObject* StatusLabel = nullptr;

    // Asked once before anything is changed: true when a backup was made or the user
    // confirms that one exists. Unset, or false: Run changes nothing and returns false
    // with Cancelled set. The window answers it (its backup button, or a question).
    std::function<bool()> ConfirmBackup;

    // Set when the knowledge-base or time table had to be created (the rules step names
    // their lookups then).
    bool KnowledgeBaseNew = false;
    // Set when the requests table got its contact or knowledge-base field. Kept in the
    // system INI until the run completes, so a run after a failure still names them.
    bool ContactAdded = false;
    bool KnowledgeFieldAdded = false;

    // The last Run: it completed; it was cancelled at the backup question; the step that
    // failed and why (empty when none failed).
    bool Completed = false;
    bool Cancelled = false;
    QString FailedStep;
    QString FailureReason;
    // Field rules removed by the last Run because another rule of the same table named
    // the same field once the field names were changed, one line per rule with its
    // values (also traced and shown).
    QStringList DroppedRules;

    // Called before each step by name; raising an Exception from it fails that step (lets
    // a test interrupt the conversion where it wants).
    std::function<void(const QString& Step)> BeforeStep;

    // The whole conversion: backup question, revisions table, shared lookups table (level
    // 0), people, requests, attachments, companies, revisions, the other tables (below
    // level 4), knowledge-base and time tables, field rules and layouts, the table access
    // section (level 0), contact table, the old conditional requirements table dropped,
    // and [Settings] DatabaseLevel = 14 written. Ends with "Update Complete". True when
    // every step succeeded.
    bool Run();

    // The steps one by one (each raises on failure).
    void CreateRevisionsTableStep();
    void CreateLookupsTableStep();
    void RebuildPeopleStep();
    void RebuildLogStep();
    void RebuildAttachmentsStep();
    void RebuildCompanyStep();
    void RebuildRevisionsStep();
    void RebuildOtherTablesStep();
    void CreateKnowledgeTablesStep();
    void UpgradeRulesStep();
    void MoveTableAccessStep();
    void CreateContactTableStep();
    void DeleteRulesReqStep();
    void WriteLevelStep();

    // Parts of the rules step.
    void NormalizeFormDefFields();
    void ConvertRequiredRules();

private:
    bool RunStep(const QString& Name, void (TDatabaseUpgrade::*Step)());
    void RecreateEmptyTable(const QString& Name, bool (*Create)(const QString&, const QString&));
    QString DatabaseOf(const QString& TableName) const;
    bool TableIn(const QString& Database, const QString& TableName) const;
    void OpenTable(TTable& Table, const QString& Database, const QString& TableName) const;
    void RebuildTable(const QString& TableName, TTableRebuilder& Rebuilder);
    void RememberFlags();
    QString AnchorOf(TTable& Log, const QStringList& Names) const;

    QString TextAnchor, DateAnchor, NumberAnchor, MarkerAnchor;
};

// The window of the upgrade, which the administration windows have.
class IUpgradeWindow
{
public:
    virtual ~IUpgradeWindow() = default;
    // Shows the window modally for Upgrade (which the window runs when the user presses its
    // upgrade button) and returns when it closed.
    virtual void ShowUpgrade(TDatabaseUpgrade& Upgrade) = 0;
};

// The program's upgrade window; null until the program's wiring sets it at start-up.
IUpgradeWindow* UpgradeWindow();
void SetUpgradeWindow(IUpgradeWindow* Window);

// At start-up, with the people table of the main database: 0 when the level in the
// system INI ([Settings] DatabaseLevel) is current, else the upgrade window is shown and
// the answer is 2 when the conversion completed (the level is 14 then), 1 when not (the
// caller stops the program). Level 0 takes its directories from [Log] Path, [Lookups]
// Path and [Settings] DatabasePath (default: "Database" beside the system INI).
int CheckDatabaseUpgrade(TTable* PeopleTable, TIniMemo* SystemIni);
