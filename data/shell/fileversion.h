// Version numbers of program files. Our programs and libraries carry a fixed version
// record (the 52-byte layout of the classic fixed-file-information block: signature
// 0xFEEF04BD, structure version 0x00010000, file version, product version, flags, ...)
// in a section of their own, put there with VESK_FILE_VERSION_RECORD; reading a file's
// version looks for that record in the file.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

// The fixed version information of a file, little-endian on disk, 13 32-bit words.
struct TFixedFileInfo
{
    uint32_t dwSignature = 0;        // 0xFEEF04BD
    uint32_t dwStrucVersion = 0;     // 0x00010000
    uint32_t dwFileVersionMS = 0;    // major << 16 | minor
    uint32_t dwFileVersionLS = 0;    // release << 16 | build
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0;
    uint32_t dwFileFlags = 0;        // 1 debug, 2 pre-release, 4 patched, 8 private, 16 inferred, 32 special
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;
};
static_assert(sizeof(TFixedFileInfo) == 52, "fixed version record is 52 bytes");

constexpr uint32_t FixedFileInfoSignature = 0xFEEF04BDu;
constexpr uint32_t FixedFileInfoStrucVersion = 0x00010000u;

// A record for the version major.minor.release.build (file and product version alike).
constexpr TFixedFileInfo MakeFixedFileInfo(uint16_t major, uint16_t minor, uint16_t release,
                                           uint16_t build, uint32_t flags = 0)
{
    TFixedFileInfo info;
    info.dwSignature = FixedFileInfoSignature;
    info.dwStrucVersion = FixedFileInfoStrucVersion;
    info.dwFileVersionMS = uint32_t(major) << 16 | minor;
    info.dwFileVersionLS = uint32_t(release) << 16 | build;
    info.dwProductVersionMS = info.dwFileVersionMS;
    info.dwProductVersionLS = info.dwFileVersionLS;
    info.dwFileFlagsMask = 0x3F;
    info.dwFileFlags = flags;
    info.dwFileOS = 0x40004;
    info.dwFileType = 1;
    return info;
}

// Puts a version record into the program or library being built (once per binary).
#define VESK_FILE_VERSION_RECORD(major, minor, release, build)                                   \
    extern "C" [[gnu::used, gnu::section(".vesk_version")]] const TFixedFileInfo               \
        VeskFileVersionRecord = MakeFixedFileInfo(major, minor, release, build)

// Reads the version record of the file: in an ELF program or library the one in its
// ".vesk_version" section; in any other file the first record on a 4-byte boundary
// (signature and structure version must match). Flags receives the text of the file flags 1..32
// ("Debug build", "Pre-release build", "Patched build", "Private build", "InfoInferred",
// "Special build"), joined by ", ".
// A file that cannot be read raises Exception "Error retrieving version info"; a file
// without a record raises "Cannot Find: " + the file name + line break + "No Data
// Available".
void ReadFixedFileInfo(const QString& FileName, TFixedFileInfo& Info, QString& Flags);
// "major.minor.release", followed by "." and the build when the build is not 0.
QString FormatFileVersion(const TFixedFileInfo& Info);
// 1 when the file's version is lower than MS:LS, -1 when higher, 0 when equal.
int CompareFileVersion(uint32_t MS, uint32_t LS, const TFixedFileInfo& Info);

class TZorvFileVersion : public QObject
{
public:
    explicit TZorvFileVersion(QObject* Owner = nullptr) : QObject(Owner) {}

    QString FileName;
    TFixedFileInfo FixedInfo;
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
    // Major and minor in the high 32 bits, release and build in the low ones.
    uint64_t Version = 0;

    // Reads FileName's version; on failure clears the numbers and raises the error.
    void Load();
    QString GetVersionText() const;
    // Loads the other file's version (its errors propagate) and tells whether it is
    // higher than this one.
    bool IsOlderThanFile(const QString& OtherFile) const;
};

// The program-wide instance (for the running program's own version).
TZorvFileVersion& ZorvFileVersion();
