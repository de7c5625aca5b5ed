// The program's string cipher (for secrets kept in shared settings, such as the SQL
// password in the system INI, and for the lookup access levels) and the password digest
// kept in the People table.
#pragma once

#include <QString>

class TField;

// The text (as UTF-8 bytes) enciphered with the program's key, written as two upper-case
// hexadecimal digits per byte: the result is twice as long as the byte count. The cipher
// keeps the length, and the same text under the same key always gives the same hex text.
QString EncryptHexString(const QString& text);
// Reads the hex digits in pairs (a final single digit is ignored) and deciphers them.
// Raises Exception "Encrypt ASCII string too long" at the hundredth byte: only texts of at
// most 99 bytes are deciphered. Characters other than hex digits read as 0 digits.
QString DecryptHexString(const QString& hexText);

// The cipher key. It starts as the setting "CipherKey" of section "Settings" under the
// registry key "Software\Zorvane\Vesk", read at first use, or the built-in key when that
// value is empty. Every program that shares a database must use the same key.
QString StringCipherKey();
// Replaces the key for this process (an empty key returns to the setting / built-in key).
void SetStringCipherKey(const QString& key);
// The built-in key.
QString DefaultStringCipherKey();

// Stores the password digest of text in field: an empty text clears the field to null;
// else the field gets a salted, slow one-way hash (argon2id) as text.
void StoreStringHash(const QString& text, TField* field);
// True when text is the password whose digest the field holds. A null or blank field
// holds the empty password. A field that cannot be read, or holds no valid digest,
// matches no password. Never raises.
bool CheckStringHash(const QString& text, const TField* field);
// The digest text itself (argon2id, with its salt and cost; different on every call);
// empty for an empty text.
QString MakePasswordDigest(const QString& text);
// True when digest (as MakePasswordDigest writes it) belongs to text; a blank digest
// matches only the empty text.
bool CheckPasswordDigest(const QString& text, const QString& digest);
