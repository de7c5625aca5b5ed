#include "controls/buttons/commandicons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>

#include <cstring>
#include <dirent.h>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>
#include <sys/stat.h>

const char* const ProgramIconTheme = "breeze";

namespace {

// Sets the fallback theme once, before the first picture is looked up (also where the
// program's start-up did not run, as in a test of one window).
void UseFallbackTheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QIcon::setFallbackThemeName(QLatin1String(ProgramIconTheme));
    // The theme folders of the data directories (XDG_DATA_DIRS, and the share/ folder beside
    // an installed program's bin/), after the ones Qt already searches.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    dataDirs << QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share"));
    for (const QString& dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons) && QDir(icons).exists())
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // A desktop that names no theme: the fallback theme is the theme.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QLatin1String(ProgramIconTheme));
}

} // namespace

namespace {

// The program's icon as the windows' icon: read from the resources and drawn only when a
// window's frame or the desktop first asks for its pixels, not before the first window shows.
class TProgramIconEngine : public QIconEngine
{
public:
    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        Icon().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
    }
    QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return Icon().pixmap(Size, 1.0, Mode, State);
    }
    QSize actualSize(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return Icon().actualSize(Size, Mode, State);
    }
    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override { return Icon().availableSizes(Mode, State); }
    QString key() const override { return QStringLiteral("VeskProgramIcon"); }
    QIconEngine* clone() const override { return new TProgramIconEngine; }
    bool isNull() override { return false; }

private:
    const QIcon& Icon()
    {
        if (!m_read) {
            m_read = true;
            m_icon = ProgramIcon();
        }
        return m_icon;
    }
    bool m_read = false;
    QIcon m_icon;
};

} // namespace

void UseProgramIcons()
{
    UseFallbackTheme();
    QApplication::setWindowIcon(QIcon(new TProgramIconEngine));
}

QIcon ProgramIcon()
{
    return QIcon(QStringLiteral(":/vesk/vesk.svg"));
}

namespace {
void NoteThemeFolders();
}

QIcon ThemeIcon(const QString& IconName)
{
    UseFallbackTheme();
    // The theme's folders as they are before the lookup reads any of them (see below).
    if (!IconName.isEmpty())
        NoteThemeFolders();
    return IconName.isEmpty() ? QIcon() : QIcon::fromTheme(IconName);
}

namespace {

// A tool button's strip as drawn from the theme (its picture and disabled picture).
QPixmap DrawThemeGlyphs(const QString& IconName, int& Count, int Size)
{
    Count = 1;
    const QIcon icon = ThemeIcon(IconName);
    const QPixmap up = icon.pixmap(Size, Size);
    if (up.isNull())
        return QPixmap();
    // The theme's disabled picture is the style's disabled form of the picture; asking the
    // icon for it would read and draw the picture's file a second time.
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    QPixmap disabled = QApplication::style()->generatedIconPixmap(QIcon::Disabled, up, &option);
    disabled.setDevicePixelRatio(up.devicePixelRatio());
    const qreal ratio = up.devicePixelRatio();
    QPixmap strip(up.width() * 2, up.height());
    strip.setDevicePixelRatio(ratio);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.drawPixmap(QPointF(0, 0), up);
    painter.drawPixmap(QPointF(up.width() / ratio, 0), disabled);
    painter.end();
    Count = 2;
    return strip;
}

} // namespace

namespace {

// The strips drawn in earlier runs, kept under the user's cache folder as the desktops keep
// their icon caches, so a start shows its tool bars without reading the theme.
//
// A strip's file holds what it was drawn under (its key: name, size, scale, palette, style,
// themes and search paths), the stat of every file of the theme the name could be drawn
// from, and the picture's pixels. The theme's folders (every folder of every theme the lookup
// may go to, and the search paths themselves) are listed once in a folder file of their
// own; a strip names the folder list it was drawn under. A new, removed or renamed file in
// any of these folders changes the folder's stat, a file changed in place its own: either
// way the strip no longer matches and is drawn anew. Everything is stat'ed before it is
// read, so a change made while a strip is drawn shows up as a change at the next start.
// Files are written to a temporary file and renamed, so a reader never sees half of one
// and processes writing at once do not mix their files.

constexpr char StripMagic[8] = {'V', 'S', 'K', 'S', 'T', 'R', 'P', '2'};
constexpr char FoldersMagic[8] = {'V', 'S', 'K', 'D', 'I', 'R', 'S', '1'};

// A 64-bit hash of bytes, the same on every run (the files are named and checked by it).
quint64 HashBytes(const char* Data, qsizetype Size, quint64 Hash = 0x9e3779b97f4a7c15ULL)
{
    auto mix = [&Hash](quint64 word) {
        Hash = (Hash ^ word) * 0xff51afd7ed558ccdULL;
        Hash ^= Hash >> 33;
    };
    qsizetype i = 0;
    for (; i + 8 <= Size; i += 8) {
        quint64 word;
        std::memcpy(&word, Data + i, 8);
        mix(word);
    }
    quint64 last = 0;
    std::memcpy(&last, Data + i, Size - i);
    mix(last);
    mix(quint64(Size));
    Hash *= 0xc4ceb9fe1a85ec53ULL;
    return Hash ^ (Hash >> 33);
}

quint64 HashBytes(const QByteArray& Bytes)
{
    return HashBytes(Bytes.constData(), Bytes.size());
}

QString HexName(quint64 Hash)
{
    return QString::number(Hash, 16).rightJustified(16, QLatin1Char('0'));
}

// What a file's stat says of it; Size -1 for a path that is not there.
struct TStamp
{
    qint64 Size = -1;
    qint64 MTime = 0;
    qint64 CTime = 0;
    qint64 Inode = 0;
    qint64 Device = 0;
    qint64 Mode = 0;
    bool operator==(const TStamp&) const = default;
};

TStamp StampOf(const QByteArray& Path)
{
    // A theme in the resources comes with the program's build: only whether it is there.
    if (Path.startsWith(':')) {
        TStamp there;
        there.Size = 0;
        return QFileInfo::exists(QString::fromUtf8(Path)) ? there : TStamp();
    }
    struct stat st;
    if (::stat(Path.constData(), &st) != 0)
        return TStamp();
    TStamp stamp;
    stamp.Size = qint64(st.st_size);
    stamp.MTime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.CTime = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.Inode = qint64(st.st_ino);
    stamp.Device = qint64(st.st_dev);
    stamp.Mode = qint64(st.st_mode);
    return stamp;
}

bool IsFolder(const TStamp& Stamp)
{
    return Stamp.Size >= 0 && S_ISDIR(Stamp.Mode);
}

// Writes and reads the cache files' fields (native byte order: the files stay on one machine).
class TWriter
{
public:
    QByteArray Bytes;
    void Raw(const void* Data, qsizetype Size) { Bytes.append(static_cast<const char*>(Data), Size); }
    void Int(qint64 Value) { Raw(&Value, sizeof Value); }
    void Real(double Value) { Raw(&Value, sizeof Value); }
    void Text(const QByteArray& Value)
    {
        Int(Value.size());
        Bytes.append(Value);
    }
    void Stamped(const QByteArray& Path, const TStamp& Stamp)
    {
        Text(Path);
        for (qint64 v : {Stamp.Size, Stamp.MTime, Stamp.CTime, Stamp.Inode, Stamp.Device, Stamp.Mode})
            Int(v);
    }
    // The whole file: its fields, then their hash, so a file cut short or damaged is known.
    QByteArray Sealed() const
    {
        QByteArray file = Bytes;
        const quint64 hash = HashBytes(Bytes);
        file.append(reinterpret_cast<const char*>(&hash), sizeof hash);
        return file;
    }
};

class TReader
{
public:
    // A reader of a sealed file; Ok false when the file is short or its hash does not match.
    explicit TReader(const QByteArray& File, const char (&Magic)[8])
    {
        if (File.size() < 16 || std::memcmp(File.constData(), Magic, 8) != 0)
            return;
        std::memcpy(&Seal, File.constData() + File.size() - 8, 8);
        if (Seal != HashBytes(File.constData(), File.size() - 8))
            return;
        m_at = File.constData() + 8;
        m_end = File.constData() + File.size() - 8;
        Ok = true;
    }
    bool Ok = false;
    quint64 Seal = 0; // the hash the file ends with
    bool AtEnd() const { return m_at == m_end; }
    bool Raw(void* Data, qsizetype Size)
    {
        if (!Ok || m_end - m_at < Size)
            return Ok = false;
        std::memcpy(Data, m_at, Size);
        m_at += Size;
        return true;
    }
    qint64 Int()
    {
        qint64 v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    double Real()
    {
        double v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    QByteArray Text()
    {
        const qint64 size = Int();
        if (!Ok || size < 0 || size > m_end - m_at) {
            Ok = false;
            return QByteArray();
        }
        QByteArray v(m_at, size);
        m_at += size;
        return v;
    }
    bool Stamped(QByteArray& Path, TStamp& Stamp)
    {
        Path = Text();
        for (qint64* v : {&Stamp.Size, &Stamp.MTime, &Stamp.CTime, &Stamp.Inode, &Stamp.Device, &Stamp.Mode})
            *v = Int();
        return Ok;
    }

private:
    const char* m_at = nullptr;
    const char* m_end = nullptr;
};

QString StripFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/vesk/toolbar-strips");
}

QByteArray ReadCacheFile(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Replaces a cache file whole; where the folder cannot be written the picture is simply
// drawn again next time.
void WriteCacheFile(const QString& Folder, const QString& Name, const QByteArray& Bytes)
{
    if (!QDir().mkpath(Folder))
        return;
    QSaveFile file(Folder + QLatin1Char('/') + Name);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(Bytes) != Bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

// The themes the lookup may go to: the user's, the fallback, their parents, and hicolor.
QStringList ThemeChain()
{
    QStringList themes;
    const QStringList paths = QIcon::themeSearchPaths();
    std::function<void(const QString&)> add = [&](const QString& theme) {
        if (theme.isEmpty() || themes.contains(theme))
            return;
        themes << theme;
        for (const QString& path : paths) {
            QFile index(path + QLatin1Char('/') + theme + QStringLiteral("/index.theme"));
            if (!index.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = '\n' + index.readAll();
            if (const qsizetype at = text.indexOf("\nInherits="); at >= 0) {
                const qsizetype end = text.indexOf('\n', at + 1);
                for (const QByteArray& parent : text.mid(at + 10, end < 0 ? -1 : end - at - 10).split(','))
                    add(QString::fromUtf8(parent.trimmed()));
            }
            break;
        }
    };
    add(QIcon::themeName());
    add(QIcon::fallbackThemeName());
    add(QStringLiteral("hicolor"));
    return themes;
}

constexpr const char* PictureSuffixes[] = {".png", ".svg", ".svgz", ".xpm"};

// The suffix of a picture file's name (an index of PictureSuffixes), -1 for another name.
int PictureSuffix(const char* Name, const char*& Dot)
{
    Dot = std::strrchr(Name, '.');
    if (Dot)
        for (int i = 0; i < int(std::size(PictureSuffixes)); ++i)
            if (std::strcmp(Dot, PictureSuffixes[i]) == 0)
                return i;
    return -1;
}

// Calls Found with the name of each entry of a folder, whether it is a folder itself, and the
// index of its picture suffix (a picture, or a link to one, is taken for a file unstat'ed).
template <typename F>
void ForEachEntry(const QByteArray& Folder, F Found)
{
    DIR* dir = ::opendir(Folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const char* dot = nullptr;
        const int suffix = PictureSuffix(name, dot);
        bool folder = entry->d_type == DT_DIR;
        if (suffix < 0 && (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)) {
            struct stat st;
            folder = ::stat((Folder + '/' + name).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        Found(name, folder, suffix < 0 ? 0 : qsizetype(dot - name), suffix);
    }
    ::closedir(dir);
}

// The folders of the current themes, as stat'ed when the process first looked at them.
struct TThemeFolders
{
    bool Usable = false; // false: a theme in the resources, which no stat can follow
    quint64 Id = 0;      // names this list of folders and their stats
    QList<QByteArray> Folders;
    // The picture files in the folders (hash of the name without suffix, folder, suffix),
    // listed when first needed.
    struct TPicture
    {
        quint64 Name;
        int Folder;
        int Suffix;
    };
    bool Listed = false;
    std::vector<TPicture> Pictures;
    void NotePicture(const char* Name, qsizetype Length, int Suffix, qsizetype Folder)
    {
        if (Suffix >= 0)
            Pictures.push_back({HashBytes(Name, Length), int(Folder), Suffix});
    }
};

QString ThemesKey()
{
    return QIcon::themeName() + QLatin1Char('\n') + QIcon::fallbackThemeName() + QLatin1Char('\n')
        + QIcon::themeSearchPaths().join(QLatin1Char('\n')) + QLatin1Char('\n') + QIcon::fallbackSearchPaths().join(QLatin1Char('\n'));
}

// Every folder and theme file of the themes, stat'ed; Usable false when a theme is in the
// resources.
bool ListThemeFolders(QList<std::pair<QByteArray, TStamp>>& Entries, TThemeFolders& Themes)
{
    const QStringList themes = ThemeChain();
    auto note = [&](const QByteArray& path) {
        Entries.append({path, StampOf(path)});
        if (IsFolder(Entries.last().second))
            Themes.Folders << path;
    };
    std::function<void(const QByteArray&, qsizetype)> walk = [&](const QByteArray& parent, qsizetype index) {
        ForEachEntry(parent, [&](const char* name, bool isFolder, qsizetype length, int suffix) {
            if (!isFolder) {
                Themes.NotePicture(name, length, suffix, index);
                return;
            }
            const QByteArray child = parent + '/' + name;
            note(child);
            if (IsFolder(Entries.last().second))
                walk(child, Themes.Folders.size() - 1);
        });
    };
    for (const QString& path : QIcon::themeSearchPaths()) {
        if (path.startsWith(QLatin1String("qrc:")))
            return false;
        if (path.startsWith(QLatin1Char(':'))) {
            for (const QString& theme : themes) {
                const QByteArray folder = (path + QLatin1Char('/') + theme).toUtf8();
                Entries.append({folder, StampOf(folder)});
                if (Entries.last().second.Size >= 0)
                    return false;
            }
            continue;
        }
        // The search path's own entries are themes, not pictures.
        Entries.append({QFile::encodeName(path), StampOf(QFile::encodeName(path))});
        for (const QString& theme : themes) {
            const QByteArray folder = QFile::encodeName(path + QLatin1Char('/') + theme);
            note(folder);
            if (!IsFolder(Entries.last().second))
                continue;
            Entries.append({folder + "/index.theme", StampOf(folder + "/index.theme")});
            Entries.append({folder + "/icon-theme.cache", StampOf(folder + "/icon-theme.cache")});
            walk(folder, Themes.Folders.size() - 1);
        }
    }
    // Unthemed pictures lie in the fallback search paths themselves.
    for (const QString& path : QIcon::fallbackSearchPaths()) {
        const QByteArray folder = QFile::encodeName(path);
        note(folder);
        if (IsFolder(Entries.last().second))
            ForEachEntry(folder, [&, index = Themes.Folders.size() - 1](const char* name, bool isFolder, qsizetype length, int suffix) {
                if (!isFolder)
                    Themes.NotePicture(name, length, suffix, index);
            });
    }
    Themes.Listed = true;
    return true;
}

TThemeFolders ReadThemeFolders(const QString& Folder, const QString& Name, const QByteArray& Key)
{
    TThemeFolders result;
    const QByteArray file = ReadCacheFile(Folder + QLatin1Char('/') + Name);
    TReader reader(file, FoldersMagic);
    if (!reader.Ok || reader.Text() != Key)
        return result;
    const qint64 count = reader.Int();
    if (!reader.Ok || count < 0)
        return result;
    for (qint64 i = 0; i < count; ++i) {
        QByteArray path;
        TStamp stamp;
        if (!reader.Stamped(path, stamp) || StampOf(path) != stamp)
            return result;
        if (IsFolder(stamp))
            result.Folders << path;
    }
    if (!reader.AtEnd())
        return TThemeFolders();
    result.Usable = true;
    result.Id = reader.Seal;
    return result;
}

TThemeFolders& CurrentThemeFolders()
{
    static QHash<QString, TThemeFolders> known;
    const QString key = ThemesKey();
    if (const auto it = known.find(key); it != known.end())
        return *it;
    const QString folder = StripFolder();
    const QByteArray keyBytes = key.toUtf8();
    const QString name = QStringLiteral("themes-") + HexName(HashBytes(keyBytes));
    TThemeFolders result;
    if (!folder.isEmpty())
        result = ReadThemeFolders(folder, name, keyBytes);
    if (!result.Usable) {
        QList<std::pair<QByteArray, TStamp>> entries;
        result = TThemeFolders();
        if (!folder.isEmpty() && ListThemeFolders(entries, result)) {
            TWriter writer;
            writer.Raw(FoldersMagic, 8);
            writer.Text(keyBytes);
            writer.Int(entries.size());
            for (const auto& [path, stamp] : entries)
                writer.Stamped(path, stamp);
            const QByteArray file = writer.Sealed();
            result.Usable = true;
            std::memcpy(&result.Id, file.constData() + file.size() - 8, 8);
            WriteCacheFile(folder, name, file);
        }
    }
    return *known.insert(key, result);
}

void NoteThemeFolders()
{
    CurrentThemeFolders();
}

// The files a name can be drawn from in the themes' folders (the name, or when no folder has
// it, the shorter names the lookup falls back to), stat'ed.
QList<std::pair<QByteArray, TStamp>> PictureFiles(TThemeFolders& Themes, const QString& IconName)
{
    if (!Themes.Listed) {
        Themes.Listed = true;
        for (qsizetype i = 0; i < Themes.Folders.size(); ++i)
            ForEachEntry(Themes.Folders[i], [&](const char* name, bool isFolder, qsizetype length, int suffix) {
                if (!isFolder)
                    Themes.NotePicture(name, length, suffix, i);
            });
    }
    QList<std::pair<QByteArray, TStamp>> files;
    QString name = IconName;
    while (!name.isEmpty() && files.isEmpty()) {
        const QByteArray local = QFile::encodeName(name);
        const quint64 hash = HashBytes(local);
        for (const TThemeFolders::TPicture& picture : Themes.Pictures)
            if (picture.Name == hash) {
                const QByteArray path = Themes.Folders[picture.Folder] + '/' + local + PictureSuffixes[picture.Suffix];
                files.append({path, StampOf(path)});
            }
        const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
        name = dash > 0 ? name.left(dash) : QString();
    }
    return files;
}

// The palette's colours, as text that is the same in every run.
QString PaletteText(const QPalette& Palette)
{
    QByteArray colours;
    for (int group = 0; group < int(QPalette::NColorGroups); ++group)
        for (int role = 0; role < int(QPalette::NColorRoles); ++role) {
            const QBrush& brush = Palette.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role));
            const quint64 rgba = brush.color().rgba64();
            const qint64 style = brush.style();
            colours.append(reinterpret_cast<const char*>(&rgba), sizeof rgba);
            colours.append(reinterpret_cast<const char*>(&style), sizeof style);
        }
    return HexName(HashBytes(colours));
}

QString CurrentPaletteText()
{
    static qint64 cacheKey = 0;
    static QString text;
    const QPalette palette = QGuiApplication::palette();
    if (text.isEmpty() || palette.cacheKey() != cacheKey) {
        text = PaletteText(palette);
        cacheKey = palette.cacheKey();
    }
    return text;
}

// The key of a strip on disk: everything its pixels depend on.
QByteArray StripKey(const QString& IconName, int Size)
{
    return (QStringLiteral("strip 1\n") + QLatin1String(qVersion()) + QLatin1Char('\n') + IconName + QLatin1Char('\n')
            + QString::number(Size) + QLatin1Char('\n') + QString::number(qApp->devicePixelRatio()) + QLatin1Char('\n')
            + CurrentPaletteText() + QLatin1Char('\n') + QApplication::style()->name() + QLatin1Char('\n')
            + ThemesKey())
        .toUtf8();
}

// A strip kept on disk, if it is there, whole, and drawn under the themes as they are.
bool ReadStrip(const QString& Path, const QByteArray& Key, const TThemeFolders& Themes, QPixmap& Strip, int& Count)
{
    const QByteArray file = ReadCacheFile(Path);
    TReader reader(file, StripMagic);
    if (!reader.Ok || reader.Text() != Key || quint64(reader.Int()) != Themes.Id)
        return false;
    const qint64 count = reader.Int();
    const double ratio = reader.Real();
    const qint64 files = reader.Int();
    if (!reader.Ok || files < 0 || (count != 1 && count != 2) || !(ratio > 0))
        return false;
    for (qint64 i = 0; i < files; ++i) {
        QByteArray path;
        TStamp stamp;
        if (!reader.Stamped(path, stamp) || StampOf(path) != stamp)
            return false;
    }
    const qint64 width = reader.Int();
    const qint64 height = reader.Int();
    const qint64 format = reader.Int();
    const QByteArray pixels = reader.Text();
    if (!reader.Ok || !reader.AtEnd())
        return false;
    if (count == 1) {
        if (!pixels.isEmpty())
            return false;
        Strip = QPixmap();
        Count = 1;
        return true;
    }
    if (format != QImage::Format_ARGB32_Premultiplied || width <= 0 || height <= 0 || width > 4096 || height > 4096
        || pixels.size() != width * height * 4)
        return false;
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), pixels.constData() + y * width * 4, width * 4);
    Strip = QPixmap::fromImage(std::move(image));
    Strip.setDevicePixelRatio(ratio);
    Count = 2;
    return true;
}

void WriteStrip(const QString& Folder, const QString& Name, const QByteArray& Key, const TThemeFolders& Themes,
                const QList<std::pair<QByteArray, TStamp>>& Files, const QPixmap& Strip, int Count)
{
    // The pixels as drawn (premultiplied, as a pixmap holds them): read back, they are the
    // same bytes, and they need no decoding.
    QImage image;
    QByteArray pixels;
    if (Count == 2) {
        image = Strip.toImage();
        if (image.format() != QImage::Format_ARGB32_Premultiplied)
            return;
        for (int y = 0; y < image.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    }
    TWriter writer;
    writer.Raw(StripMagic, 8);
    writer.Text(Key);
    writer.Int(qint64(Themes.Id));
    writer.Int(Count);
    writer.Real(Strip.isNull() ? 1.0 : Strip.devicePixelRatio());
    writer.Int(Files.size());
    for (const auto& [path, stamp] : Files)
        writer.Stamped(path, stamp);
    writer.Int(image.width());
    writer.Int(image.height());
    writer.Int(image.isNull() ? 0 : qint64(image.format()));
    writer.Text(pixels);
    WriteCacheFile(Folder, Name, writer.Sealed());
}

// A strip from the cache folder, or drawn from the theme and kept there.
QPixmap KeptThemeGlyphs(const QString& IconName, int& Count, int Size)
{
    const QString folder = StripFolder();
    if (folder.isEmpty() || !qApp)
        return DrawThemeGlyphs(IconName, Count, Size);
    TThemeFolders& themes = CurrentThemeFolders();
    if (!themes.Usable)
        return DrawThemeGlyphs(IconName, Count, Size);
    const QByteArray key = StripKey(IconName, Size);
    const QString name = HexName(HashBytes(key)) + QStringLiteral(".strip");
    QPixmap strip;
    if (ReadStrip(folder + QLatin1Char('/') + name, key, themes, strip, Count))
        return strip;
    // Stat'ed before the drawing reads them: a file changed meanwhile is newer than its stat.
    const QList<std::pair<QByteArray, TStamp>> files = PictureFiles(themes, IconName);
    strip = DrawThemeGlyphs(IconName, Count, Size);
    WriteStrip(folder, name, key, themes, files, strip, Count);
    return strip;
}

} // namespace

QPixmap ThemeGlyphs(const QString& IconName, int& Count, int Size)
{
    // Each window's tool buttons show the same pictures: a strip is drawn once (reading and
    // drawing the theme's file) and shared by every button after, for as long as the theme,
    // the screen's scale, the style and the palette it was drawn under stay.
    struct TStrip
    {
        QPixmap Pixmap;
        int Count = 1;
    };
    static QHash<QString, TStrip> strips;
    UseFallbackTheme();
    const QString key = IconName + QLatin1Char('\n') + QString::number(Size) + QLatin1Char('\n')
        + QString::number(qApp ? qApp->devicePixelRatio() : 1.0) + QLatin1Char('\n')
        + QString::number(QGuiApplication::palette().cacheKey()) + QLatin1Char('\n')
        + (qApp ? QApplication::style()->name() : QString()) + QLatin1Char('\n') + QIcon::themeName()
        + QLatin1Char('\n') + QIcon::fallbackThemeName() + QLatin1Char('\n')
        + QIcon::themeSearchPaths().join(QLatin1Char('\n'));
    if (const auto it = strips.constFind(key); it != strips.constEnd()) {
        Count = it->Count;
        return it->Pixmap;
    }
    TStrip strip;
    strip.Pixmap = IconName.isEmpty() ? DrawThemeGlyphs(IconName, strip.Count, Size) : KeptThemeGlyphs(IconName, strip.Count, Size);
    strips.insert(key, strip);
    Count = strip.Count;
    return strip.Pixmap;
}
