// TPrintDetail: the template engine that merges one work request, or every request of a
// list, with its notes, time rows and other detail tables, into a text, RTF or HTML
// document.
//
// A template is a text (".txt"), RTF (".rtf") or HTML (".htm", ".html") file in which
// bracketed tags stand for values: "[_Title]" the main record's field, "[_Title!Label]"
// its label, "[logcmt.Note_]" a field of a detail table's current row,
// "[_STATUS:Description_]" a column of the field's lookup table, "[logcmt!recordcount]"
// a count, "[logcmt!start]" ... "[logcmt!end]" a section repeated for each row of the
// table (optionally with "[logcmt!body]" and "[logcmt!footer]" to repeat only the
// lines in between), "[$tabs 10,20]" the tab stops of text output (columns up to 1024;
// a larger stop is not taken). In HTML templates
// "[$table.start]", "[$table.title]", "[$table.table]" and "[$table.end]" mark the place
// of the list table. Producer tags "<#CUSTOMFIELDS ...>" and "<#CUSTOMTABS ...>" are
// replaced first by the default field block, in the layout of the record's request type
// (ChooseFormDef; before the form layouts exist, the block has only the columns its tag
// names). Tags compare ignoring case; a tag that names
// nothing stays in the document as written.
//
// Values are escaped for the output: RTF escapes "\", "{" and "}" and writes characters
// above 127 as "\uN\'3f"; HTML encodes & < > and the double quote and keeps runs of blanks
// and tabs with non-breaking spaces. Labels and lookup-column values are escaped the same.
#pragma once

#include "services/formdetail.h"
#include "services/pageproducer.h"

#include <QFont>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TField;
class TPrintDetail;
class TZorvFormDef;
class TZorvLookupCache;
class TZorvTableCache;

enum TpOption : unsigned {
    tpoWriteTable = 1,
    tpoNoDetail = 2,
    tpoCellBorder = 4,
    tpoLinktoDetail = 8,
    tpoLinkToList = 16
};
using TpOptions = unsigned;

// Output formats.
constexpr int pdText = 0;
constexpr int pdRTF = 1;
constexpr int pdHTML = 2;

// May change the text of a field value: the data set, the section key (the table name as
// the tag wrote it, lower case; empty for the main record), the field name as the tag
// wrote it, and the text.
using TPDGetDataEvent =
    std::function<void(TDataSet* DataSet, const QString& TableName, const QString& FieldName, QString& Result)>;
using TPDFindTableEvent = std::function<TDataSet*(TPrintDetail* Sender, const QString& TableName)>;
using TPDFindTableCacheEvent =
    std::function<TZorvTableCache*(TPrintDetail* Sender, const QString& MainTableName, const QString& FieldName)>;
// Layout: the copy of the record's layout (null when there is none), freed after the tag.
using TPDCustomTabsEvent =
    std::function<void(TPrintDetail* Sender, TZorvFormDef* Layout, QString& ReplaceText,
                       const QStringList& TagParams, TZorvFormDetail* FieldBlock)>;
using TPDNotifyEvent = std::function<void(TPrintDetail* Sender)>;

class TPrintDetail : public QObject
{
public:
    explicit TPrintDetail(QObject* Owner = nullptr);
    ~TPrintDetail() override;

    // ---- settings
    QString TemplateFile;
    TDataSet* MainTable = nullptr;
    TZorvLookupCache* LookupCache = nullptr;
    bool PrintAll = false;
    TpOptions Options = 0;
    QString TableTitle;
    int MinColWidth = 0;
    // Fragments of the built-in RTF layout (defaults: Arial, a bold title, bold labels).
    QStringList RTFIntro;
    QString RTFTitle, RTFPlain, RTFLabel, RTFData, RTFFirstLabel, RTFFirstData, RTFDefaultLine;
    QStringList PrintFilters;
    TPDNotifyEvent OnPercentStart, OnPercentChange, OnPercentStop;
    TPDGetDataEvent OnGetFieldData;
    TPDFindTableEvent OnFindTable;
    TPDFindTableCacheEvent OnFindTableCache;
    TPDCustomTabsEvent OnCustomTabs;
    // DocLinesExt already holds an HTML document to merge as it is.
    bool LookupUseHTML = false;
    QStringList DocLinesExt;

    QString TemplateDir() const { return m_templateDir; }
    // Appends "/" when missing and lists the directory's templates into TemplateFiles.
    void SetTemplateDir(const QString& Dir);

    // ---- results and state
    QStringList DocLines;
    int OutputFormat = pdRTF;
    QString TemplateExt;
    QString TitleText;
    QFont TextFont{QStringLiteral("Courier"), 10};
    bool Building = false;
    int PercentTotal = 0;
    int PercentCount = 0;
    QStringList TemplateFiles;

    // Builds DocLines. A call while a build runs (from a progress event) returns at once
    // and changes nothing. Raises Exception "Unknown template format: " + the file name
    // (DocLinesExt then holds the raw template) and "There is no information to
    // report." when there is no record, and "The document is too large: ..." (DocLines
    // then empty) when the blanks the tab stops of a text template add exceed 8 Mi
    // characters beyond the length of the rest of the document; field
    // visibility, the query state and Building are restored in every case.
    void BuildDocument();
    // PrintFilters entry of OutputFormat (empty when missing).
    QString GetCurrentPrintFilter() const;

    // For tests and the tab-section writer: the text of one value as the merge writes it.
    QString EscapeValue(const QString& Value) const;
    // One template line through the tag processing (the flags are those of the line).
    QString ProcessLine(const QString& Line);
    bool SectionStartFlag() const { return m_startFlag; }
    bool ControlLineFlag() const { return m_controlFlag; }
    const std::vector<int>& TabStops() const { return m_tabStops; }

private:
    void SetMainData(TDataSet* Data);
    bool EvaluateTag(const QString& Tag, QString& Result);
    TDataSet* FindTable(const QString& Name, QString* ResolvedName = nullptr);
    QString FormatValue(TField* Field, TDataSet* Table) const;
    QString EscapeLine(const QString& Line) const;
    QString ApplyTabStops(const QString& Line);
    void ReadRtfState(const QString& Line);
    bool Restrict(TDataSet* Table);
    void LiftRestriction(TDataSet* Table);
    int CountRecords(TDataSet* Table);
    bool HasRecord(TDataSet* DataSet) const;
    QString AnchorLine();
    void PrepareHtml(const QStringList& Lines);
    QStringList HtmlListTable();
    void BuildRtfLayout();
    void RecordMerge(int First, int Last, TDataSet* Data, const QString& Key, bool Looping);
    bool IsIterating(TDataSet* Table) const;
    void ListMerge();
    void AddLine(int Index, const QString& Text);
    void AppendDocLine(const QString& Text);
    int FindLine(int From, const QString& Needle) const;
    void ProducerTag(const QString& Tag, const QStringList& Params, QString& Replace);

    QString m_templateDir;
    TZorvFormDetail* m_formDetail;
    TPageProducer m_producer;
    QStringList m_escapeTable;
    bool m_withoutTemplate = false;
    TDataSet* m_mainData = nullptr;
    QString m_mainName;
    TDataSet* m_sectionTable = nullptr;
    QString m_sectionTableName;
    QString m_sectionKey;
    // Tables whose sections are being iterated, outermost first.
    std::vector<TDataSet*> m_iterating;
    // How often a section has moved each table to its first record during the build.
    QHash<TDataSet*, int> m_rewinds;
    bool m_startFlag = false;
    bool m_controlFlag = false;
    std::vector<int> m_tabStops;
    QString m_rtfIndent;
    QString m_rtfPlain;
    int m_lineAfterTable = -1;
    int m_lastLineDone = -1;
    // The characters the merge has written so far (line breaks counted as two), and the
    // blanks the tab stops added to them beyond the tabs they replace.
    qsizetype m_producedChars = 0;
    qsizetype m_paddingChars = 0;
};

// Fills Strings (cleared first) with the names of the files of Dir whose extension,
// lower-cased, is one of rtf, txt, htm and html; sorted by name.
void ListTemplateFiles(QStringList& Strings, const QString& Dir);

// The template folder installed with the program: "Template" beside the program, else
// "../share/vesk/Template" from it (ends with "/"); empty when neither exists.
QString InstalledTemplateDir();
// The template folder of a server directory ("Template/" in it) when it exists, else the
// installed one.
QString ServerTemplateDir(const QString& ServerDir);
