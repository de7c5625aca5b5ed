#include "data/inimemo.h"
#include "data/replacefile.h"

#include "data/generalroutines.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace {

const QString MemoFieldNotAssigned = QStringLiteral("Memo field is not assigned.");
const QString MemoLineBreak = QStringLiteral("\r\n");

QString AsciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

bool SameKey(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= 'a' && x <= 'z')
            x = char16_t(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char16_t(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Empty lines and lines starting with a space are never key lines.
bool IsIgnoredLine(const QString& line)
{
    return line.isEmpty() || line.at(0) == QLatin1Char(' ');
}

bool IsBlankLine(const QString& line)
{
    for (QChar c : line) {
        if (c.unicode() > ' ')
            return false;
    }
    return true;
}

// A value enclosed in single quotes loses them; a lone "'" reads as empty.
QString Unquote(const QString& value)
{
    if (value.isEmpty() || value.front() != QLatin1Char('\'') || value.back() != QLatin1Char('\''))
        return value;
    if (value.size() == 1)
        return QString();
    return value.mid(1, value.size() - 2);
}

// The stored form of a value: one that is itself enclosed in single quotes (or is a lone
// "'") gets one more pair, which Unquote takes off again, so every value reads back as
// it was written.
QString QuoteForStore(const QString& value)
{
    if (!value.isEmpty() && value.front() == QLatin1Char('\'') && value.back() == QLatin1Char('\''))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    return value;
}

// Names the line format cannot hold: a section name with "]" (the header would end
// early), a key with "=" (the line splits there) or starting with "[" (a header line) or
// a blank (an ignored line). Such a name would be written but never found again.
void CheckSectionName(const QString& section)
{
    if (section.contains(QLatin1Char(']')))
        throw Exception(QStringLiteral("The section name \"%1\" cannot be stored in INI text: it holds \"]\".")
                            .arg(section));
}

void CheckKeyName(const QString& key)
{
    if (key.contains(QLatin1Char('=')))
        throw Exception(QStringLiteral("The key \"%1\" cannot be stored in INI text: it holds \"=\".").arg(key));
    if (key.startsWith(QLatin1Char('[')) || key.startsWith(QLatin1Char(' ')))
        throw Exception(QStringLiteral("The key \"%1\" cannot be stored in INI text: it starts with \"%2\".")
                            .arg(key, key.left(1)));
}

// A written name or value must stay on its own line: a line break inside it would start
// new key or header lines and corrupt the sections after it.
QString SingleLine(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

// Splits at CR LF, CR or LF; a final line break does not add an empty line.
QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Leading blank lines and every blank line after another blank line go; the last line
// always stays.
void SqueezeBlank(QStringList& lines)
{
    for (qsizetype i = lines.size() - 2; i >= 0; --i) {
        if (!IsBlankLine(lines.at(i)))
            continue;
        if (i == 0 || IsBlankLine(lines.at(i - 1)))
            lines.removeAt(i);
    }
}

struct SectionEntry
{
    QString name;
    int line;
};

void BuildSectionIndex(const QStringList& lines, QList<SectionEntry>& index)
{
    index.clear();
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        if (close < 0)
            continue;
        index.append({AsciiUpper(line.mid(1, close - 1)), i});
    }
}

int FindHeader(const QList<SectionEntry>& index, const QString& section)
{
    const QString name = AsciiUpper(section);
    for (const SectionEntry& e : index) {
        if (e.name == name)
            return e.line;
    }
    return -1;
}

struct KeySearch
{
    int header = -1;  // the section's header line, -1 when the section is missing
    int keyLine = -1; // the key's line, -1 when missing
    int stop = -1;    // the next line starting with "[", or the line count
    QString value;
};

KeySearch SearchKey(const QStringList& lines, const QList<SectionEntry>& index,
                    const QString& section, const QString& key)
{
    KeySearch r;
    r.header = FindHeader(index, section);
    if (r.header < 0)
        return r;
    int i = r.header + 1;
    for (; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1Char('[')))
            break;
        if (IsIgnoredLine(line) || r.keyLine >= 0)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !SameKey(line.left(eq), key))
            continue;
        r.keyLine = i;
        r.value = line.mid(eq + 1);
    }
    r.stop = i;
    return r;
}

// Lines of the section below its header, up to the next line starting with "[".
QStringList SectionBody(const QStringList& lines, const QList<SectionEntry>& index,
                        const QString& section)
{
    QStringList body;
    const int header = FindHeader(index, section);
    if (header < 0)
        return body;
    for (int i = header + 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1Char('[')))
            break;
        if (!IsIgnoredLine(line))
            body.append(line);
    }
    return body;
}

// Replaces the key's line, or inserts it as the section's last key line (above the empty
// line that separates it from the next section, never above the line below its own
// header), or appends a new section.
void EditWriteValue(QStringList& lines, QList<SectionEntry>& index, const QString& section,
                    const QString& key, const QString& value)
{
    const QString keyLine = key + QLatin1Char('=') + QuoteForStore(value);
    const KeySearch found = SearchKey(lines, index, section, key);
    if (found.keyLine >= 0) {
        lines[found.keyLine] = keyLine;
        return; // line numbers are unchanged
    }
    if (found.header >= 0) {
        int at = found.stop;
        if (at < lines.size())
            at = std::max(at - 1, found.header + 1);
        lines.insert(at, keyLine);
    } else {
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(keyLine);
    }
    BuildSectionIndex(lines, index);
}

// Removes every section of that name (a text may hold the same header twice), each from
// its header up to the next line starting with "[".
void EditEraseSection(QStringList& lines, QList<SectionEntry>& index, const QString& section)
{
    if (FindHeader(index, section) < 0)
        return;
    const QString name = AsciiUpper(section);
    QStringList kept;
    kept.reserve(lines.size());
    bool dropping = false;
    for (const QString& line : std::as_const(lines)) {
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            dropping = close >= 0 && AsciiUpper(line.mid(1, close - 1)) == name;
        }
        if (!dropping)
            kept.append(line);
    }
    lines = std::move(kept);
    BuildSectionIndex(lines, index);
}

QStringList TextToWrittenLines(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= ' ')
        --end;
    return SplitTextLines(text.left(end));
}

void EditWriteLines(QStringList& lines, QList<SectionEntry>& index, const QString& section,
                    const QStringList& items)
{
    EditEraseSection(lines, index, section);
    if (items.isEmpty())
        return;
    // The section is new and goes to the end, so it is built in one pass: a long list
    // costs its length, not its length squared.
    if (!lines.isEmpty())
        lines.append(QString());
    lines.reserve(lines.size() + items.size() + 2);
    lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
    lines.append(QStringLiteral("Lines=") + QString::number(items.size()));
    for (int i = 0; i < items.size(); ++i)
        lines.append(QString::number(i) + QLatin1Char('=') + QuoteForStore(SingleLine(items.at(i))));
    BuildSectionIndex(lines, index);
}

// Exclusive lock across processes on "<file>.lck", held while a writer reads, edits and
// replaces the INI file. The OS drops the lock when its holder dies, so a crashed program
// leaves no lock behind. The lock file itself stays: removing it would let two writers
// hold locks on two different files.
class IniFileLock
{
public:
    explicit IniFileLock(const QString& fileName)
    {
        const QByteArray path = QFile::encodeName(fileName + QStringLiteral(".lck"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return;
        int rc;
        do {
            rc = ::flock(m_fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~IniFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing the descriptor releases the lock
    }
    bool Locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Characters 0x80..0x9F of Windows-1252; the five bytes it leaves undefined map to the
// control characters of the same number, so every byte decodes and encodes back to itself.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString DecodeCp1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// False when a character has no Windows-1252 byte.
bool EncodeCp1252(const QString& text, QByteArray& bytes)
{
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes[i] = char(c);
            continue;
        }
        const char16_t* hit = std::find(std::begin(Cp1252High), std::end(Cp1252High), c);
        if (hit == std::end(Cp1252High))
            return false;
        bytes[i] = char(0x80 + (hit - std::begin(Cp1252High)));
    }
    return true;
}

// The encoding of an INI file: UTF-8, or Windows-1252 for the files of older desktops
// (any file that is not valid UTF-8). A file is written back in the encoding it was read
// in, so a write never changes the bytes of text it did not touch.
enum class IniEncoding { Utf8, Cp1252 };

// Reads the whole file; false when it cannot be opened. Eol receives the line break the
// file uses (CR LF when it has none yet), Encoding the file's encoding.
bool ReadIniFile(const QString& fileName, QStringList& lines, QString* eol, IniEncoding* encoding = nullptr,
                 bool* endsMidLine = nullptr)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (endsMidLine) {
        // A last line without its line break is whole when it is one of the lines the
        // format has: a section header closed by "]", or a key with its "=".
        const qsizetype lastBreak = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        const QByteArray last = bytes.mid(lastBreak + 1);
        const bool wholeLast = last.isEmpty() || last.startsWith(' ')
                               || (last.startsWith('[') ? last.contains(']') : last.indexOf('=') > 0);
        *endsMidLine = !wholeLast || bytes.contains('\0');
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded once to learn whether the bytes are UTF-8; the text itself is read as always.
    [[maybe_unused]] const QString checked = utf8(bytes);
    QString text = QString::fromUtf8(bytes);
    IniEncoding found = IniEncoding::Utf8;
    if (utf8.hasError()) {
        text = DecodeCp1252(bytes);
        found = IniEncoding::Cp1252;
    }
    if (encoding)
        *encoding = found;
    lines = SplitTextLines(text);
    if (eol) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'));
        *eol = (lf < 0 || (lf > 0 && text.at(lf - 1) == QLatin1Char('\r')))
                   ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    return true;
}

} // namespace

// What identifies one state of a file on disk: every write of this system puts a new file
// in place (a new inode), and any other write moves the change time.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The file's stamp, when it can tell this state of the file from any later one. File times
// move in clock ticks (of up to 10 ms where the file system keeps fractions of a second,
// of up to two seconds where it keeps none), so a file changed within the last tick could
// change again without its times moving: such a file has no stamp yet and is read every
// time.
static bool StampOf(const QString& fileName, FileStamp& stamp)
{
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const qint64 lastChange = std::max(ns(st.st_mtim), ns(st.st_ctim));
    const bool fractions = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
    const qint64 tick = fractions ? 20000000 : 2000000000LL;
    if (ns(now) - lastChange < 2 * tick)
        return false;
    stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

struct TIniMemo::Private
{
    QList<SectionEntry> sections;
    // The file as Lines were last read from it; only while Lines hold exactly its text.
    FileStamp loaded;
    bool haveLoaded = false;
    // The file read last was cut in the middle of its last line.
    bool endsMidLine = false;
    // The keys of the long sections read by key: the hash of the key's upper-case form
    // to its lines, made once per state of the text, so reading many keys of a section
    // of many lines does not search the section once per key. An entry is of the text
    // that had lineCount lines and the section's header at header; the text changes
    // the count whenever it adds or removes a line, and a key's line is only ever
    // replaced by a line of the same key.
    struct KeyIndex
    {
        int header = -1;
        qsizetype lineCount = -1;
        bool shortSection = false;
        QMultiHash<size_t, int> lines;
    };
    QHash<QString, KeyIndex> keyIndexes;
    // The line of the key in the section, -1 when missing; Value its raw text.
    int FindKey(const QStringList& Lines, const QString& Section, const QString& Key, QString& Value);
};

int TIniMemo::Private::FindKey(const QStringList& Lines, const QString& Section, const QString& Key, QString& Value)
{
    // A section of fewer lines is searched as it is.
    constexpr int ShortSection = 64;
    const int header = FindHeader(sections, Section);
    if (header < 0)
        return -1;
    KeyIndex& index = keyIndexes[AsciiUpper(Section)];
    if (index.header != header || index.lineCount != Lines.size()) {
        index.header = header;
        index.lineCount = Lines.size();
        index.lines.clear();
        int stop = header + 1;
        while (stop < Lines.size() && !Lines.at(stop).startsWith(QLatin1Char('[')))
            ++stop;
        index.shortSection = stop - header - 1 < ShortSection;
        if (!index.shortSection) {
            index.lines.reserve(stop - header - 1);
            for (int i = header + 1; i < stop; ++i) {
                const QString& line = Lines.at(i);
                if (IsIgnoredLine(line))
                    continue;
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq >= 0)
                    index.lines.insert(qHash(AsciiUpper(line.left(eq))), i);
            }
        }
    }
    if (index.shortSection) {
        const KeySearch found = SearchKey(Lines, sections, Section, Key);
        Value = found.value;
        return found.keyLine;
    }
    // The first line of the key wins.
    int first = -1;
    const auto range = index.lines.equal_range(qHash(AsciiUpper(Key)));
    for (auto it = range.first; it != range.second; ++it) {
        const int i = it.value();
        if (first >= 0 && i > first)
            continue;
        const QString& line = Lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && SameKey(line.left(eq), Key))
            first = i;
    }
    if (first >= 0) {
        const QString& line = Lines.at(first);
        Value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    }
    return first;
}

TIniMemo::TIniMemo(const QString& FileName)
    : m_fileName(FileName), d(new Private)
{
}

TIniMemo::~TIniMemo() = default;

void TIniMemo::RebuildSectionIndex()
{
    d->keyIndexes.clear();
    BuildSectionIndex(Lines, d->sections);
}

void TIniMemo::EnsureLoaded()
{
    if (!m_stale)
        return;
    if (IsFileBackEnd()) {
        if (!ReloadFile()) {
            m_stale = false;
            return;
        }
    } else if (!TextOnly)
        Load();
    RebuildSectionIndex();
    m_stale = false;
}

bool TIniMemo::ReloadFile()
{
    // Stamped before the read: a write between the two makes the next check read again.
    FileStamp now;
    const bool stamped = StampOf(m_fileName, now);
    if (stamped && d->haveLoaded && now == d->loaded)
        return false;
    d->haveLoaded = false;
    QStringList lines;
    bool endsMidLine = false;
    if (!ReadIniFile(m_fileName, lines, nullptr, nullptr, &endsMidLine)) {
        QFile probe(m_fileName);
        probe.open(QIODevice::ReadOnly);
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(m_fileName), probe.errorString()));
    }
    Lines = lines;
    d->keyIndexes.clear();
    d->endsMidLine = endsMidLine;
    d->loaded = now;
    d->haveLoaded = stamped;
    WriteTrace(QStringLiteral("IniMemo"), QStringLiteral("Lines Loaded: ") + QString::number(Lines.size()));
    return true;
}

void TIniMemo::Load()
{
    if (IsFileBackEnd())
        return;
    if (!MemoField)
        throw Exception(MemoFieldNotAssigned);
    TDataSet* dataSet = MemoField->DataSet();
    // A row that another user changed is fetched again before its text is read.
    if (dataSet && dataSet->State() == dsBrowse && dynamic_cast<TTable*>(dataSet))
        dataSet->Refresh();
    Lines = SplitTextLines(MemoField->AsString());
    SqueezeBlank(Lines);
    RebuildSectionIndex();
    m_stale = false;
}

void TIniMemo::Save()
{
    if (IsFileBackEnd())
        return;
    if (!MemoField)
        throw Exception(MemoFieldNotAssigned);
    TDataSet* dataSet = MemoField->DataSet();
    if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert)) {
        // Storing into a row that is not being edited would silently lose the text.
        throw Exception(QStringLiteral("Cannot save the text of field %1: the record is not being edited.")
                            .arg(MemoField->FieldName()));
    }
    SqueezeBlank(Lines);
    RebuildSectionIndex();
    QString text;
    for (const QString& line : Lines)
        text += line + MemoLineBreak;
    MemoField->SetAsString(text);
}

void TIniMemo::Refresh()
{
    if (IsFileBackEnd() && !m_gathering)
        m_stale = true;
}

void TIniMemo::BeginGather(bool FromEmpty)
{
    if (!IsFileBackEnd() || m_gathering)
        return;
    if (FromEmpty) {
        Lines.clear();
        RebuildSectionIndex();
        m_stale = false;
    } else {
        m_stale = true;
        if (QFileInfo::exists(m_fileName))
            EnsureLoaded();
        else {
            Lines.clear();
            RebuildSectionIndex();
            m_stale = false;
        }
    }
    m_gathering = true;
    // The gathered writes change Lines, so they no longer hold the file's text.
    d->haveLoaded = false;
}

void TIniMemo::CommitGathered()
{
    if (!m_gathering)
        return;
    m_gathering = false;
    m_stale = true;
    QString text;
    for (const QString& line : Lines)
        text += line + QStringLiteral("\r\n");
    // The whole text replaces the file, so no other writer's keys are read back in: no
    // lock is needed, and the rename alone keeps readers from seeing half a file.
    ReplaceFileContents(m_fileName, text.toUtf8());
}

void ReplaceFileContents(const QString& FileName, const QByteArray& Bytes)
{
    const QString failed = QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(FileName));
    // A temporary file in the target's folder, renamed over the target only when every
    // byte is on disk.
    QSaveFile file(FileName);
    file.setDirectWriteFallback(false);
    // The buffered rest is written by flush(): commit() alone does not see it fail.
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw Exception(failed);
    }
    if (!file.commit())
        throw Exception(failed);
}

void TIniMemo::DiscardGathered()
{
    if (!m_gathering)
        return;
    m_gathering = false;
    m_stale = true;
}

int TIniMemo::FindSection(const QString& Section)
{
    EnsureLoaded();
    return FindHeader(d->sections, Section);
}

QString TIniMemo::ReadString(const QString& Section, const QString& Key, const QString& Default)
{
    EnsureLoaded();
    QString value;
    if (d->FindKey(Lines, Section, Key, value) < 0)
        return Default;
    return Unquote(value);
}

int TIniMemo::ReadInteger(const QString& Section, const QString& Key, int Default)
{
    EnsureLoaded();
    QString value;
    if (d->FindKey(Lines, Section, Key, value) < 0)
        return Default;
    return StrToIntDef(Unquote(value), Default);
}

bool TIniMemo::ReadBool(const QString& Section, const QString& Key, bool Default)
{
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TIniMemo::ReadDateTimeText(const QString& Section, const QString& Key, QString& Text, const QString& Default)
{
    Text = ReformatDateText(ReadString(Section, Key, Default), true, FormatSettings.ShortDateFormat,
                            FormatSettings.LongTimeFormat);
}

TDateTime TIniMemo::ReadDateTime(const QString& Section, const QString& Key, TDateTime Default)
{
    const QString defaultText = Default == 0 ? QString() : DateTimeToStr(Default);
    return TextToDateOrNumber(ReadString(Section, Key, defaultText), true);
}

QString TIniMemo::ReadNumberText(const QString& Section, const QString& Key, const QString& Default)
{
    return NormalizeDecimalSeparator(ReadString(Section, Key, Default));
}

void TIniMemo::ReadSection(const QString& Section, QStringList& List)
{
    List.clear();
    EnsureLoaded();
    for (const QString& line : SectionBody(Lines, d->sections, Section)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        List.append(eq < 0 ? line : Unquote(line.left(eq)));
    }
}

void TIniMemo::ReadSectionLines(const QString& Section, QStringList& List)
{
    List.clear();
    EnsureLoaded();
    List = SectionBody(Lines, d->sections, Section);
}

void TIniMemo::ReadLines(const QString& Section, QStringList& List)
{
    List.clear();
    // The count is only text: no more entries are read than the section holds lines,
    // and the numbered keys are gathered in one pass over the section.
    const int n = std::min(ReadInteger(Section, QStringLiteral("Lines"), 0), SectionKeyCount(Section));
    if (n <= 0)
        return;
    QStringList values(n);
    QList<bool> seen(n, false);
    for (const QString& line : SectionBody(Lines, d->sections, Section)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        bool ok = false;
        const int i = line.left(eq).toInt(&ok);
        // The first line of a key wins; only the plain decimal form names an entry.
        if (!ok || i < 0 || i >= n || seen.at(i) || line.left(eq) != QString::number(i))
            continue;
        seen[i] = true;
        values[i] = Unquote(line.mid(eq + 1));
    }
    List = std::move(values);
}

int TIniMemo::SectionKeyCount(const QString& Section)
{
    EnsureLoaded();
    return int(SectionBody(Lines, d->sections, Section).size());
}

bool TIniMemo::EndsMidLine()
{
    if (!IsFileBackEnd() || m_gathering)
        return false;
    EnsureLoaded();
    return d->endsMidLine;
}

int TIniMemo::SectionCount()
{
    EnsureLoaded();
    return int(d->sections.size());
}

QString TIniMemo::KeyOf(const QString& Key)
{
    return AsciiUpper(Key);
}

void TIniMemo::ReadSectionValues(const QString& Section, QHash<QString, QString>& Values)
{
    Values.clear();
    EnsureLoaded();
    for (const QString& line : SectionBody(Lines, d->sections, Section)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = AsciiUpper(line.left(eq));
        if (!Values.contains(key))
            Values.insert(key, Unquote(line.mid(eq + 1)));
    }
}

QString TIniMemo::BoolText(bool Value) const
{
    if (!Value)
        return QStringLiteral("0");
    return IsFileBackEnd() ? QStringLiteral("1") : QStringLiteral("-1");
}


// One write of the file back end: under the lock, the file as it is now on disk (not
// this object's cached copy, which may be older than another program's write) is edited
// and replaced in one rename, so concurrent writers never lose each other's keys.
static void ModifyIniFile(const QString& fileName,
                          const std::function<void(QStringList&, QList<SectionEntry>&)>& edit)
{
    const QString failed = QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(fileName));
    IniFileLock lock(fileName);
    if (!lock.Locked())
        throw Exception(failed);
    QStringList lines;
    QString eol = QStringLiteral("\r\n");
    IniEncoding encoding = IniEncoding::Utf8;
    if (QFileInfo::exists(fileName) && !ReadIniFile(fileName, lines, &eol, &encoding))
        throw Exception(failed);
    QList<SectionEntry> index;
    BuildSectionIndex(lines, index);
    edit(lines, index);
    QString text;
    for (const QString& line : lines)
        text += line + eol;
    QByteArray bytes;
    if (encoding == IniEncoding::Utf8) {
        bytes = text.toUtf8();
    } else if (!EncodeCp1252(text, bytes)) {
        throw Exception(QStringLiteral("Unable to write to %1: the file holds Windows-1252 text, "
                                       "which cannot store the characters written.")
                            .arg(QDir::toNativeSeparators(fileName)));
    }
    ReplaceFileContents(fileName, bytes);
}

void TIniMemo::WriteValue(const QString& Section, const QString& Key, const QString& Value)
{
    const QString section = SingleLine(Section);
    const QString key = SingleLine(Key);
    const QString value = SingleLine(Value);
    CheckSectionName(section);
    CheckKeyName(key);
    if (WritesToFile()) {
        m_stale = true;
        ModifyIniFile(m_fileName, [&](QStringList& lines, QList<SectionEntry>& index) {
            EditWriteValue(lines, index, section, key, value);
        });
        return;
    }
    EnsureLoaded();
    EditWriteValue(Lines, d->sections, section, key, value);
}

void TIniMemo::WriteString(const QString& Section, const QString& Key, const QString& Value)
{
    WriteValue(Section, Key, Value);
}

void TIniMemo::WriteInteger(const QString& Section, const QString& Key, int Value)
{
    WriteValue(Section, Key, QString::number(Value));
}

void TIniMemo::WriteBool(const QString& Section, const QString& Key, bool Value)
{
    if (IsFileBackEnd())
        WriteValue(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
    else
        WriteValue(Section, Key, Value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void TIniMemo::WriteFloat(const QString& Section, const QString& Key, double Value)
{
    WriteValue(Section, Key, FloatToStr(Value).replace(QLatin1Char(','), QLatin1Char('.')));
}

void TIniMemo::WriteNumberText(const QString& Section, const QString& Key, const QString& Text)
{
    QString text = Text;
    WriteValue(Section, Key, text.replace(QLatin1Char(','), QLatin1Char('.')));
}

void TIniMemo::WriteLines(const QString& Section, const QString& Text)
{
    const QString section = SingleLine(Section);
    CheckSectionName(section);
    const QStringList items = TextToWrittenLines(Text);
    if (WritesToFile()) {
        m_stale = true;
        ModifyIniFile(m_fileName, [&](QStringList& lines, QList<SectionEntry>& index) {
            EditWriteLines(lines, index, section, items);
        });
        return;
    }
    EnsureLoaded();
    EditWriteLines(Lines, d->sections, section, items);
}

void TIniMemo::EraseSection(const QString& Section)
{
    if (WritesToFile()) {
        m_stale = true;
        ModifyIniFile(m_fileName, [&](QStringList& lines, QList<SectionEntry>& index) {
            EditEraseSection(lines, index, Section);
        });
        return;
    }
    EnsureLoaded();
    EditEraseSection(Lines, d->sections, Section);
}

void TIniMemo::WriteSectionValues(const QString& Section, const QList<std::pair<QString, QString>>& Values)
{
    const QString section = SingleLine(Section);
    CheckSectionName(section);
    QStringList body;
    body.reserve(Values.size());
    for (const auto& [key, value] : Values) {
        const QString name = SingleLine(key);
        CheckKeyName(name);
        body.append(name + QLatin1Char('=') + QuoteForStore(SingleLine(value)));
    }
    auto edit = [&](QStringList& lines, QList<SectionEntry>& index) {
        EditEraseSection(lines, index, section);
        if (body.isEmpty())
            return;
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(body);
        BuildSectionIndex(lines, index);
    };
    if (WritesToFile()) {
        m_stale = true;
        ModifyIniFile(m_fileName, edit);
        return;
    }
    EnsureLoaded();
    edit(Lines, d->sections);
}
