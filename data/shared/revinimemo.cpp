/*
 * Keeps an INI text in one row of the revisions table, and a plain list of items as one section of
 * such a text. Load and Save both start with OpenAndFind, which looks for the key's row and sets
 * MemoField, let the base class move the text through that field, and end with CloseTable. The
 * list class sits on top: it turns Items into escaped Lines before a Save and unescapes them after
 * a Load.
 */
#include "data/shared/revinimemo.h"

#include "data/shared/revisions.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/table.h"

#include <QUrl>

namespace {

// Line breaks count too, since one inside an item would split it into several lines. A leading "%"
// must be escaped because UnescapeItem takes it as the mark of an escaped item.
bool NeedsEscape(const QString& item)
{
    if (item.isEmpty())
        return true;
    const QChar first = item.at(0);
    if (first == QLatin1Char(' ') || first == QLatin1Char('[') || first == QLatin1Char('%'))
        return true;
    return item.contains(QLatin1Char('=')) || item.contains(QLatin1Char('\r'))
        || item.contains(QLatin1Char('\n'));
}

QString EscapeItem(const QString& item)
{
    if (!NeedsEscape(item))
        return item;
    // For example "a=b" becomes "%a%3Db", and an empty item becomes a lone "%".
    return QLatin1Char('%') + QString::fromLatin1(QUrl::toPercentEncoding(item));
}

QString UnescapeItem(const QString& line)
{
    if (!line.startsWith(QLatin1Char('%')))
        return line;
    return QUrl::fromPercentEncoding(line.mid(1).toLatin1());
}

} // namespace

TIniRevisionMemo::TIniRevisionMemo(const QString& FileName, const QString& Section, TZorvRevisions* Revisions)
    : TIniMemo(QString()),
      m_file(FileName),
      m_section(Section),
      m_key((FileName + QLatin1Char('$') + Section).toLower()),
      m_revisions(Revisions ? Revisions : ZorvRevisions()),
      m_table(std::make_unique<TTable>())
{
    if (m_revisions) {
        m_table->SetSessionName(m_revisions->SessionName);
        m_table->SetDatabaseName(m_revisions->DatabaseName);
        m_table->SetTableName(m_revisions->TableName);
    } else {
        // Without a tracker only the table name is set; database and session keep the table
        // object's own defaults.
        m_table->SetTableName(tnRevTable);
    }
}

TIniRevisionMemo::~TIniRevisionMemo() = default;

bool TIniRevisionMemo::OpenAndFind()
{
    if (m_table->Active())
        m_table->Refresh();
    else
        m_table->Open();
    MemoField = m_table->FieldByName(fnInfo_);
    return m_table->FindKey({m_key});
}

void TIniRevisionMemo::CloseTable()
{
    MemoField = nullptr;
    m_table->Close();
}

void TIniRevisionMemo::MarkLoaded()
{
    // The base class marks its text loaded at the first read of a text-only memo; that is
    // what an absent row amounts to.
    TextOnly = true;
    FindSection(QString());
    TextOnly = false;
}

void TIniRevisionMemo::Load()
{
    try {
        if (OpenAndFind()) {
            TIniMemo::Load();
        } else {
            Lines.clear();
            RebuildSectionIndex();
            MarkLoaded();
        }
        if (m_revisions)
            m_revisions->NewRevision(m_key, true);
    } catch (const Exception&) {
        CloseTable();
        throw;
    }
    CloseTable();
}

void TIniRevisionMemo::Save()
{
    bool stored = true;
    try {
        if (OpenAndFind()) {
            m_table->Edit();
        } else {
            m_table->Insert();
            // Fields are set by position: 0 is the name, 1 the revision id. With a tracker,
            // NewRevision below replaces this first id.
            m_table->Fields(0)->SetAsString(m_key);
            m_table->Fields(1)->SetAsString(FloatToStr(Now()));
        }
        TIniMemo::Save();
        // The row must be posted before NewRevision, which looks it up by key and would otherwise
        // insert a row of the same name itself.
        m_table->Post();
        if (m_revisions)
            stored = m_revisions->NewRevision(m_key, true);
    } catch (const Exception&) {
        CloseTable();
        throw;
    }
    CloseTable();
    if (!stored)
        throw Exception(QStringLiteral("The settings \"%1\" were saved, but other users will not be told "
                                       "of the change: the revisions table could not be updated.")
                            .arg(m_key));
}

TIniRevisionList::TIniRevisionList(const QString& FileName, const QString& Section, TZorvRevisions* Revisions)
    : TIniRevisionMemo(FileName, Section, Revisions)
{
}

void TIniRevisionList::LoadSection()
{
    Load();
    QStringList lines;
    ReadSectionLines(SectionName(), lines);
    // Cleared only now, so a Load that raises leaves Items as they were.
    Items.clear();
    for (const QString& line : lines)
        Items.append(UnescapeItem(line));
}

void TIniRevisionList::SaveSection()
{
    QStringList lines;
    lines.append(QLatin1Char('[') + SectionName() + QLatin1Char(']'));
    for (const QString& item : Items)
        lines.append(EscapeItem(item));
    // Lines is replaced as a whole, so the row then holds this section alone.
    Lines = lines;
    RebuildSectionIndex();
    Save();
}
