// Stands in for the database utility: writes the arguments it got, one a line, and then
// its working directory into "utility-run.txt" in its working directory, and ends.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile out(QDir::current().filePath(QStringLiteral("utility-run.tmp")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return 2;
    QTextStream stream(&out);
    const QStringList args = app.arguments().mid(1);
    for (const QString& arg : args)
        stream << "arg:" << arg << '\n';
    stream << "cwd:" << QDir::currentPath() << '\n';
    stream.flush();
    out.close();
    // Renamed when complete, so the test never reads half a file.
    return QFile::rename(out.fileName(), QDir::current().filePath(QStringLiteral("utility-run.txt"))) ? 0 : 3;
}
