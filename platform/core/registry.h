// The per-desktop settings store in place of the user's registry: one INI file per
// registry key under the user's configuration folder. The key "Software\Zorvane\Vesk"
// lives in <config>/Zorvane/Vesk.ini ($XDG_CONFIG_HOME or ~/.config); its subkeys are the
// INI sections and every value is kept as a string. Names are compared without case, as
// registry names are. Every read sees writes made by other processes since the last one.
// A process reads each file once, into one store that every object on the key shares: the
// names are found through an index of the file's sections and of the keys of each section
// read, kept up to date by the process's own writes; the file is read and listed again only
// when another program changed it. Writes go to the store at once, so every object of the
// process sees them, and to the file once per change of the session: the writes of one
// step are written together when the step ends (the next turn of the event loop, the end of
// the object that wrote, Flush, or the end of the process).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

// The program's registry key.
inline const QString VeskRegistryKey = QStringLiteral("Software\\Zorvane\\Vesk");

class TRegIniFile
{
public:
    // Opens (creating on first write) the store of the registry key, e.g.
    // "Software\Zorvane\Vesk". Either separator may be used in the key.
    explicit TRegIniFile(const QString& key = VeskRegistryKey);
    ~TRegIniFile();
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;

    // The file that holds the key's values.
    QString FileName() const;

    // The value, or defaultValue when it does not exist.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // The value read as an integer; defaultValue when missing or not an integer.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    // True when the value reads as a non-zero integer; defaultValue when missing.
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Written as decimal text.
    void WriteInteger(const QString& section, const QString& ident, int value);
    // Written as "1" or "0".
    void WriteBool(const QString& section, const QString& ident, bool value);

    // The value names of a section (empty when it does not exist).
    QStringList ReadSection(const QString& section) const;
    // The names of all sections.
    QStringList ReadSections() const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    // Removes a section with all its values / one value; missing ones are skipped.
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    // Writes the values held for the file now (nothing when there are none).
    void Flush();

    struct Store;

private:
    QString ActualSection(const QString& section) const;
    QString ActualKey(const QString& section, const QString& ident) const;
    // Brings the store up to the file as it is now: the file is read and listed again only
    // when another program changed it since this process last read or wrote it.
    Store& Current() const;
    // After a change: the file is to be written when the step ends.
    void Changed();

    std::shared_ptr<Store> m_store;
    bool m_wrote = false;
};

// The file that holds a registry key's values.
QString RegistryFileName(const QString& key);
