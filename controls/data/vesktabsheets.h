// The pages under the field columns of the work-request window: a page per memo field
// (the memo with its read-only author and date companions above it) and the "Time" page
// with the request's time records. Each page holds a bevelled inner panel; the window's
// shared panel (the page's toolbar) moves onto whichever page is shown.
#pragma once

#include "services/rules.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
#include <QTabWidget>
class TDataSource;
class TStringGrid;
class TVeskDBEdit;
class TVeskDBMemo;
class TZorvTimeRecorder;

class TVeskBaseTabSheet : public QWidget
{
    Q_OBJECT
public:
    using TCreatedEvent = std::function<void(TVeskBaseTabSheet* Page)>;
    // Puts the page into the page control at the index and makes the inner panel. Owner
    // owns the controls made for the page (the window); it may be null.
    TVeskBaseTabSheet(QObject* owner, TCreatedEvent created, int pageIndex, QTabWidget* pageControl);
    // The shared panel is the window's: it is detached before the page goes.
    ~TVeskBaseTabSheet() override;

    QFrame* InnerPanel() const { return m_innerPanel; }
    QWidget* SharedPanel() const { return m_sharedPanel; }
    // The window's shared panel while it stands on this page (not owned).
    void SetSharedPanel(QWidget* panel) { m_sharedPanel = panel; }
    QString Caption() const;
    void SetCaption(const QString& caption);
    QTabWidget* PageControl() const { return m_pageControl; }

protected:
    void AttachSharedPanel();
    void FireCreated();
    QObject* m_owner = nullptr;

private:
    TCreatedEvent m_created;
    QPointer<QTabWidget> m_pageControl;
    QPointer<QFrame> m_innerPanel;
    QPointer<QWidget> m_sharedPanel;
    QString m_caption;
};

// A memo field's page. The field rules reach it as the page of its memo: they caption it
// with the field's label, mark it when the memo is required ("*" in front of the caption,
// drawn in maroon) and bring it to the front when a required memo was left empty.
class TVeskTabSheet : public TVeskBaseTabSheet, public TRulePageLink
{
    Q_OBJECT
public:
    TVeskTabSheet(QObject* owner, TCreatedEvent created, int pageIndex, QTabWidget* pageControl,
                  const QString& dateField, const QString& authorField, const QString& memoField,
                  TDataSource* dataSource);
    ~TVeskTabSheet() override;

    QString MemoFieldName() const { return m_memoField; }
    TVeskDBEdit* AuthorEdit() const { return m_authorEdit; }
    TVeskDBEdit* DateEdit() const { return m_dateEdit; }
    QFrame* Bevel() const { return m_bevel; }
    TVeskDBMemo* Memo() const { return m_memo; }
    // Set by the window's required-field marks.
    bool Required = false;

    // The rules' view of the page.
    QString Caption() const override { return TVeskBaseTabSheet::Caption(); }
    void SetCaption(const QString& caption) override;
    int Tag() const override { return m_tag; }
    void SetTag(int tag) override { m_tag = tag; }
    void Activate() override;
    void Repaint() override;
    void RepaintPageControl() override;
    bool HasRequiredFlag() const override { return true; }
    // Also draws the page's caption in maroon while set.
    void SetRequired(bool required) override;

    // Focuses the memo after a click on the tab; takes the shared panel over.
    void ActivatePage(bool afterClick);

private:
    void ShowRequiredColor();

    int m_tag = 0;
    QString m_memoField;
    QPointer<TVeskDBEdit> m_authorEdit;
    QPointer<TVeskDBEdit> m_dateEdit;
    QPointer<QFrame> m_bevel;
    QPointer<TVeskDBMemo> m_memo;
};

// The "Time" page.
class TVeskTimeTabSheet : public TVeskBaseTabSheet
{
    Q_OBJECT
public:
    // Columns: the time-record column names, one per line.
    TVeskTimeTabSheet(QObject* owner, TCreatedEvent created, int pageIndex, QTabWidget* pageControl,
                      const QString& columns);
    ~TVeskTimeTabSheet() override;

    QStringList Columns() const { return m_columns; }
    TStringGrid* Grid() const { return m_grid; }
    QList<QLabel*> HeaderLabels() const;
    QList<QFrame*> HeaderBevels() const;
    int Width(int column) const { return m_widths.value(column); }
    // The window's recorder (not owned).
    TZorvTimeRecorder* Recorder = nullptr;

    void ActivatePage(bool afterClick);
    void LoadTimeRecords(int requestID);
    void SelectTimeRecord(int timeID);
    void ClearGrid();
    void AutoSizeColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_sizing = false;
    QStringList m_columns;
    QList<QPointer<QLabel>> m_labels;
    QList<QPointer<QFrame>> m_bevels;
    QList<int> m_minWidths;
    QList<int> m_widths;
    QPointer<TStringGrid> m_grid;
    QList<int> m_loadedTimeIDs;
};
