#include "data/pathroutines.h"

#include "data/inimemo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/vfs.h>

namespace {

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

QString Slashes(const QString& path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

// File system types of network mounts, as statfs reports them.
bool IsNetworkFileSystem(unsigned long type)
{
    switch (type) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P
    case 0x564C:     // NCP
        return true;
    default:
        return false;
    }
}

} // namespace

void EnsureTrailingBackslash(QString& Path)
{
    Path = Path.trimmed();
    if (!Path.isEmpty() && !IsSeparator(Path.back()))
        Path += QLatin1Char('/');
}

QString RemoveTrailingBackslash(const QString& Path)
{
    if (!Path.isEmpty() && IsSeparator(Path.back()))
        return Path.left(Path.size() - 1);
    return Path;
}

bool IsUNCPath(const QString& Path)
{
    return Path.size() >= 2 && IsSeparator(Path.at(0)) && IsSeparator(Path.at(1));
}

QString ExpandPath(const QString& Path)
{
    if (Path.isEmpty())
        return Path;
    const QString path = Slashes(Path);
    if (IsUNCPath(path))
        return path;
    QString full = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (path.endsWith(QLatin1Char('/')) && !full.endsWith(QLatin1Char('/')))
        full += QLatin1Char('/');
    return full;
}

QString ResolvePath(const QString& BaseDir, const QString& Path)
{
    if (IsUNCPath(Path))
        return Path;
    const QString path = Slashes(Path);
    if (QDir::isAbsolutePath(path))
        return ExpandPath(path);
    QString base = Slashes(BaseDir);
    EnsureTrailingBackslash(base);
    return ExpandPath(base + path);
}

QString NormalizePathCase(const QString& Path)
{
    if (Path.isEmpty())
        return Path;
    QString result = Path;
    // File-name part: first character kept, the rest lower case.
    qsizetype nameStart = result.size();
    while (nameStart > 0 && !IsSeparator(result.at(nameStart - 1)) && result.at(nameStart - 1) != QLatin1Char(':'))
        --nameStart;
    for (qsizetype i = nameStart + 1; i < result.size(); ++i)
        result[i] = result.at(i).toLower();
    // Each component capitalised; the last character keeps the file-name step's case.
    for (qsizetype i = 0; i + 1 < result.size(); ++i) {
        if (i == 0 || IsSeparator(result.at(i - 1)))
            result[i] = result.at(i).toUpper();
        else
            result[i] = result.at(i).toLower();
    }
    return result;
}

std::function<bool(const QString& Directory, unsigned long& Type)> FileSystemTypeHook;

bool IsNetworkPath(const QString& Path)
{
    if (IsUNCPath(Path))
        return true;
    if (Path.isEmpty())
        return false;
    // The path itself may not exist yet: ask about the nearest existing directory above.
    QString probe = ExpandPath(Path);
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(RemoveTrailingBackslash(probe)).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    unsigned long type = 0;
    if (FileSystemTypeHook) {
        if (!FileSystemTypeHook(probe, type))
            return false;
        return IsNetworkFileSystem(type);
    }
    struct statfs info {};
    if (::statfs(QFile::encodeName(probe).constData(), &info) != 0)
        return false;
    return IsNetworkFileSystem(static_cast<unsigned long>(info.f_type));
}

void StoreIniPath(QString& Path, TIniMemo& Ini, const QString& Section, bool SkipTest,
                  const QString& Key)
{
    Path = ExpandPath(Path);
    const QString stored = Ini.ReadString(Section, Key, QString());
    if (IsNetworkPath(Path)) {
        // Linux file names are case-sensitive: paths that differ only in case are
        // different directories.
        if (stored.isEmpty() || stored != Path)
            Ini.WriteString(Section, Key, Path);
        return;
    }
    if (SkipTest || stored.isEmpty() || !QFileInfo(Slashes(stored)).isDir())
        return;
    // The two names are one place when a file made under one is seen under the other
    // (different mount points of one share, symbolic links).
    QTemporaryFile probe(RemoveTrailingBackslash(Path) + QStringLiteral("/tmpXXXXXX"));
    if (!probe.open())
        return;
    const QString name = QFileInfo(probe.fileName()).fileName();
    if (QFileInfo::exists(RemoveTrailingBackslash(Slashes(stored)) + QLatin1Char('/') + name))
        Path = stored;
}

QString ProgramSettingsFile(const QString& ProgramDir, const QString& SiteDir)
{
    const QString name = QStringLiteral("Vesk.ini");
    const QString beside = QDir(ProgramDir).filePath(name);
    return QFileInfo::exists(beside) ? beside : QDir(SiteDir).filePath(name);
}
