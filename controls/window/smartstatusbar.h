// A status bar with panels of fixed widths (the last one reaching to the right end), a
// simple mode that shows one text across the whole bar, owner-drawn panels, and a size
// grip. Qt's status bar has none of these; this one paints itself.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QSizeGrip;

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
enum TStatusPanelStyle { psText, psOwnerDraw };
#include "platform/db/dbtypes.h" // TAlignment: taLeftJustify, taRightJustify, taCenter

struct TSmartStatusPanel
{
    QString Text;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
    TStatusPanelBevel Bevel = pbLowered;
    TStatusPanelStyle Style = psText;
    // For the owner's use (the standard bar keeps each panel's role here).
    int Tag = -1;
    bool ShowImage = false;
};

class TSmartStatusBar : public QWidget
{
    Q_OBJECT
public:
    // Button-face colour, 19 high, aligned to the bottom of its parent, size grip on.
    explicit TSmartStatusBar(QWidget* parent = nullptr);

    int PanelCount() const { return m_panels.size(); }
    TSmartStatusPanel& Panel(int index) { return m_panels[index]; }
    const TSmartStatusPanel& Panel(int index) const { return m_panels[index]; }
    // Adds a panel at the end and returns its index.
    int AddPanel(const TSmartStatusPanel& panel = TSmartStatusPanel());
    void InsertPanel(int index, const TSmartStatusPanel& panel);
    void RemovePanel(int index);
    // Setters that repaint only when the value changed.
    void SetPanelText(int index, const QString& text);
    void SetPanelWidth(int index, int width);
    void SetPanelBevel(int index, TStatusPanelBevel bevel);
    void SetPanelStyle(int index, TStatusPanelStyle style);
    // The panel's rectangle (the last one reaches the right end).
    QRect PanelRect(int index) const;

    bool SimplePanel() const { return m_simplePanel; }
    void SetSimplePanel(bool value);
    QString SimpleText() const { return m_simpleText; }
    void SetSimpleText(const QString& text);
    bool SizeGrip() const { return m_sizeGrip; }
    void SetSizeGrip(bool value);

    std::function<void(TSmartStatusBar* StatusBar, int Panel, const QRect& Rect, QPainter& Canvas)> OnDrawPanel;
    std::function<void(TSmartStatusBar* Sender)> OnResize;

protected:
    // Paints an owner-drawn panel: OnDrawPanel, or a plain fill without one.
    virtual void DrawPanel(QPainter& painter, int panel, const QRect& rect);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceGrip();

    QList<TSmartStatusPanel> m_panels;
    bool m_simplePanel = false;
    QString m_simpleText;
    bool m_sizeGrip = true;
    QSizeGrip* m_grip = nullptr;
};
