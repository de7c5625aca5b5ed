/*
 * Turns paths into absolute names, plain file names or names for a copy, and creates such a copy
 * in a private folder. A non-empty result of SafeCopyName passes the name checks of
 * CreatePrivateFile, which repeats them for names from elsewhere. CreatePrivateFile does its work
 * through the opened folder's descriptor, so the folder it checks is the one it writes in.
 */
#include "data/shell/userfiles.h"

#include "platform/core/exception.h"
#include "platform/core/descriptor.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemText(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

} // namespace

QString ExpandFileName(const QString& Path)
{
    // An empty path stays empty; made absolute, it would name the current directory.
    if (Path.isEmpty())
        return Path;
    return QDir::cleanPath(QDir::current().absoluteFilePath(Path));
}

QString SourceFileName(const QString& Path)
{
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        return Path.mid(slash + 1);
    // With no separator lastIndexOf gives -1, so mid(0) returns the whole text.
    return Path.mid(Path.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString SafeCopyName(const QString& Name)
{
    QString safe = Name;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    // The limit counts encoded bytes, not characters.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")
        || QFile::encodeName(safe).size() > NAME_MAX)
        return QString();
    return safe;
}

std::unique_ptr<QFile> CreatePrivateFile(const QString& Folder, const QString& Name)
{
    const QString path = Folder + QLatin1Char('/') + Name;
    const auto refuse = [&path](const QString& Why) {
        throw Exception(QStringLiteral("Cannot Create File ") + path + QStringLiteral(": ") + Why);
    };
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..") || Name.contains(QLatin1Char('/'))
        || Name.contains(QChar(0)))
        refuse(SystemText(EINVAL));
    // SystemText(errno) below is evaluated before refuse builds its message, so no later call can
    // change errno first.
    const TDescriptor folder(
        ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd < 0)
        refuse(SystemText(errno));
    struct stat st;
    if (::fstat(folder.fd, &st) != 0)
        refuse(SystemText(errno));
    // Mode 0700 passes; 0750 leaves 050 under the mask and is refused.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        refuse(QStringLiteral("the folder is not private"));
    const QByteArray name = QFile::encodeName(Name);
    for (int attempt = 0;; ++attempt) {
        const int fd = ::openat(folder.fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            auto file = std::make_unique<QFile>(path);
            // Once open succeeds the QFile owns fd and closes it; on failure it is still ours to
            // close.
            if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                refuse(file->errorString());
            }
            return file;
        }
        // Only the first EEXIST leads to a removal and a second try; another one raises.
        if (errno != EEXIST || attempt > 0)
            refuse(SystemText(errno));
        // The copy of an earlier open, or a link put under its name: the entry goes, a file
        // a link names stays as it is.
        if (::unlinkat(folder.fd, name.constData(), 0) != 0)
            refuse(SystemText(errno));
    }
}
