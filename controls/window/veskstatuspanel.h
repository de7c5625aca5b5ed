// The status bar of the list windows: beside the standard panels it counts the records of
// the window's filtered table ("n Records", or "n of m Selected" for a filtered view),
// shows a sort and a filter image, the name of the record set the view started from, and
// the records read while the table scans.
//
// It uses all four auxiliary panels: 1 count, 2 filter image, 3 sort image, 4 record set,
// shown from the left as message, record set, sort, filter, count, info, mode, grip.
#pragma once

#include "controls/window/zorvstatus.h"
#include "data/filter/filtertable.h"

#include <QPointer>
#include <functional>

class TVeskStatusPanel : public TZorvStatus
{
    Q_OBJECT
public:
    explicit TVeskStatusPanel(QWidget* parent = nullptr);

    TFilterTable* Table() const { return m_table; }
    void SetTable(TFilterTable* table);
    QString SelectedCaption = QStringLiteral(" Selected");
    QString RecordsCaption = QStringLiteral(" Records");
    QString RecordCaption = QStringLiteral(" Record");

    // The standard record-set names (indexes 0-4), handed over by the application shell.
    static QStringList RecordSetNames;
    // A negative index counts as 4 ("All Records").
    void SetRecordSetIndex(int index) { m_recordSetIndex = index < 0 ? 4 : index; }

    void LayoutPanels();
    void UpdateCounts();
    // The window's first count waits until the panel has been painted once (a window
    // opening over a large table shows without waiting for its records to be counted).
    void CountAfterFirstPaint() { m_counted = false; }
    void ClearPanels();

protected:
    void ProgressHook(int value) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateRecordSetCaption();

    QPointer<TFilterTable> m_table;
    // False while the first count waits for the first paint (see CountAfterFirstPaint);
    // it follows once that paint, the rest of the window's and what they queued are done.
    bool m_counted = true;
    bool m_countAfterPaint = false;
    int m_recordSetIndex = 4;
};
