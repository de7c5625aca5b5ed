// Upgrading an older database to the current layout in place.
#pragma once

#include <QString>
#include <functional>

// What the conversion has to do, from the layout level the database had at start-up.
struct TUpgradePlan
{
    int Level = 0;
    bool BelowLevel4 = false;
    bool BelowLevel6 = false;
    bool BelowLevel7 = false;
    bool BelowLevel8 = false;
    bool BelowLevel11 = false;
    static TUpgradePlan ForLevel(int Level);
};

// The table steps of the upgrade. Each step looks at the tables as they are, not at the
// level alone, so that running the upgrade again after a failed or interrupted run does
// what is left and leaves what was done: a rebuilt table is not rebuilt twice, a created
// table not created again. A failed step stops the run; its name and reason are traced and
// shown to the user before Run returns false.
class TDatabaseUpgrade
{
public:
    TDatabaseUpgrade(const QString& DatabaseName, const TUpgradePlan& Plan);

    QString TargetDatabase;
    QString SessionName;
    TUpgradePlan Plan;

    // Set when the knowledge-base or time table had to be created (the rules step names
    // their lookups then).
    bool KnowledgeBaseNew = false;
    // Set when the requests table got its contact or knowledge-base field.
    bool ContactAdded = false;
    bool KnowledgeFieldAdded = false;

    // The step that failed in the last Run and why (empty after a run that completed).
    QString FailedStep;
    QString FailureReason;

    // Called before each step by name; raising an Exception from it fails that step (lets
    // a test interrupt the conversion where it wants).
    std::function<void(const QString& Step)> BeforeStep;

    // The table steps in their order: the revisions table made or rebuilt to its
    // current columns, then the knowledge-base, article-type, time and contact tables
    // created where missing. True when every step succeeded.
    bool Run();

    // The steps one by one (each raises on failure).
    void CreateRevisionsTableStep();
    void RebuildRevisionsStep();
    void RebuildLogStep();
    void CreateKnowledgeTablesStep();
    void CreateContactTableStep();

private:
    bool RunStep(const QString& Name, void (TDatabaseUpgrade::*Step)());
    void RecreateEmptyTable(const QString& Name, bool (*Create)(const QString&, const QString&));
};
