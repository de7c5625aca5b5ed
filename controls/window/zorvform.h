// The base class of the system's windows that show data: its own taskbar entry (a
// parentless top-level window), a caption built from a title and a file name, menu hints
// in its status bar, the refresh message (TRefreshEvent) handed to RefreshMessage, and the
// fields through which the common window routines work on it.
//
// Program-wide: the hint options (ToolBarHints, FieldHints, LongHints) and the colour
// scheme (ViewColor, EditColor and the status modes' colours).
#pragma once

#include "platform/ui/colors.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include <QAction>
class QMenu;
#include <QStatusBar>
#include "platform/db/dataset.h"
class TFilterTable;
class TRegIniFile;
class TRules;
class TZorvStatus;

// Hint options, true until the login reads them.
extern bool ToolBarHints;
extern bool FieldHints;
extern bool LongHints;
// Background of the focused editable data control while browsing / editing.
extern TColor ViewColor;
extern TColor EditColor;

class TZorvForm : public QWidget
{
    Q_OBJECT
public:
    // A top-level window (its own taskbar entry); owner is the Qt parent when given (the
    // window stays a separate window).
    explicit TZorvForm(QWidget* owner = nullptr);
    ~TZorvForm() override;

    // Public fields, filled by the data-window set-up and the derived windows.
    QPointer<TDataSet> DataSet;
    TFilterTable* LinkedTable = nullptr;
    TRegIniFile* LayoutIni = nullptr;
    QPointer<QWidget> LastActiveControl;
    QPointer<QWidget> FirstControl;
    TColor ActiveColor = clWindow;
    TRules* Rules = nullptr;
    QPointer<QStatusBar> PlainStatusBar;
    QPointer<QAction> ZoomMenuItem;
    int ZoomPercent = 100;
    QString WindowTitle;
    QString DocumentName;

    // Field name to control, for controls whose hint shows a person's name; made on first use.
    QMap<QString, QPointer<QWidget>>& PersonHintControls();
    bool HasPersonHintControls() const { return m_personHints != nullptr; }
    // The child named "ToolPanel" / the TZorvStatus named "StatusPanel" (null when none).
    QWidget* ToolPanel() const;
    TZorvStatus* StatusBar() const;

    // Title := title, DocumentName := name; caption: title, " - ", the file's base name
    // ("Untitled" without a file) and, unless the base name contains the name (ignoring
    // case), a blank and the name; without a title the part after " - " alone.
    void SetCaption(const QString& name, const QString& filePath, const QString& title);
    // The caption SetCaption builds.
    static QString ComposeCaption(const QString& name, const QString& filePath, const QString& title);

    // A menu of the window opened (true) or closed: the status bar shows one whole-bar text
    // while a menu is open; a window without status bar is left alone.
    void MenuSelect(bool open);
    // Makes the window's menus report their opening and closing (done on first show).
    void TrackMenus();

protected:
    // The refresh message with its code; the default does nothing. Return true when handled.
    virtual bool RefreshMessage(int code) { return false; }
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<QMap<QString, QPointer<QWidget>>> m_personHints;
};

// The open data windows, in creation order.
QList<TZorvForm*> OpenZorvForms();
// Applies the hint options to every open TZorvForm (in creation order) and sends each the
// refresh message with code, synchronously.
void BroadcastToZorvForms(int code);
// Toolbar hints by ToolBarHints (its own setting), the window's by FieldHints; then the
// refresh message with code.
void ApplyHintSettings(QWidget* window, int code);
// The window's tooltips are shown (true) or suppressed, as its ShowHint says.
bool WindowShowsHints(const QWidget* window);
// The tooltip text for a hint "short|long": with LongHints on and two parts that differ
// (ignoring case) and a non-empty long part, short + CR LF + long; otherwise the text as
// the tooltip would show it (the short part).
QString ComposeLongHint(const QString& hint);
// The application's show-hint handler: installs ComposeLongHint for every tooltip of the
// program (an application event filter).
void InstallAppShowHint();
// Sets the colour scheme by the screen's colour depth (more than 8 bits or not).
void InitColorScheme(int bitsPerPixel = -1);
// The short part of a hint (before "|") and the long part (after it; the whole hint
// without "|").
QString GetShortHint(const QString& hint);
QString GetLongHint(const QString& hint);
