// The strip of saved-view tabs above the main list: one tab per entry of a TZorvTabList,
// at the top, left, right or bottom, or as buttons; one or two caption lines; normal or
// wide tabs. Tabs that do not fit wrap into further rows (top, bottom, buttons) or
// columns (left, right). The style is kept in the registry section "Tabs.Style".
//
// TZorvTabSet is a small tab set whose tabs each carry an image and a value.
#pragma once

#include "controls/window/zorvtablist.h"

#include <QDialog>
#include <QPointer>
#include <QTabBar>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPixmap;
class TRegIniFile;
class TSpeedBtn;

enum TZorvTabPosition { tpTop, tpLeft, tpRight, tpBottom };
enum TZorvTabStyle { tsTabs, tsButtons };

class TZorvTabControl : public QWidget
{
    Q_OBJECT
public:
    explicit TZorvTabControl(QWidget* parent = nullptr);

    // Vertical and bottom tabs need a newer tab painter on some platforms; where it is
    // missing the left, right and bottom styles fall back to top tabs.
    static bool VerticalTabsSupported;

    QPointer<TZorvTabList> TabList;
    std::function<void(TZorvTabControl* Sender)> OnChange;

    int StyleIndex() const { return m_styleIndex; }
    void SetStyleIndex(int index);
    bool Lines() const { return m_lines; }
    void SetLines(bool flag);
    bool Wide() const { return m_wide; }
    void SetWide(bool flag);
    TZorvTabPosition TabPosition() const { return m_position; }
    TZorvTabStyle TabStyle() const { return m_style; }
    int TabWidth() const { return m_tabWidth; }
    int TabHeight() const { return m_tabHeight; }
    int GetTabWidth() const;
    int GetTabAreaWidth() const;

    void SaveStyle(TRegIniFile* ini);
    void LoadStyle(TRegIniFile* ini);

    QStringList Tabs() const { return m_tabs; }
    int TabCount() const { return int(m_tabs.size()); }
    int TabIndex() const { return m_tabIndex; }
    void SetTabIndex(int index);
    QString GetTabCaption(int index) const;
    void SyncTabs();
    // The rectangle of each tab in the current layout.
    QRect TabRect(int index) const;
    int TabAt(const QPoint& pos) const;
    // The caption text format the painter uses (Qt text flags) and where it draws the text.
    int CaptionFlags(const QString& caption) const;
    QRect CaptionRect(int index) const;

    static void ShowTabDisplaySettings(TZorvTabControl* control);

    // One hint per tab, "short|long" or one text for both: resting the mouse on a tab shows
    // its short part, and the window's status bar its long part.
    QStringList TabHints() const { return m_tabHints; }
    void SetTabHints(const QStringList& hints) { m_tabHints = hints; }

    QSize sizeHint() const override;

protected:
    // Draws one tab's caption; returns the text position less the offset.
    virtual QPoint DrawTab(QPainter* painter, const QRect& rect, QPoint offset, Qt::Alignment alignment, bool enabled,
                           const QString& caption, QRect* textRect = nullptr) const;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetTabHeightForLines(bool twoLines);
    void Relayout();

    QStringList m_tabs;
    QStringList m_tabHints;
    QList<bool> m_tabEnabled;
    std::vector<QRect> m_rects;
    int m_tabIndex = -1;
    int m_styleIndex = 0;
    bool m_lines = false;
    bool m_wide = false;
    bool m_wordWrap = false;
    TZorvTabPosition m_position = tpTop;
    TZorvTabStyle m_style = tsTabs;
    int m_tabWidth = 0;
    int m_tabHeight = 0;
};

// "Tab Display Settings": changes the tab control's style live; there is no cancel.
class TTabPropForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTabPropForm(TZorvTabControl* control, QWidget* parent = nullptr);
    static constexpr int HelpContext = 604;

    QCheckBox* MultiLineCheck = nullptr;
    QCheckBox* LargeCheck = nullptr;
    TSpeedBtn* TopButton = nullptr;
    TSpeedBtn* LeftButton = nullptr;
    TSpeedBtn* RightButton = nullptr;
    TSpeedBtn* BottomButton = nullptr;
    TSpeedBtn* ButtonButton = nullptr;

    void UpdateChecks();
    void StyleButtonClick(TSpeedBtn* button);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<TZorvTabControl> m_control;
    bool m_reacting = false;
};

class TZorvTabInfo : public QObject
{
public:
    explicit TZorvTabInfo(QObject* owner) : QObject(owner) {}
    QPixmap* Image = nullptr;
    QVariant Value;
    QString Caption;
};

class TZorvTabSet : public QTabBar
{
public:
    explicit TZorvTabSet(QWidget* parent = nullptr) : QTabBar(parent) {}
    ~TZorvTabSet() override { ClearTabs(); }
    void AddTab(const QString& caption, QPixmap* image, const QVariant& value);
    void ClearTabs();
    TZorvTabInfo* GetTabInfo(int index) const;
    int IndexOfID(const QVariant& value) const;

private:
    std::vector<std::unique_ptr<TZorvTabInfo>> m_infos;
};
