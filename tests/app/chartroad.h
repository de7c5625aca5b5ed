// The steps of the chart roads, in-process on the embedded tables and on the SQL server:
// what a chart shows, the newest window of a kind, and a condition dropped on the Data
// Properties' condition tree.
#pragma once

#include "analysis/chartwindow.h"
#include "analysis/datapropform.h"
#include "analysis/proplist.h"
#include "controls/filter/filterdefform.h"
#include "data/shell/refreshbroadcast.h"
#include "platform/ui/dialogseam.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

namespace chartroad {

// What the chart shows: the sum of its points.
inline int Shown(TChartForm* Chart)
{
    double sum = 0;
    for (const auto& series : Chart->Model().Series)
        for (const TChartPoint& point : series.Points)
            sum += point.Value;
    return int(sum);
}

template <class T>
inline T* Newest(TWindowKind Kind)
{
    T* found = nullptr;
    for (QObject* w : WindowsOfKind(Kind))
        if (auto* t = qobject_cast<T*>(w))
            found = t;
    return found;
}

inline void Settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Drags the field of Label from "Available Columns" onto the condition tree; Fill answers the
// filter dialog, which is then closed with OK.
inline void AddCondition(TDataPropForm* Props, const QString& Label, std::function<void(TFilterDefForm&)> Fill)
{
    ASSERT_TRUE(Props);
    QListWidgetItem* item = Props->FldList->findItems(Label, Qt::MatchExactly).value(0);
    ASSERT_TRUE(item) << Label.toStdString();
    Props->FldList->setCurrentItem(item);
    TDialogSeam::QueueDialogHandler([Fill](QDialog& d) {
        auto& form = static_cast<TFilterDefForm&>(d);
        Fill(form);
        form.OKButton->click();
        return d.result();
    });
    QMimeData mime;
    mime.setData(kPropListMime, "FldList\n" + QByteArray::number(Props->FldList->currentRow()));
    mime.setData("application/x-qabstractitemmodeldatalist", "FldList");
    const QPoint at(20, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Props->FilterTree->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Props->FilterTree->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Props->FilterTree->viewport(), &drop);
}

inline std::function<void(TFilterDefForm&)> Value(const QString& Text)
{
    return [Text](TFilterDefForm& f) { f.ValueList->SetCells(0, 0, Text); };
}

} // namespace chartroad
