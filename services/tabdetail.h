// Template text for the detail view: the tab sections of a work request (memo tabs,
// notes, related requests, attachments and time records) written for the producer tag
// "<#CUSTOMTABS>", and a whole HTML page for one row of a lookup table. Both write only
// tags; the template engine fills in the values afterwards.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TDataSet;
class TPrintDetail;
class TZorvFormDef;
class TZorvFormDetail;

// One per detail window, bound to its engine as the tab-section callback (OnCustomTabs).
class TZorvTabDetail : public QObject
{
public:
    explicit TZorvTabDetail(QObject* Owner = nullptr) : QObject(Owner) {}

    // The sections of the tabs named by the tag's [Options] "Tabs" entry (";" or line
    // break separated), else of Layout's tabs, in the document kind of FieldBlock.
    // ReplaceText gets the lines joined with CR LF. Layout may be null.
    void BuildTabSections(TPrintDetail* Sender, TZorvFormDef* Layout, QString& ReplaceText,
                          const QStringList& TagParams, TZorvFormDetail* FieldBlock);

    // The output lines of the last call.
    QStringList Lines;
    int OutputFormat = 0;

private:
    void SetPieces(TZorvFormDetail* FieldBlock);
    void MemoSection(const QString& Tab);
    void NotesSection();
    void RelatedSection();
    void AttachSection();
    void TimeSection();
    bool Html() const { return OutputFormat == 2; }
    void NotHtml(const QString& Line)
    {
        if (!Html())
            Lines.append(Line);
    }
    void HtmlOnly(const QString& Line)
    {
        if (Html())
            Lines.append(Line);
    }

    QString m_break, m_tab, m_leadCell, m_labelStart, m_valueStart, m_rowLead, m_lineEnd, m_sep;
    QString m_tableStart, m_tableEnd, m_rowStart, m_rowEnd, m_headCell, m_cell, m_rightCell, m_cellEnd;
    QString m_noteIcon, m_attachIcon;
};

// The HTML template page of one lookup-table row: its visible fields as label and value.
class TPrintLookupHTML : public QObject
{
public:
    explicit TPrintLookupHTML(QObject* Owner = nullptr) : QObject(Owner) {}

    TDataSet* MainTable = nullptr;
    QString Title;
    QStringList HTMLLines;

    // Fills HTMLLines from MainTable's fields. The page is handed to the engine as text,
    // so its first line declares UTF-8, the encoding every page is written in.
    void Build();
};
