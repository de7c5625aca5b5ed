// The dialog through which the main window creates, changes and deletes a saved-view tab:
// label, description, where the records come from (a standard record set, the current tab
// or a list file) and the tab it goes after; for a deletion the tab is shown read-only and
// the user confirms. The main window builds, replaces or deletes the tab from the answers.
#pragma once

#include "controls/data/veskimage.h"
#include "controls/data/zorvcontrols.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDlgButtonPanel;

class TNewTabForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewTabForm(QWidget* parent = nullptr);

    enum TSource { srcRecordSet = 0, srcCurrentTab = 1, srcListFile = 2 };

    // position -1: a new tab. tabNames exclude the tab being changed.
    int ExecuteEdit(const QStringList& recordSetNames, const QStringList& tabNames, int recordSetIndex, int position,
                    int dropLeading = 0);
    int ExecuteDelete(const QString& label, const QString& description);

    int GetPositionIndex() const;
    int GetRecordSetIndex() const;
    int Source() const { return m_source; }
    QString GetListPath() const;
    QString GetTabLabel() const;
    QString GetDescription() const;
    void SetTabLabel(const QString& text);
    void SetDescription(const QString& text);

    // The focus marker the edits share.
    TVeskImage* CursorImage = nullptr;
    QGroupBox* MakeFromBox = nullptr;
    QRadioButton* DefaultButton = nullptr;
    QComboBox* DataSourceNames = nullptr;
    QRadioButton* UseCurrentButton = nullptr;
    QRadioButton* ListButton = nullptr;
    TZorvEdit* ListPath = nullptr;
    QPushButton* BrowseButton = nullptr;
    QGroupBox* TabDefBox = nullptr;
    TZorvEdit* Tabedit = nullptr;
    TZorvEdit* Desc = nullptr;
    QGroupBox* PositionBox = nullptr;
    QComboBox* PositionList = nullptr;
    TDlgButtonPanel* DlgButtonPanel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    void OKButtonClick();
    // The state the dialog starts each showing in (also run by ExecuteEdit/ExecuteDelete
    // before a scripted answer takes over).
    void PrepareShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetSource(int source);
    void UpdateOKState();
    void SetEditsReadOnly(bool readOnly);

    QStringList m_otherNames;
    int m_source = srcRecordSet;
    int m_initialPosition = -1;
    bool m_prepared = false;
};
