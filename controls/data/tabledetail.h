// The table detail editor: a scroll box that shows one record of any dataset as a column of
// labelled editors, one per field, laid out by itself (a right-aligned label column, then
// each field's editor sized to the field). The lookup-table administration uses it for
// tables whose columns it does not know in advance and adds its own buttons and check
// boxes below the fields.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class TDataSet;
class TDataSource;
class TField;
class TTable;
class TVeskLabel;

enum detailOption { SizeLabels = 1, SizeFields = 2, FixedSizedFields = 4, UseMemoforEdit = 8 };
using detailOptionSet = int;

// The editor kinds BeforeFieldCreate may choose from.
enum TDetailEditorType {
    detDataEdit = 0,
    detDataLookupCombo = 1,
    detDataMemo = 2,
    detDataRichEdit = 3,
    detDataCheckBox = 4,
    detLookupComboEdit = 5
};

class TTableDetail : public QScrollArea
{
    Q_OBJECT
public:
    explicit TTableDetail(QWidget* parent = nullptr);
    ~TTableDetail() override;

    TDataSource* Datasource() const { return m_source; }
    void SetDatasource(TDataSource* source);
    QFont LabelFont() const { return m_labelFont; }
    void SetLabelFont(const QFont& font);

    int LeftMargin() const { return m_leftMargin; }
    int RightMargin() const { return m_rightMargin; }
    int TopMargin() const { return m_topMargin; }
    int BottomMargin() const { return m_bottomMargin; }
    void SetLineSpacing(int value) { SetMetric(m_lineSpacing, value); }
    int MaxFieldWidth() const { return m_maxFieldWidth; }
    int MaxLabelWidth() const { return m_maxLabelWidth; }
    void SetMaxLabelWidth(int value) { SetMetric(m_maxLabelWidth, value); }

    void SetFieldColor(const QColor& color);

    bool Active() const { return m_active; }
    void SetActive(bool value);
    detailOptionSet Options() const { return m_options; }
    void SetOptions(detailOptionSet value);

    // The fields to show, in order; empty means every field of the dataset (filled in on
    // the next build).
    QStringList DisplayFields;
    // Given to every editor as its focus marker.
    QWidget* CursorImage() const { return m_cursorImage; }
    void SetCursorImage(QWidget* image) { m_cursorImage = image; }
    // Given to every editor as its context menu.
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    // The widget the entries live on (the scroll area's content).
    QWidget* Content() const { return m_content; }

    // Frees every entry and its editor.
    void ClearControls();
    // A button or an unbound check box below the fields; Position is where it goes and
    // moves below it.
    QPushButton* AddButton(const QString& caption, int& Position);
    QCheckBox* AddCheckBox(const QString& caption, int& Position);

    int EntryCount() const { return int(m_entries.size()); }
    int ShownEntryCount() const;
    // The data control of the entry's label; nullptr for buttons and check boxes.
    QWidget* GetEntryControl(int index) const;
    // The entry's own widget: the label, button or check box.
    QWidget* GetEntry(int index) const;
    // The first editor bound to that field (ignoring case), nullptr when none.
    QWidget* FindFieldControl(const QString& fieldName) const;

    // Measured values of the last layout (the field column's left edge, the line height).
    int FieldLeft() const { return m_fieldLeft; }
    int LineHeight() const { return m_lineHeight; }
    // The vertical position after the last entry (and the bottom margin).
    int Position() const { return m_position; }

    // Events.
    std::function<void(QWidget* Sender)> OnDateDblClick;
    std::function<void(TTableDetail* Sender, TDataSet* DataSet)> BeforeCreate;
    std::function<void(TTableDetail* Sender, TDataSet* DataSet)> AfterCreate;
    std::function<void(TTableDetail* Sender)> BeforeDelete;
    std::function<void(TTableDetail* Sender, TField* Field, int& EditorType, int& Position)>
        BeforeFieldCreate;
    std::function<void(TTableDetail* Sender, TField* Field, QWidget* Control, int& Position)>
        AfterFieldCreate;
    std::function<void(TTableDetail* Sender, TField* Field, QWidget* Control, int& Height)>
        OnSetControlHeight;

    // The label text shown for a caption in the given width: the caption when it fits,
    // else as much of it as fits followed by "...". When not even "..." fits, "..." alone.
    static QString ShortenLabel(const QString& caption, const QFontMetrics& metrics, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum EntryKind { ekLabel, ekButton, ekCheckBox };
    struct Entry {
        EntryKind Kind;
        QPointer<QWidget> Widget;      // the label, button or check box
        QPointer<QWidget> Control;     // the editor of a label entry
        TField* Field = nullptr;
        int EditorType = detDataEdit;
    };

    void SetMetric(int& member, int value);
    void Build();
    void Relayout();
    void ComputeMetrics();
    int FieldWidth(const TField* field, bool* cut = nullptr) const;
    void CreateEntry(TField* field);
    void PlaceEntry(Entry& entry);
    void PlaceExtra(Entry& entry);
    bool IsYesNoField(const TField* field) const;
    void FinishContent();

    QWidget* m_content = nullptr;
    QPointer<TDataSource> m_source;
    QFont m_labelFont;
    int m_leftMargin = 4, m_rightMargin = 10, m_topMargin = 4, m_bottomMargin = 4;
    int m_labelOffset = 8, m_lineSpacing = 6;
    int m_maxFieldWidth = 0, m_maxLabelWidth = 0;
    QColor m_fieldColor;
    QColor m_fieldTextColor;
    bool m_active = true;
    detailOptionSet m_options = SizeLabels | SizeFields;
    QPointer<QWidget> m_cursorImage;
    QPointer<QMenu> m_popupMenu;

    std::vector<Entry> m_entries;
    TDataSet* m_dataSet = nullptr;
    int m_position = 0;
    int m_lineHeight = 0, m_charWidth = 0, m_memoHeight = 0, m_labelCharWidth = 0;
    int m_fieldLeft = 0, m_scrollBarWidth = 0;
    QSize m_lastSize;
    bool m_relayouting = false;
    bool m_destroying = false;
};
