// The font set-up on a second thread. The first text a window measures waits for the font
// database: fontconfig reads its configuration and the list of fonts, then the font's
// family is matched with its fall-backs, some tens of milliseconds on a desktop. A program
// that has database work to do before its first window starts this right after its
// application object, so the two run side by side; the main thread's first use of a font
// then finds the database set up, or waits for it (Qt guards the font database with its own
// lock). The thread is waited for when the object goes, before the application.
#pragma once

#include <QFont>
#include <QList>
#include <memory>

class QThread;

class TFontWarmUp
{
public:
    // Fonts: the fonts the first window shows, taken on the main thread (the thread reads
    // only its own copies).
    explicit TFontWarmUp(const QList<QFont>& Fonts);
    ~TFontWarmUp();
    TFontWarmUp(const TFontWarmUp&) = delete;
    TFontWarmUp& operator=(const TFontWarmUp&) = delete;

private:
    std::unique_ptr<QThread> m_thread;
};
