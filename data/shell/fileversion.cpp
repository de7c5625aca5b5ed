/*
 * Finds the fixed version record in a file and turns it into numbers, text and comparisons.
 * ReadFixedFileInfo first tries a named section of a 64-bit ELF file and, when that yields
 * nothing, scans the file from its start in blocks. Both ways test a candidate with IsRecordAt
 * before CopyRecord takes it over. TZorvFileVersion::Load splits the record into four 16-bit parts
 * and one 64-bit number, on which GetVersionText and IsOlderThanFile rely, so it has to run before
 * them.
 */
#include "data/shell/fileversion.h"

#include "platform/core/exception.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace {

// Reads from any address, aligned or not, and gives the same value on hosts of either byte order.
uint32_t Word(const char* p) { return qFromLittleEndian<uint32_t>(p); }

bool IsRecordAt(const QByteArray& data, qsizetype at)
{
    // The size test comes first and covers the whole record, not just the two words compared here,
    // because CopyRecord then reads all of it without a check of its own.
    return at >= 0 && at + qsizetype(sizeof(TFixedFileInfo)) <= data.size() &&
           Word(data.constData() + at) == FixedFileInfoSignature &&
           Word(data.constData() + at + 4) == FixedFileInfoStrucVersion;
}

void CopyRecord(const char* p, TFixedFileInfo& Info)
{
    // Thirteen words make 52 bytes. The copy relies on TFixedFileInfo being no larger than that
    // and consisting of 32-bit fields in file order.
    uint32_t words[13];
    for (int w = 0; w < 13; ++w)
        words[w] = Word(p + 4 * w);
    std::memcpy(&Info, words, sizeof(Info));
}

// The record in the ".vesk_version" section of a 64-bit little-endian ELF file: the
// place the build put it, so a constant that merely looks like a record elsewhere in
// the file is never taken for it. False when the file is no such ELF file or has no
// such section.
bool ReadElfRecord(QFile& file, TFixedFileInfo& Info)
{
    const QByteArray header = file.read(64);
    // The literal is split because "E" is a hex digit and would otherwise become part of the \x7f
    // escape. Byte 4 is the ELF class (2 for 64-bit), byte 5 the byte order (1 for little-endian).
    if (header.size() < 64 || !header.startsWith("\x7f" "ELF") || header.at(4) != 2 || header.at(5) != 1)
        return false;
    // These fields describe the section header table: its file offset, the size and number of its
    // entries, and the index of the section that holds the section names.
    const quint64 shoff = qFromLittleEndian<quint64>(header.constData() + 0x28);
    const quint16 shentsize = qFromLittleEndian<quint16>(header.constData() + 0x3A);
    const quint16 shnum = qFromLittleEndian<quint16>(header.constData() + 0x3C);
    const quint16 shstrndx = qFromLittleEndian<quint16>(header.constData() + 0x3E);
    // Entries under 64 bytes would let the reads below run past an entry. The index test also
    // turns away a file with no sections, as no index is below 0.
    if (shentsize < 64 || shstrndx >= shnum || !file.seek(qint64(shoff)))
        return false;
    const QByteArray sections = file.read(qint64(shentsize) * shnum);
    if (sections.size() < qint64(shentsize) * shnum)
        return false;
    // Reads a 64-bit field of one section header; 0x18 is the section's file offset and 0x20 its
    // size.
    auto field64 = [&](int index, int offset) {
        return qFromLittleEndian<quint64>(sections.constData() + index * shentsize + offset);
    };
    if (!file.seek(qint64(field64(shstrndx, 0x18))))
        return false;
    const QByteArray names = file.read(qint64(field64(shstrndx, 0x20)));
    for (int i = 0; i < shnum; ++i) {
        const quint32 nameAt = qFromLittleEndian<quint32>(sections.constData() + i * shentsize);
        // The name offset is checked against the table first. QByteArray keeps a zero after its
        // last byte, so the comparison stops even when the table lacks a final one.
        if (nameAt >= quint32(names.size()) || qstrcmp(names.constData() + nameAt, ".vesk_version") != 0)
            continue;
        if (!file.seek(qint64(field64(i, 0x18))))
            return false;
        const QByteArray data = file.read(qint64(sizeof(TFixedFileInfo)));
        // The first section of this name decides; without a valid record in it, later sections are
        // not tried.
        if (!IsRecordAt(data, 0))
            return false;
        CopyRecord(data.constData(), Info);
        return true;
    }
    return false;
}

} // namespace

void ReadFixedFileInfo(const QString& FileName, TFixedFileInfo& Info, QString& Flags)
{
    QFile file(FileName);
    if (!file.exists())
        throw Exception(QStringLiteral("Cannot Find: ") + FileName + QStringLiteral("\nNo Data Available"));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Error retrieving version info"));
    bool found = false;
    if (ReadElfRecord(file, Info)) {
        // The section search has moved the file position, so the scan needs the seek back to the
        // start.
        found = true;
    } else if (!file.seek(0)) {
        throw Exception(QStringLiteral("Error retrieving version info"));
    }
    // Other files: the first record on a 4-byte boundary. Read in blocks with an overlap
    // of one record, so a record across a block edge is seen.
    constexpr qint64 block = 1 << 20;
    QByteArray carry;
    qint64 base = 0; // file offset of carry's first byte
    while (!found) {
        const QByteArray chunk = file.read(block);
        if (chunk.isEmpty())
            break;
        const QByteArray data = carry + chunk;
        const char* p = data.constData();
        // The carried bytes need not begin on a 4-byte boundary of the file. With a 52-byte
        // record, base is 1048525 after the first full block; 1048525 % 4 is 1, so start is 3 and
        // the scan resumes at offset 1048528.
        qsizetype start = (4 - base % 4) % 4;
        for (qsizetype i = start; i + qsizetype(sizeof(TFixedFileInfo)) <= data.size(); i += 4) {
            if (!IsRecordAt(data, i))
                continue;
            CopyRecord(p + i, Info);
            found = true;
            break;
        }
        // One byte less than a record is kept: enough to complete a record cut by the block edge,
        // too little to hold a whole one that was already tested.
        const qsizetype keep = qMin<qsizetype>(data.size(), qsizetype(sizeof(TFixedFileInfo)) - 1);
        base += data.size() - keep;
        carry = data.right(keep);
    }
    // An empty read ends the loop both at the end of the file and on a failure; this tells the two
    // apart before the record is reported as missing.
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Error retrieving version info"));
    if (!found)
        throw Exception(QStringLiteral("Cannot Find: ") + FileName + QStringLiteral("\nNo Data Available"));
    // The position in the array is the bit number: flags 0x21 (bits 0 and 5) give "Debug build,
    // Special build".
    static const char* const names[6] = {"Debug build", "Pre-release build", "Patched build",
                                         "Private build", "InfoInferred", "Special build"};
    QString text;
    for (int bit = 0; bit < 6; ++bit) {
        if (Info.dwFileFlags & (1u << bit))
            text += QStringLiteral(", ") + QLatin1String(names[bit]);
    }
    // Drops the leading comma and blank; with no flag set the text stays empty.
    Flags = text.mid(2);
}

QString FormatFileVersion(const TFixedFileInfo& Info)
{
    QString text = QStringLiteral("%1.%2.%3")
                       .arg(Info.dwFileVersionMS >> 16)
                       .arg(Info.dwFileVersionMS & 0xFFFF)
                       .arg(Info.dwFileVersionLS >> 16);
    if ((Info.dwFileVersionLS & 0xFFFF) != 0)
        text += QStringLiteral(".%1").arg(Info.dwFileVersionLS & 0xFFFF);
    return text;
}

int CompareFileVersion(uint32_t MS, uint32_t LS, const TFixedFileInfo& Info)
{
    // The sign tells how the given version stands to the record: 1 when the given one is newer, -1
    // when it is older. LS counts only when the MS words are equal.
    if (Info.dwFileVersionMS != MS)
        return Info.dwFileVersionMS < MS ? 1 : -1;
    if (Info.dwFileVersionLS != LS)
        return Info.dwFileVersionLS < LS ? 1 : -1;
    return 0;
}

void TZorvFileVersion::Load()
{
    try {
        QString flags;
        ReadFixedFileInfo(FileName, FixedInfo, flags);
    } catch (const Exception&) {
        // Everything is reset before the error goes on, so numbers of a file loaded earlier do not
        // remain.
        FixedInfo = TFixedFileInfo();
        Major = Minor = Release = Build = 0;
        Version = 0;
        throw;
    }
    Major = int(FixedInfo.dwFileVersionMS >> 16);
    Minor = int(FixedInfo.dwFileVersionMS & 0xFFFF);
    Release = int(FixedInfo.dwFileVersionLS >> 16);
    Build = int(FixedInfo.dwFileVersionLS & 0xFFFF);
    Version = uint64_t(FixedInfo.dwFileVersionMS) << 32 | FixedInfo.dwFileVersionLS;
}

QString TZorvFileVersion::GetVersionText() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Release);
    if (Build != 0)
        text += QStringLiteral(".%1").arg(Build);
    return text;
}

bool TZorvFileVersion::IsOlderThanFile(const QString& OtherFile) const
{
    TZorvFileVersion other;
    other.FileName = OtherFile;
    // An error from reading the other file passes to the caller. Equal versions give false.
    other.Load();
    return other.Version > Version;
}

TZorvFileVersion& ZorvFileVersion()
{
    // Built on the first call and shared by all callers, so a Load through one of them changes
    // what the others see.
    static TZorvFileVersion instance;
    return instance;
}
