/*
 * Shows HTML pages in a text browser, supplying their pictures and style sheets itself. Both load
 * methods end in SetHtml, which fetches remote pictures into m_remote, adapts some tags and sets
 * the page; Qt then asks loadResource for each resource, and that answers from the cache or from
 * ServerRoot. For a long page LoadLinesStartFirst sets only the start and keeps the whole in
 * m_rest until m_restTimer or a caller runs FinishPage.
 */
#include "app/detail/htmlview.h"

#include "data/trace.h"
#include "mail/httpclient.h"
#include "platform/core/exception.h"

#include <QFile>
#include <QScrollBar>
#include <QTimer>
#include <QRegularExpression>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QUrl>
#include <memory>

namespace {

// A status outside 200 to 299 and an Exception both end as an empty body, so a missing picture
// does not stop the page from being shown.
QByteArray FetchWithHttpClient(const QString& Url, int TimeOut)
{
    try {
        TagHTTP http;
        http.SetTimeOut(TimeOut);
        http.SetURL(Url);
        const int status = http.Get();
        if (status < 200 || status >= 300)
            return {};
        return http.Body().data();
    } catch (const Exception& e) {
        // A picture that cannot be fetched stays empty.
        TraceIgnored(QStringLiteral("HTTP"), e);
        return {};
    }
}

} // namespace

THtmlView::THtmlView(QWidget* Parent) : QTextBrowser(Parent), FetchRemote(FetchWithHttpClient)
{
    // A clicked link does not replace the page; the browser only signals the click.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    QFont font(QStringLiteral("Times New Roman"));
    document()->setDefaultFont(font);
    m_restTimer = new QTimer(this);
    m_restTimer->setSingleShot(true);
    // A single shot of 0 ms fires when control is back in the event loop.
    m_restTimer->setInterval(0);
    connect(m_restTimer, &QTimer::timeout, this, [this] { FinishPage(); });
}

// "https:" does not match "http:", so such a source is not fetched, and loadResource refuses it
// for its scheme.
bool THtmlView::IsRemote(const QString& Source)
{
    return Source.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
           Source.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

QString THtmlView::RemoteUrl(const QString& Source)
{
    if (Source.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QStringLiteral("http://") + Source;
    return Source;
}

QStringList THtmlView::ImageSources(const QString& Html)
{
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                        QRegularExpression::CaseInsensitiveOption);
    QStringList sources;
    auto it = img.globalMatch(Html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Groups 2, 3 and 4 are the double-quoted, single-quoted and bare forms of the value; at
        // most one of them holds text. Repeated sources stay in the list, and SetHtml skips them
        // once cached.
        QString source = m.captured(2);
        if (source.isEmpty())
            source = m.captured(3);
        if (source.isEmpty())
            source = m.captured(4);
        sources.append(source);
    }
    return sources;
}

namespace {
// A first screen holds fewer table rows and less text than this.
constexpr int FirstScreenRows = 60;
constexpr qsizetype FirstScreenChars = 16000;
}

qsizetype THtmlView::FirstScreenLines(const QStringList& Lines)
{
    static const QRegularExpression row(QStringLiteral("<tr\\b"), QRegularExpression::CaseInsensitiveOption);
    qsizetype chars = 0;
    int rows = 0;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QString& line = Lines.at(i);
        // The 2 stands for the line break that SetHtml puts between lines.
        chars += line.size() + 2;
        if (line.contains(QLatin1Char('<')))
            for (auto it = row.globalMatch(line); it.hasNext(); it.next())
                ++rows;
        // With one table row per line the limit is reached at 60 lines. Of 200 lines the first 60
        // are returned, since 60 is below 100; of 110 lines all are returned, since 60 is not
        // below 55.
        if (rows >= FirstScreenRows || chars >= FirstScreenChars)
            // A start that is most of the page is not worth a second setting.
            return i + 1 < Lines.size() / 2 ? i + 1 : Lines.size();
    }
    return Lines.size();
}

void THtmlView::LoadLinesStartFirst(const QStringList& Lines)
{
    const qsizetype head = FirstScreenLines(Lines);
    if (head >= Lines.size()) {
        LoadLines(Lines);
        return;
    }
    LoadLines(Lines.mid(0, head));
    // Must follow LoadLines, which empties m_rest and stops the timer. The whole page is kept, not
    // just the remainder, because FinishPage sets it anew.
    m_rest = Lines;
    m_restTimer->start();
}

// May be called at any time: with nothing waiting it returns, and stopping the timer keeps a
// direct call from being followed by a second one.
void THtmlView::FinishPage()
{
    m_restTimer->stop();
    if (m_rest.isEmpty())
        return;
    const QStringList lines = std::move(m_rest);
    // A moved-from list has no promised content, so it is cleared explicitly; PageComplete()
    // depends on it being empty.
    m_rest.clear();
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    SetHtml(lines);
    if (top != 0 || left != 0) {
        // Asking for the size makes Qt finish the layout. setValue clamps to the scroll bar's
        // range, so with a page only partly laid out the old place could be lost.
        document()->documentLayout()->documentSize();
        verticalScrollBar()->setValue(top);
        horizontalScrollBar()->setValue(left);
    }
}

void THtmlView::LoadLines(const QStringList& Lines)
{
    // Drops the rest of an earlier page, which the timer would otherwise put over the new one.
    m_restTimer->stop();
    m_rest.clear();
    SetHtml(Lines);
}

void THtmlView::SetHtml(const QStringList& Lines)
{
    QString html = Lines.join(QStringLiteral("\r\n"));
    for (const QString& source : ImageSources(html)) {
        if (!IsRemote(source) || m_remote.contains(source))
            continue;
        QImage image;
        const QByteArray body = FetchRemote ? FetchRemote(RemoteUrl(source), HttpTimeOut) : QByteArray();
        if (!body.isEmpty())
            image.loadFromData(body);
        m_remote.insert(source, image);
    }
    static const QRegularExpression strike(QStringLiteral("<(/?)strike\\b"), QRegularExpression::CaseInsensitiveOption);
    // Keeps the slash of a closing tag: "<strike>" becomes "<s>" and "</strike>" becomes "</s>".
    html.replace(strike, QStringLiteral("<\\1s"));
    // Qt's rich text takes a table's height as fixed and cuts the rows below it; the pages
    // mean a least height.
    static const QRegularExpression tableHeight(QStringLiteral("(<table\\b[^>]*?)\\s+height\\s*=\\s*\"?\\d+\"?"),
                                                QRegularExpression::CaseInsensitiveOption);
    html.replace(tableHeight, QStringLiteral("\\1"));
    setHtml(html);
}

// Nothing is fetched here: a remote picture missing from the cache comes back as a null image. A
// refused or unreadable local picture is a null image too, a refused style sheet an invalid
// variant.
QVariant THtmlView::loadResource(int Type, const QUrl& Name)
{
    const QString source = Name.toString();
    if (Type == QTextDocument::ImageResource) {
        if (IsRemote(source))
            return m_remote.value(source, QImage());
    } else if (Type != QTextDocument::StyleSheetResource) {
        return {};
    }
    // One-letter schemes pass because a drive letter parses as one; "c:/a.png" is then refused
    // below for the leading slash of its path.
    if (ServerRoot.isEmpty() || IsRemote(source) || Name.scheme().size() > 1)
        return Type == QTextDocument::ImageResource ? QVariant(QImage()) : QVariant();
    // Only names inside the folder: no way up and out of it.
    const QString path = Name.path();
    if (path.contains(QLatin1String("..")) || path.startsWith(QLatin1Char('/')))
        return Type == QTextDocument::ImageResource ? QVariant(QImage()) : QVariant();
    // Joined without a separator, so ServerRoot has to bring its own closing slash.
    QFile file(ServerRoot + path);
    if (!file.open(QIODevice::ReadOnly))
        return Type == QTextDocument::ImageResource ? QVariant(QImage()) : QVariant();
    const QByteArray data = file.readAll();
    if (Type == QTextDocument::ImageResource) {
        QImage image;
        image.loadFromData(data);
        return image;
    }
    return QString::fromUtf8(data);
}
