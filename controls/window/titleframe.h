// The title bar of the list windows: a raised bar across the top of its parent showing a
// caption; a click opens an in-place editor over it, a second click (or leaving the
// editor) ends the edit, fires OnChange and sets Changed. Typing changes the caption as
// the user types; Escape in the editor restores the caption from before the edit (the
// editor stays open); Enter moves the focus to NextControl.
#pragma once

#include "controls/buttons/zorvframe.h"

#include <QPointer>

class QLineEdit;

class TTitleFrame : public TZorvFrame
{
    Q_OBJECT
public:
    // Borders 2/2/4/3, aligned top, window colour, 27 high, raised bevels, own drawing.
    explicit TTitleFrame(QWidget* parent = nullptr);

    QString caption() const { return Caption(); }
    void setCaption(const QString& caption) { SetCaption(caption); }
    bool Changed() const { return m_changed; }
    void SetChanged(bool value) { m_changed = value; }
    void SetNextControl(QWidget* control) { m_nextControl = control; }
    QLineEdit* CaptionEditor() const { return m_editor; }
    std::function<void(TTitleFrame* Sender)> OnChange;

    // Height := caption height + 6 (also on every resize).
    void AdjustHeight();
    // Opens the editor, or ends the edit when it is open.
    void ToggleCaptionEdit();
    // Fires OnChange, hides the editor, sets Changed.
    void EndCaptionEdit();
    // Places and sizes the editor for its text.
    void LayoutEditor();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditorChange();
    void CaptionChanged();

    QLineEdit* m_editor;
    QString m_savedCaption;
    bool m_syncingCaption = false;
    bool m_changed = false;
    bool m_ending = false;
    QPointer<QWidget> m_nextControl;
};
