// VeskAdm: the database utility.
#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VeskAdm"));
    QTextStream(stdout) << "VeskAdm: the utility's windows are not built yet; nothing to show.\n";
    return 0;
}
