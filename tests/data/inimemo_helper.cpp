// A second program on the shared INI file: writes keys while others do the same.
//   inimemo_helper write <file> <writer number> <key count>
#include "data/inimemo.h"
#include "platform/core/exception.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args.at(1) != QLatin1String("write")) {
        std::fprintf(stderr, "usage: write <file> <writer> <keys>\n");
        return 2;
    }
    const QString path = args.at(2);
    const QString section = QStringLiteral("Writer%1").arg(args.at(3));
    const int keys = args.at(4).toInt();
    try {
        TIniMemo writer(path);
        TIniMemo reader(path);
        for (int k = 0; k < keys; ++k) {
            writer.WriteInteger(section, QStringLiteral("Key%1").arg(k), k);
            writer.WriteInteger(QStringLiteral("Shared"), section, k);
            // Every key this program wrote so far must still be in the file, however the
            // other writers interleave.
            reader.Refresh();
            for (int j = 0; j <= k; ++j) {
                if (reader.ReadInteger(section, QStringLiteral("Key%1").arg(j), -1) != j) {
                    std::fprintf(stderr, "%s: Key%d lost after writing Key%d\n", qPrintable(section), j, k);
                    return 1;
                }
            }
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
