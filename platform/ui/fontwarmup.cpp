#include "platform/ui/fontwarmup.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QThread>

TFontWarmUp::TFontWarmUp(const QList<QFont>& Fonts)
{
    m_thread.reset(QThread::create([Fonts] {
        // The database (fontconfig's configuration and the list of fonts) is shared by
        // every thread; so are each family's match and its fall-backs, which the first
        // measure of a text in a font looks up, for the common script and for Latin. The
        // font engines loaded here stay with this thread.
        QFontDatabase::families();
        for (const QFont& font : Fonts) {
            (void)QFontInfo(font).family();
            (void)QFontMetrics(font).horizontalAdvance(QStringLiteral("Requests"));
        }
    }));
    m_thread->setObjectName(QStringLiteral("font set-up"));
    m_thread->start();
}

TFontWarmUp::~TFontWarmUp()
{
    m_thread->wait();
}
