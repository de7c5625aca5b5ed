// Vesk: the work-request tracker's main program.
#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesk"));
    QTextStream(stdout) << "Vesk: the program's windows are not built yet; nothing to show.\n";
    return 0;
}
