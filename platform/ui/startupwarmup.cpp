#include "platform/ui/startupwarmup.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QThread>

TStartUpWarmUp::TStartUpWarmUp(const QList<QFont>& Fonts)
{
    m_thread.reset(QThread::create([Fonts] {
        // The image format plug-ins first, as the main window's menu bar reads its pictures
        // before its texts are measured: a reader for a named format asks each plug-in
        // whether it reads it, and so loads them all, once for the process.
        QByteArray bytes(64, '\x01');
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        (void)QImageReader(&buffer, "png").canRead();
        // The font database (fontconfig's configuration and the list of fonts) is shared
        // by every thread; so are each family's match and its fall-backs, which the first
        // measure of a text in a font looks up, for the common script and for Latin. The
        // font engines loaded here stay with this thread.
        QFontDatabase::families();
        for (const QFont& font : Fonts) {
            (void)QFontInfo(font).family();
            (void)QFontMetrics(font).horizontalAdvance(QStringLiteral("Requests"));
        }
    }));
    m_thread->setObjectName(QStringLiteral("start-up warm-up"));
    m_thread->start();
}

TStartUpWarmUp::~TStartUpWarmUp()
{
    m_thread->wait();
}
