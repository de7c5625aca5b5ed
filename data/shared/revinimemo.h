// INI text kept in a row of the revisions table, so that every change also stores a new
// revision id that other desktops notice.
#pragma once

#include "data/inimemo.h"

#include <QStringList>
#include <memory>

class TTable;
class TZorvRevisions;

// The INI text of the RevTable row whose Name_ is FileName + "$" + Section (lower case),
// held in the row's Info_ memo. The table is open only inside Load and Save.
class TIniRevisionMemo : public TIniMemo
{
public:
    // A memo-back-end TIniMemo on the row of the key; RevTable's database, session and
    // table name come from Revisions (the program-wide tracker when null).
    TIniRevisionMemo(const QString& FileName, const QString& Section, TZorvRevisions* Revisions = nullptr);
    ~TIniRevisionMemo() override;

    // Reads the row's text into Lines (empty when the row does not exist), then stores a
    // new revision of the key and accepts it. The table is closed afterwards, also when a
    // step raised; engine errors reach the caller.
    void Load() override;
    // Writes Lines (blank lines tidied) into the row, inserting the row when missing, posts
    // it, and stores a new accepted revision of the key. The table is closed afterwards;
    // a raise leaves the row unposted. Raises Exception when the new revision could not be
    // stored (the text was saved, but other desktops would not learn of it).
    void Save() override;

    QString SectionName() const { return m_section; }
    // FileName + "$" + Section, lower case.
    QString Key() const { return m_key; }
    TZorvRevisions* Revisions() const { return m_revisions; }

protected:
    // Opens (or refreshes) the table and points MemoField at its Info_ field; true when the
    // key's row is current.
    bool OpenAndFind();
    void CloseTable();
    // Marks Lines as loaded without reading the row.
    void MarkLoaded();

private:
    QString m_file;
    QString m_section;
    QString m_key;
    TZorvRevisions* m_revisions;
    std::unique_ptr<TTable> m_table;
};

// One section of such a text kept as a plain list of lines (the knowledge base keeps its
// keyword list this way: file "knowledge", section "keywords").
//
// Items that the INI format would change are stored in an escaped form, so every item
// comes back as it was saved: an empty item, one holding "=", one starting with a blank,
// "[" or "%" is written as "%" followed by its percent-encoded UTF-8 text. Plain items are
// written as they are, so texts saved before read back unchanged.
class TIniRevisionList : public TIniRevisionMemo
{
public:
    TIniRevisionList(const QString& FileName, const QString& Section, TZorvRevisions* Revisions = nullptr);

    // Load, then Items := the lines of the section, unescaped.
    void LoadSection();
    // Lines := "[" + section + "]" and one line per item (escaped where needed); Save.
    void SaveSection();

    QStringList Items;
};
