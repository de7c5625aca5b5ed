/*
 * Flattens the relation graph around one request into display lines: first the family below the
 * root, then the peers. BuildProjectTree asks the relation service for the root, and TTreeBuilder
 * walks down from it, appending to the tree it was given by reference. Relation rows and request
 * titles both come through the same relation service, whose loaded rows each step replaces, so the
 * walk keeps its own copies of the IDs.
 */
#include "services/projecttree.h"

#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "services/relations.h"

#include <QSet>

QString TProjectTreeLine::Text() const
{
    if (ID == 0)
        return QString(Level, QLatin1Char(' ')) + Title;
    return QString(Level, QLatin1Char(' ')) + QString::number(ID) + QStringLiteral("   ") + Title;
}

namespace {

class TTreeBuilder
{
public:
    TTreeBuilder(TZorvRelated& Related, int Current, TProjectTree& Tree)
        : m_related(Related), m_current(Current), m_tree(Tree)
    {
    }

    // Adds the request's line when it exists in the request table; false when it does not.
    bool AddRequest(int ID, int Level)
    {
        // Shares the service's record table: it is opened if needed and left open, positioned on
        // the request found.
        TTable* log = m_related.RecordTable();
        if (!log->Active())
            log->Open();
        if (!log->FindKey({ID}))
            return false;
        TProjectTreeLine line;
        line.Level = Level;
        line.ID = ID;
        if (TField* title = log->FindField(fn_Title))
            line.Title = title->AsString();
        if (TField* status = log->FindField(fn_STATUS))
            line.Status = status->AsString();
        m_tree.Lines.append(line);
        return true;
    }

    // The other requests of ID's rows of the kind, in key order.
    QList<int> Others(int ID, int Kind)
    {
        // The IDs are copied out because the recursion in AddChildren calls LoadRelations again,
        // which replaces the service's records.
        QList<int> result;
        m_related.LoadRelations(ID);
        for (int i = 0; i < m_related.Count(); ++i) {
            const TZorvRelatedRecord* record = m_related.GetRelation(i);
            if (record->Relation == Kind)
                result.append(record->OtherID);
        }
        return result;
    }

    void AddChildren(int ID, int Level)
    {
        for (int child : Others(ID, RelationChild)) {
            if (m_visited.contains(child))
                continue;
            // Marked before the lookup, so a missing request is tried once; its own children are
            // not followed.
            m_visited.insert(child);
            if (!AddRequest(child, Level))
                continue;
            // When the current request is the root itself, SelectLine keeps its default 0, which
            // is the root's line.
            if (child == m_current)
                m_tree.SelectLine = int(m_tree.Lines.size()) - 1;
            AddChildren(child, Level + 1);
        }
    }

    void AddFamily(int Root)
    {
        m_visited.insert(Root);
        if (AddRequest(Root, 0))
            AddChildren(Root, 1);
    }

private:
    TZorvRelated& m_related;
    int m_current;
    TProjectTree& m_tree;
    QSet<int> m_visited;
};

} // namespace

TProjectTree BuildProjectTree(TZorvRelated& Related, int Current, const QString& PeersHeading)
{
    TProjectTree tree;
    TTreeBuilder builder(Related, Current, tree);
    try {
        tree.Root = Related.FindRootRecord(Current, nullptr, tree.Message);
    } catch (const Exception& e) {
        // Links that climb in a circle give no family; the peers are still listed.
        tree.Root = -1;
        tree.Message = e.Message();
    }
    // The root is -1 after a circle or a second parent.
    if (tree.Root > 0)
        builder.AddFamily(tree.Root);

    tree.PeersLine = int(tree.Lines.size());
    TProjectTreeLine heading;
    heading.Title = PeersHeading;
    tree.Lines.append(heading);
    bool anyPeer = false;
    for (int peer : builder.Others(Current, RelationPeer))
        anyPeer = builder.AddRequest(peer, 1) || anyPeer;
    if (!anyPeer) {
        TProjectTreeLine none;
        none.Level = 1;
        none.Title = QStringLiteral("None");
        tree.Lines.append(none);
    }
    return tree;
}
