// The form panel: lays out the fields of a customizable form in up to four columns of
// labelled data controls separated by thin vertical bevels. It does not choose the control
// for a field: its owner creates one through OnCreateField; the panel binds, labels and
// places it. Fields named as pairs share one column slot, the partner at the right.
//
//   panel.Datasource = &source;
//   panel.OnCreateField = [](TField* f, QWidget*& ctl, TVeskLabel*) { ctl = new TVeskDBEdit; };
//   panel.SetCurrentFields({"_ID;_Title", "_Status"});
//   panel.LoadForm();
#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

class TDataSource;
class TField;
class TVeskLabel;

class TZorvFormPanel : public QFrame
{
    Q_OBJECT
public:
    // The handler creates the control for the field (the panel as parent or not) and
    // returns it in Control, null for none; Label is the label made for the field or null.
    using TZorvFormCreateFieldEvent =
        std::function<void(TField* Field, QWidget*& Control, TVeskLabel* Label)>;

    explicit TZorvFormPanel(QWidget* parent = nullptr);
    ~TZorvFormPanel() override;

    // One line per column, left to right; each line the column's field names top to
    // bottom, separated by ";", blanks or line breaks.
    void SetCurrentFields(const QStringList& fields) { m_currentFields = fields; }
    // name=value lines: a field and the field that shares its row, to its right.
    void SetPairedFields(const QStringList& pairs) { m_pairedFields = pairs; }

    TDataSource* Datasource = nullptr;
    TZorvFormCreateFieldEvent OnCreateField;
    TZorvFormCreateFieldEvent AfterCreateControl;
    std::function<void(TZorvFormPanel* Sender)> BeforeClearForm;
    std::function<void(TZorvFormPanel* Sender)> AfterLoadForm;
    // Check boxes and combo edits stay unbound (edits still show data).
    bool DesignMode = false;
    // All columns equally wide; otherwise the column weights share the width.
    bool Autosize = false;

    void LoadForm();
    void ArrangeControls();
    void ClearForm();
    // The control created for the field (ignoring case), or null.
    QWidget* FindFieldControl(const QString& fieldName) const;
    int GetColumnWeight(int index) const;
    void SetColumnWeight(int index, int weight);

    // Geometry of the last load or arrangement.
    int ColumnLeft(int index) const;
    int ColumnWidth(int index) const;
    int RowHeight() const { return m_rowHeight; }
    // The lowest bottom edge of the content and the right edge of the last column.
    int ContentBottom() const { return m_lowest; }
    QList<QFrame*> Bevels() const;
    // The labels made for fields, in creation order.
    QList<TVeskLabel*> Labels() const;
    // The field controls, in creation order (column by column, top to bottom).
    QList<QWidget*> Controls() const;

private:
    struct Column {
        int left = 0;
        int width = 0;
    };
    QList<Column> ComputeColumns() const;
    QStringList ColumnNames(int index) const;
    QString MappedName(const QString& name) const;
    QString PartnerOf(const QString& name) const;
    TVeskLabel* MakeLabel(TField* field, int left, int top, int width);
    void Bind(QWidget* control, TField* field, TVeskLabel* label);
    void MeasureRowHeight();

    QStringList m_currentFields;
    QStringList m_pairedFields;
    QList<int> m_weights;
    QList<QPointer<QWidget>> m_controls;
    QList<QPointer<QFrame>> m_bevels;
    QList<QPointer<TVeskLabel>> m_labels;
    QHash<QString, QPointer<QWidget>> m_fieldMap;
    QList<Column> m_columns;
    int m_rowHeight = 18;
    int m_lowest = 0;
    int m_rightEdge = 0;
};
