// The status bar of every data window: a message panel (index 0) that falls back to the
// whole bar when a text does not fit, up to four auxiliary panels right after it, an info
// panel, a mode panel painted in the colour of the record state (View, Edit, New, Working,
// Refresh), a grip panel, per-panel hints, and a progress bar that appears beside the
// message when an operation lasts longer than half a second.
//
// Standard panel indexes without auxiliary panels: message 0, info 1, mode 2, grip 3; each
// auxiliary panel switched on is inserted at index 1 (so with all four: message, aux 4, 3,
// 2, 1, info, mode, grip).
#pragma once

#include "controls/window/smartstatusbar.h"
#include "platform/ui/colors.h"

#include <QFlags>
#include <QPointer>
#include <QStringList>

class QProgressBar;
class QTimer;
class TImageList;

enum TStatusFrameOption { ShowAuxPanel1 = 0x1, ShowAuxPanel2 = 0x2, ShowAuxPanel3 = 0x4, ShowAuxPanel4 = 0x8 };
Q_DECLARE_FLAGS(TStatusFrameOptions, TStatusFrameOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStatusFrameOptions)

// The program-wide mode table shared by all status bars: names and colours of the modes
// 0-4. The first TZorvStatus fills it (aqua, yellow, green, yellow, yellow); the base
// form's colour scheme replaces the colours.
constexpr int StatusModeCount = 5;
QString StatusModeName(int mode);
TColor StatusModeColor(int mode);
void SetStatusModeColor(int mode, TColor color);

class TZorvStatus : public TSmartStatusBar
{
    Q_OBJECT
public:
    // 20 high, font Arial 8, no auxiliary panels.
    explicit TZorvStatus(QWidget* parent = nullptr);
    ~TZorvStatus() override;

    TStatusFrameOptions Options() const { return m_options; }
    // Switching an auxiliary panel on adds a lowered, centred, 30 wide panel after the
    // message panel; switching it off frees it.
    void SetOptions(TStatusFrameOptions options);
    void SetPanelHints(const QStringList& hints) { m_panelHints = hints; }

    // Shows a message (cut at the first carriage return) in the message panel, or across
    // the whole bar when it does not fit or simple mode is on. Ignored while the mouse rests
    // on a panel of the bar.
    void SetMessage(const QString& text);
    QString LastMessage() const { return m_lastMessage; }
    // Info panel text; its width is fitted with a minimum of 155.
    void SetInfoText(const QString& text);
    int Mode() const { return m_mode; }
    void SetMode(int mode);
    void SetPanelHint(int index, const QString& text);
    // Image list of auxiliary panel auxIndex (0-3); makes the panel owner-drawn.
    void SetPanelImages(int auxIndex, TImageList* images);
    void ShowPanelImage(int index, bool show);
    bool IsPanelImageShown(int index) const;
    // Collection index of auxiliary panel auxIndex (0-3) or of the info panel (4); -1 when
    // the auxiliary panel is off.
    int GetPanel(int auxIndex) const;
    int GetInfoPanel() const;
    int GetModePanel() const;
    int GetGripPanel() const;
    void FitPanelText(int index, int minimum);
    int GetFixedPanelsWidth() const;
    // Forces every message into the whole-bar text (while menu hints show) or back.
    void SetSimpleMode(bool on);
    bool SimpleMode() const { return m_simpleMode; }
    void ResizePanels();

    // Progress: the bar appears after 500 ms and moves at whole 5 % steps.
    void StartProgress(const QString& text, int maximum);
    void StepProgress(int value);
    void EndProgress();
    QProgressBar* ProgressBar() const { return m_progress; }
    bool InProgress() const { return m_inProgress; }
    // The 500 ms timer's work (public for tests).
    void ProgressTimerTick();
    // The hovered panel (-1 none).
    int HoveredPanel() const { return m_hovered; }

protected:
    // Runs at each 5 % progress step (for derived bars).
    virtual void ProgressHook(int value) {}
    void DrawPanel(QPainter& painter, int panel, const QRect& rect) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void EnsurePanels();
    int AuxIndex(int panel) const;

    TStatusFrameOptions m_options;
    QStringList m_panelHints;
    QString m_lastMessage;
    QString m_progressText;
    int m_mode = 0;
    bool m_panelsMade = false;
    bool m_simpleMode = false;
    bool m_resizing = false;
    int m_hovered = -1;
    int m_lastPercent = -1;
    int m_savedCursor = 0;
    bool m_inProgress = false;
    bool m_destroying = false;
    QProgressBar* m_progress = nullptr;
    QTimer* m_timer = nullptr;
    // Per auxiliary panel (0-3): its image list, and whether the panel exists.
    QPointer<TImageList> m_auxImages[4];
    bool m_auxOn[4] = {false, false, false, false};
    QList<int> m_imageShown;
};
