// The record detail view: one request, a list or a lookup row merged through a template
// and shown, printed, mailed, saved, opened with its program or copied (ShowRecordDetail).
#pragma once

#include "controls/shell/commandactions.h"
#include "controls/window/zorvform.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class TButtonPanel;
class TDataSet;
class TFilterTable;
class TMyAppUtils;
class TPrintDetail;
class TPrintLookupHTML;
class TRequestPrintTables;
class THtmlView;
class TSpeedBtn;
class TZorvPrintOptions;
class TZorvRichEdit;
class TZorvSavedlg;
class TZorvStatus;
class TZorvTabDetail;
class TZorvKnowledge;

// Output modes.
constexpr int pvShow = 0, pvPrint = 1, pvMail = 2, pvSave = 4, pvOpen = 5, pvCopy = 6;
// Flags.
constexpr int pvChooser = 1, pvInfoIcon = 2, pvLookupPage = 4;

class TPrintViewForm : public TZorvForm, public ICommandTarget
{
    Q_OBJECT
public:
    explicit TPrintViewForm(QWidget* Parent = nullptr);
    ~TPrintViewForm() override;

    TButtonPanel* ToolPanelWidget = nullptr;
    TSpeedBtn *PrintBtn = nullptr, *EditBtn = nullptr, *SaveBtn = nullptr, *MailButton = nullptr,
              *refreshButton = nullptr;
    QWidget* TemplatePanel = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* TemplateList = nullptr;
    TZorvRichEdit* RichEdit1 = nullptr;
    THtmlView* HTMLViewer = nullptr;
    TZorvStatus* StatusPanel = nullptr;
    TPrintDetail* PrintDetail1 = nullptr;
    TFilterTable* Table1 = nullptr;
    TPrintLookupHTML* PrintLookupHTML1 = nullptr;
    TZorvTabDetail* TabDetail = nullptr;
    TZorvPrintOptions* PrintOptions = nullptr;
    TZorvSavedlg* SaveDialog = nullptr;
    QTimer* Timer = nullptr;
    QMenu* PopupMenu1 = nullptr;

    // State of the call.
    QString RecordID;
    QString Title;
    int Mode = pvShow;
    int Flags = 0;
    bool IsLog = false, IsRules = false;
    TDataSet* CurrentData = nullptr;
    QString FileName;
    QString WantedTemplate;
    QString FixedTemplate;
    QStringList ColumnList;
    QString LayoutSection;
    bool MailAttach = false, MailImages = false;
    QString Recipients;
    std::function<void(TDataSet*)> EditRecord;
    // The source's key field name and the list it was asked for.
    QString KeyFieldName;
    bool Built = false;

    // The table-template rule: a fixed "Table.htm" for lists of other tables.
    void ApplyTableTemplateRule();
    // Opens and positions the data, picks the template and builds (the timer's work).
    void TimerShowInfo();
    // Builds the document and shows it (Refresh).
    void UpdateEdit();
    // The pop-up menu's commands (Refresh is the refresh button's too).
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;
    void PrintBtnClick();
    void SaveBtnClick();
    void MailButtonClick();
    void EditBtnClick();
    void TemplateListChange();
    void CopyToClipboard();
    // The document lines into FileName.
    void WriteDocument(const QString& File) const;
    // The related table of a tag (notes, attachments, relations, time records).
    TDataSet* GetRelatedTable(const QString& TableName);
    // The mail file's name (without folder) for the current data.
    QString MailFileBaseName() const;
    QString TemplateExtension() const;
    QString DocumentText() const;

    // The window's own services (Log and Rules) with the detail tables they read.
    TRequestPrintTables* m_tables = nullptr;
    TMyAppUtils* m_services = nullptr;
    // For the knowledge-base table: the engine that reads the article document of the
    // record shown, which follows the record's fields in the document.
    TZorvKnowledge* m_knowledge = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildWindow();
    void ShowDocument();
    void Progress(int Kind);

    bool m_shownOnce = false;
};

// True when the extension's first three letters are "htm" (ignoring case).
bool IsHtmlFileName(const QString& FileName);
// The template the user's settings name for a file's extension: "txt" the text template,
// "htm..." the HTML template, anything else the RTF template.
QString TemplateForExtension(const QString& FileName);
// The default template of a template's kind: "Default.txt", "Default.rtf" or "Default.htm".
QString DefaultTemplateOfKind(const QString& Template);

void ShowRecordDetail(TDataSet* DataSet, const QString& RecordID, const QString& FileName, int Mode, int Flags,
                      const std::function<void(TDataSet*)>& EditRecord, const QString& Title);
