// The "Table Properties" dialog of one lookup table: the label the table is shown under,
// the label of its code field and the group level needed to edit its records. The values
// live in the table's cache and the system INI; OK stores a new properties revision so
// every running copy reads them again.
//
// Example: on Status (labels "Status"/"Status", level Admin) typing "status" as table
// label leaves OK disabled (only the letter case differs); choosing "User" enables it;
// OK writes the level, display type 0 and both labels into the INI.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TZorvTableCache;

class TTablePropForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTablePropForm(TZorvTableCache* Cache, QWidget* parent = nullptr);

    static constexpr int HelpContext = 387;

    QLabel* DispLabel = nullptr;
    QLineEdit* TableNameEdit = nullptr;
    QLineEdit* TableEdit = nullptr;
    QLineEdit* FieldEdit = nullptr;
    QComboBox* AccessEdit = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    void FormShow();
    void EnableControls();
    void SetToDefaults();
    void OKButtonClick();
    bool IsPeople() const { return m_people; }

    // After the INI was written: the new properties revision and the message to the lookup
    // window. Replaceable for tests; each returns false when it failed.
    std::function<bool(const QString& RevisionName)> StoreRevisionHook;

private:
    TZorvTableCache* m_cache;
    bool m_people = false;
};

// The dialog on the lookup's cache; true when it closed with OK.
bool ShowTablePropForm(const QString& TableName);
