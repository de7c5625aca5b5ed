// The memo viewer: a memo field of a data window shown in a window of its own, bound to the
// same field of the same record through the caller's data source, so an edit in either is
// the same pending edit. It saves the record, keeps its font per field and prints the text.
#pragma once

#include "controls/shell/commandactions.h"
#include "controls/window/zorvform.h"

#include <QPointer>
#include <functional>

class QAction;
class QMenuBar;
class TButtonPanel;
class TDataSource;
class TField;
class TSpeedBtn;
class TVeskDataControl;
class TVeskDBMemo;
class TZorvPrintOptions;

class TViewMemoForm : public TZorvForm, public ICommandTarget
{
public:
    explicit TViewMemoForm(QWidget* Parent = nullptr);
    ~TViewMemoForm() override;

    TButtonPanel* ToolPanelWidget = nullptr;
    TSpeedBtn *CutButton = nullptr, *CopyButton = nullptr, *PasteButton = nullptr, *SaveButton = nullptr,
              *PrintButton = nullptr;
    // Plain text, as the field holds it.
    TVeskDBMemo* memoText = nullptr;
    QMenuBar* MainMenu = nullptr;
    TDataSource* DataMemo = nullptr;
    TZorvPrintOptions* PrintOptions = nullptr;
    QAction* BoldFont1 = nullptr;

    // The field whose display text follows the label in the caption (may be null).
    QPointer<QObject> CaptionFieldOwner;
    TField* CaptionField = nullptr;
    QString LayoutSection;

    // Binds the viewer to the control's field and data source and shows it.
    void BindMemo(TVeskDataControl* Control);
    // The caption label comes from Handler when it gives a text.
    void SetCaptionHandler(std::function<void(TViewMemoForm*, QString&)> Handler);
    void UpdateCaption();
    // The menu items' and tool buttons' commands.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;
    void UpdateEditState();
    void SaveButtonClick();
    void Print1Click();
    bool ReadOnly() const { return m_readOnly; }

protected:
    void changeEvent(QEvent* Event) override;

private:
    void WritePendingEdit();

    TField* m_field = nullptr;
    bool m_readOnly = false;
    std::function<void(TViewMemoForm*, QString&)> m_captionHandler;
};

// Shows the viewer held in Viewer (made when it holds none) for the control; CaptionField
// (may be null) follows the label in the caption. The caller owns and closes the viewer.
void ShowMemoViewer(QPointer<TViewMemoForm>& Viewer, TVeskDataControl* Control, TField* CaptionField);
