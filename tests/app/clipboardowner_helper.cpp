// Another program on the desktop that puts text on the clipboard and keeps owning it, as an
// editor or a browser does: the text set with QClipboard on the X display, "owned" written
// once the selection is its own, and the program kept running, serving the clipboard to
// whoever pastes, until it is killed. Given a server's database directory, it tells at each
// time it hands the text out whether a row of the requests or their notes was locked for
// an edit by then ("served locked <table>") or not ("served").
//   app_clipboardowner_helper <text> [<database directory>]
#include "data/schema/schemanames.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextStream>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

class TServedText : public QMimeData
{
public:
    explicit TServedText(const QString& Database)
    {
        if (Database.isEmpty())
            return;
        BuildSchemaNames();
        for (const QString& name : {tnLog, tnLogCmt}) {
            auto table = std::make_unique<TTable>();
            table->SetDatabaseName(Database);
            table->SetTableName(name);
            table->Open();
            m_tables.push_back(std::move(table));
        }
    }

protected:
    QVariant retrieveData(const QString& Type, QMetaType Preferred) const override
    {
        QString locked;
        for (const auto& table : m_tables)
            for (const TLockHolder& holder : table->GetLockHolders(true, false))
                if (holder.LockType == 'K')
                    locked += QLatin1Char(' ') + table->TableName();
        QTextStream(stdout) << "served" << (locked.isEmpty() ? QString() : QStringLiteral(" locked") + locked)
                            << Qt::endl;
        return QMimeData::retrieveData(Type, Preferred);
    }

private:
    std::vector<std::unique_ptr<TTable>> m_tables;
};

} // namespace

int main(int argc, char** argv)
{
    // The clipboard is the X server's: never the offscreen platform a test may run on.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    auto* data = new TServedText(args.value(2));
    data->setText(args[1]);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    // Told once the X selection is ours; it is ours for as long as the program runs.
    auto tell = [clipboard] {
        if (!clipboard->ownsClipboard())
            return false;
        QTextStream(stdout) << "owned" << Qt::endl;
        return true;
    };
    if (!tell()) {
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, tell] {
            if (tell())
                poll->stop();
        });
        poll->start(50);
    }
    return app.exec();
}
