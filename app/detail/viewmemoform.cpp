#include "app/detail/viewmemoform.h"

#include "app/detail/exportentry.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/buttons/toolbuttonrow.h"
#include "controls/data/veskdbmemo.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/window/formlayout.h"
#include "platform/core/registry.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"

#include <QApplication>
#include <QFontDialog>
#include <QMenuBar>
#include <QStyle>
#include <QVBoxLayout>

TViewMemoForm::TViewMemoForm(QWidget* Parent) : TZorvForm(Parent)
{
    setObjectName(QStringLiteral("ViewMemoForm"));
    setWindowTitle(QStringLiteral("View Memo"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    layout->setMenuBar(MainMenu);
    ToolPanelWidget = new TButtonPanel(this);
    ToolPanelWidget->setObjectName(QStringLiteral("ToolPanel"));
    struct Def
    {
        TSpeedBtn** button;
        const char* name;
        const char* caption;
        const char* command;
        const char* hint;
    };
    const Def defs[] = {
        {&CutButton, "CutButton", "Cut", "cut", "Cut|Cuts the selection and puts it on the Clipboard"},
        {&CopyButton, "CopyButton", "Copy", "copy", "Copy|Copies the selection and puts it on the Clipboard"},
        {&PasteButton, "PasteButton", "Paste", "paste", "Paste|Inserts the contents of the Clipboard"},
        {&SaveButton, "SaveButton", "Save", "save", "Save|Saves changes to this record"},
        {&PrintButton, "PrintButton", "Print", "print", "Print|Prints the memo text"},
    };
    int left = 4;
    for (const Def& d : defs) {
        auto* b = new TSpeedBtn(ToolPanelWidget);
        b->setObjectName(QLatin1String(d.name));
        b->SetButtonCaption(QLatin1String(d.caption));
        b->SetLayout(blGlyphTop);
        SetCommandGlyph(b, QLatin1String(d.command));
        b->setGeometry(left, 3, 23, 22);
        const QString hint = QLatin1String(d.hint);
        b->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        b->setStatusTip(hint.section(QLatin1Char('|'), 1));
        left += 23 + (d.button == &PasteButton ? 6 : 0);
        *d.button = b;
    }
    layout->addWidget(ToolPanelWidget);
    memoText = new TVeskDBMemo(this);
    memoText->setObjectName(QStringLiteral("memoText"));
    memoText->setFrameShape(QFrame::NoFrame);
    memoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoText->setTabChangesFocus(false);
    memoText->setFont(QFont(QStringLiteral("Arial"), 10));
    layout->addWidget(memoText, 1);
    DataMemo = new TDataSource(this);
    PrintOptions = new TZorvPrintOptions(this);

    QMenu* file = MainMenu->addMenu(QStringLiteral("&File"));
    QAction* save = file->addAction(QStringLiteral("&Save"), this, [this] { SaveButtonClick(); });
    save->setObjectName(QStringLiteral("Save1"));
    save->setShortcut(QKeySequence(Qt::Key_F2));
    save->setStatusTip(QStringLiteral("Saves changes to this record"));
    QAction* print = file->addAction(QStringLiteral("&Print"), this, [this] { Print1Click(); });
    print->setObjectName(QStringLiteral("Print1"));
    print->setStatusTip(QStringLiteral("Prints the memo text"));
    QAction* exit = file->addAction(QStringLiteral("&Close"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("ExitItem"));
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    exit->setStatusTip(QStringLiteral("Close the memo viewer."));
    QMenu* edit = MainMenu->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    QAction* undo = edit->addAction(QStringLiteral("&Undo"), memoText, &QPlainTextEdit::undo);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* cut = edit->addAction(QStringLiteral("Cu&t"), memoText, &QPlainTextEdit::cut);
    cut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    QAction* copy = edit->addAction(QStringLiteral("&Copy"), memoText, &QPlainTextEdit::copy);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* paste = edit->addAction(QStringLiteral("&Paste"), memoText, &QPlainTextEdit::paste);
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    QAction* all = edit->addAction(QStringLiteral("Select A&ll"), memoText, &QPlainTextEdit::selectAll);
    all->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(edit, &QMenu::aboutToShow, this, [this, undo, cut, paste] {
        for (QAction* a : {undo, cut, paste})
            a->setEnabled(!m_readOnly);
    });
    QMenu* view = MainMenu->addMenu(QStringLiteral("&View"));
    QAction* toolbar = view->addAction(QStringLiteral("&Toolbar"));
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    connect(toolbar, &QAction::toggled, ToolPanelWidget, &QWidget::setVisible);
    QMenu* format = MainMenu->addMenu(QStringLiteral("&Format"));
    format->addAction(QStringLiteral("&Font..."), this, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, memoText->font(), this);
        if (ok) {
            memoText->setFont(font);
            BoldFont1->setChecked(font.bold());
        }
    });
    BoldFont1 = format->addAction(QStringLiteral("&Bold Font"), this, [this] {
        QFont font = memoText->font();
        font.setBold(!font.bold());
        memoText->setFont(font);
        BoldFont1->setChecked(font.bold());
    });
    BoldFont1->setCheckable(true);
    MainMenu->addMenu(QStringLiteral("&Window"))->setObjectName(QStringLiteral("Window"));

    connect(CutButton, &TWin97Button::clicked, memoText, &QPlainTextEdit::cut);
    connect(CopyButton, &TWin97Button::clicked, memoText, &QPlainTextEdit::copy);
    connect(PasteButton, &TWin97Button::clicked, memoText, &QPlainTextEdit::paste);
    connect(SaveButton, &TWin97Button::clicked, this, [this] { SaveButtonClick(); });
    connect(PrintButton, &TWin97Button::clicked, this, [this] { Print1Click(); });
    DataMemo->OnStateChange = [this](TDataSource*) { UpdateEditState(); };
    DataMemo->OnDataChange = [this](TDataSource*, TField*) { UpdateCaption(); };
    resize(400, 350);
}

TViewMemoForm::~TViewMemoForm()
{
    DataMemo->OnStateChange = nullptr;
    DataMemo->OnDataChange = nullptr;
    if (!LayoutSection.isEmpty() && LayoutIni) {
        SaveControlFont(LayoutIni, LayoutSection, memoText);
        LayoutIni->WriteBool(LayoutSection, QStringLiteral("Portrait"), PrintOptions->Portrait);
        SaveFormLayout(this, LayoutIni, LayoutSection, true);
    }
}

void TViewMemoForm::BindMemo(TVeskDataControl* Control)
{
    TField* field = Control ? Control->Field() : nullptr;
    if (!field)
        return;
    m_field = field;
    m_readOnly = Control->IsReadOnly() || field->ReadOnly();
    if (LayoutSection.isEmpty()) {
        LayoutSection = QStringLiteral("MemoView.") + field->FieldName();
        if (LayoutIni) {
            RestoreFormLayout(this, LayoutIni, LayoutSection, true);
            RestoreControlFont(LayoutIni, LayoutSection, memoText);
            PrintOptions->Portrait = LayoutIni->ReadBool(LayoutSection, QStringLiteral("Portrait"), true);
        }
        BoldFont1->setChecked(memoText->font().bold());
    }
    memoText->SetReadOnly(m_readOnly);
    memoText->SetDataField(QString());
    memoText->SetDataSource(Control->DataSource());
    memoText->SetDataField(field->FieldName());
    DataMemo->SetDataSet(field->DataSet());
    UpdateEditState();
    UpdateCaption();
    ShowFormOnScreen(this);
}

void TViewMemoForm::SetCaptionHandler(std::function<void(TViewMemoForm*, QString&)> Handler)
{
    m_captionHandler = std::move(Handler);
    UpdateCaption();
}

void TViewMemoForm::UpdateCaption()
{
    QString label;
    if (m_captionHandler)
        m_captionHandler(this, label);
    if (label.isEmpty() && m_field)
        label = m_field->DisplayLabel();
    if (label.isEmpty()) {
        setWindowTitle(QStringLiteral("Notes"));
        return;
    }
    if (!CaptionField || !CaptionFieldOwner || CaptionField->IsNull())
        setWindowTitle(label);
    else
        setWindowTitle(label + QLatin1Char(' ') + CaptionField->DisplayText());
}

void TViewMemoForm::UpdateEditState()
{
    QPalette palette = memoText->palette();
    palette.setColor(QPalette::Base, m_readOnly ? QApplication::palette().color(QPalette::Button)
                                                : QApplication::palette().color(QPalette::Base));
    memoText->setPalette(palette);
    CutButton->setEnabled(!m_readOnly);
    PasteButton->setEnabled(!m_readOnly);
    SaveButton->setEnabled(!m_readOnly);
    CopyButton->setEnabled(true);
}

void TViewMemoForm::WritePendingEdit()
{
    TDataSet* data = m_field ? m_field->DataSet() : nullptr;
    if (data && (data->State() == dsEdit || data->State() == dsInsert))
        data->UpdateRecord();
}

void TViewMemoForm::changeEvent(QEvent* Event)
{
    TZorvForm::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange)
        WritePendingEdit();
}

void TViewMemoForm::SaveButtonClick()
{
    SaveButton->SetDown(true);
    struct Release
    {
        TSpeedBtn* b;
        ~Release() { b->SetDown(false); }
    } release{SaveButton};
    TDataSet* data = m_field ? m_field->DataSet() : nullptr;
    if (!data || (data->State() != dsEdit && data->State() != dsInsert))
        return;
    for (QObject* o = data->parent(); o; o = o->parent()) {
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) {
            if (w->isMinimized())
                w->showNormal();
            else if (!w->isVisible())
                w->show();
            break;
        }
    }
    data->Post();
}

void TViewMemoForm::Print1Click()
{
    PrintButton->SetDown(true);
    struct Release
    {
        TSpeedBtn* b;
        ~Release() { b->SetDown(false); }
    } release{PrintButton};
    if (!ExecutePrintDialog(PrintOptions, QStringLiteral("Print - ") + windowTitle()))
        return;
    WritePendingEdit();
    TExportEntry entry(this);
    entry.Print(windowTitle(), m_field);
}

void ShowMemoViewer(QPointer<TViewMemoForm>& Viewer, TVeskDataControl* Control, TField* CaptionField)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Cursor
    {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    if (!Viewer)
        Viewer = new TViewMemoForm;
    Viewer->CaptionField = CaptionField;
    Viewer->CaptionFieldOwner = CaptionField ? CaptionField->DataSet() : nullptr;
    Viewer->BindMemo(Control);
}
