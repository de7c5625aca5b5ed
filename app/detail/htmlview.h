// The HTML viewer of the detail and change-history windows: a read-only browser that takes
// pictures and style sheets only from its template folder, and pictures named by a web
// address ("http:" or "www.") only from the cache filled before the page is set; nothing
// else reaches the network.
#pragma once

#include <QHash>
#include <QImage>
#include <QTextBrowser>
#include <functional>

class QTimer;


class THtmlView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit THtmlView(QWidget* Parent = nullptr);

    // Folder of the local pictures and style sheets (ends with "/"); empty: none.
    QString ServerRoot;
    // Seconds a remote picture may take.
    int HttpTimeOut = 120;
    // Fetches one remote picture ("http://..."); the body, empty on failure. Tests may
    // replace it; the default uses the program's HTTP client.
    std::function<QByteArray(const QString& Url, int TimeOut)> FetchRemote;

    // Fetches the page's remote pictures not yet cached, then shows the page. Struck text
    // is drawn through "<s>" (the lines themselves are left as they are).
    void LoadLines(const QStringList& Lines);
    // The same for a page that may be long: its start, about a screen's worth, is shown at
    // once and the whole page set once the event loop runs again (the start painted by
    // then), at the same scroll place; a short page is shown whole at once.
    void LoadLinesStartFirst(const QStringList& Lines);
    // The whole page in the viewer now, if it still waits (before it is printed, selected
    // or copied).
    void FinishPage();
    bool PageComplete() const { return m_rest.isEmpty(); }
    // The lines of Lines that show its first screen: all of them for a short page.
    static qsizetype FirstScreenLines(const QStringList& Lines);
    // The sources of the page's <img> tags, in page order.
    static QStringList ImageSources(const QString& Html);
    // "http://" + a "www." source; other sources as they are.
    static QString RemoteUrl(const QString& Source);
    static bool IsRemote(const QString& Source);

protected:
    QVariant loadResource(int Type, const QUrl& Name) override;

private:
    void SetHtml(const QStringList& Lines);

    QHash<QString, QImage> m_remote;
    // The whole page while its start is shown.
    QStringList m_rest;
    QTimer* m_restTimer = nullptr;
};
