// Work of Qt's that every program start pays once, done on a second thread. The first text a
// window measures waits for the font database (fontconfig reads its configuration and the
// list of fonts, then the font's family is matched with its fall-backs), and the first
// picture read from a file of unknown format loads the image format plug-ins: some tens of
// milliseconds on a desktop. A program that has database work to do before its first window
// starts this right after its application object, so the two run side by side; the main
// thread's first use then finds the work done, or waits for it (Qt guards the font database
// and its plug-in loaders with its own locks). The thread is waited for when the object
// goes, before the application.
#pragma once

#include <QFont>
#include <QList>
#include <memory>

class QThread;

class TStartUpWarmUp
{
public:
    // Fonts: the fonts the first window shows, taken on the main thread (the thread reads
    // only its own copies).
    explicit TStartUpWarmUp(const QList<QFont>& Fonts);
    ~TStartUpWarmUp();
    TStartUpWarmUp(const TStartUpWarmUp&) = delete;
    TStartUpWarmUp& operator=(const TStartUpWarmUp&) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};
