/*
 * Enciphers short texts to hex and back with a key stream, and makes and checks one-way password
 * digests. Both directions of the cipher run through applyKeyStream, which takes its key text from
 * StringCipherKey: an override first, then the cached registry setting, then the built-in key. The
 * digests do not use that key, so changing it affects enciphered values but no passwords. The key
 * caches are shared by the whole process and have no lock.
 */
#include "data/stringcipher.h"

#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/field.h"
#include "data/trace.h"

#include <QByteArray>
#include <optional>
#include <sodium.h>

namespace {

// The key every copy of the program used before a key was configured; kept so that
// enciphered values written with it stay readable.
const QString BuiltInKey = QStringLiteral("Zorvane Vesk 1997");

std::optional<QString>& keyOverride()
{
    static std::optional<QString> key;
    return key;
}

std::optional<QString>& settingKey()
{
    // No value means the registry has not been read yet; an empty text means it was read and held
    // no key, so it is not read again.
    static std::optional<QString> key;
    return key;
}

void initSodium()
{
    // sodium_init gives 1 when it was already done, hence >= 0. The result is kept, so after a
    // failure each later call raises too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Exception(QStringLiteral("Cannot initialise the cryptography library"));
}

// The key stream for a key text: XChaCha20 under a key and nonce derived from the key
// text. The stream runs over the bytes of the text, so the length is kept and the same
// text always enciphers to the same bytes.
void applyKeyStream(QByteArray& bytes)
{
    initSodium();
    QByteArray keyText = StringCipherKey().toUtf8();
    unsigned char key[crypto_stream_xchacha20_KEYBYTES];
    unsigned char nonce[crypto_stream_xchacha20_NONCEBYTES];
    // The two labels are the hash keys that make the cipher key and the nonce differ for one key
    // text. Changing a label makes stored values unreadable.
    static const char keyContext[] = "Vesk string cipher key";
    static const char nonceContext[] = "Vesk string cipher nonce";
    crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(keyText.constData()),
                       keyText.size(), reinterpret_cast<const unsigned char*>(keyContext),
                       sizeof keyContext - 1);
    crypto_generichash(nonce, sizeof nonce, reinterpret_cast<const unsigned char*>(keyText.constData()),
                       keyText.size(), reinterpret_cast<const unsigned char*>(nonceContext),
                       sizeof nonceContext - 1);
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    // XOR with the same stream undoes itself, so this one call both enciphers and deciphers, in
    // place.
    crypto_stream_xchacha20_xor(data, data, bytes.size(), nonce, key);
    sodium_memzero(key, sizeof key);
}

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return 0;
}

} // namespace

QString DefaultStringCipherKey() { return BuiltInKey; }

QString StringCipherKey()
{
    if (keyOverride())
        return *keyOverride();
    if (!settingKey()) {
        TRegIniFile registry(VeskRegistryKey);
        settingKey() = registry.ReadString(QStringLiteral("Settings"), QStringLiteral("CipherKey"), QString());
    }
    // The built-in key is not put in the cache, which keeps showing what the registry held.
    return settingKey()->isEmpty() ? BuiltInKey : *settingKey();
}

void SetStringCipherKey(const QString& key)
{
    // Both caches are dropped, so the next use reads the registry afresh and picks up a changed
    // setting.
    if (key.isEmpty()) {
        keyOverride().reset();
        settingKey().reset();
        return;
    }
    keyOverride() = key;
}

QString EncryptHexString(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    applyKeyStream(bytes);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString DecryptHexString(const QString& hexText)
{
    QByteArray bytes;
    // "4A7" gives one byte, 4 * 16 + 10 = 74; the 7 has no partner and is left.
    for (int i = 0; i + 1 < hexText.size(); i += 2) {
        // Tested before appending: 198 digits make 99 bytes and pass, a further pair raises.
        if (bytes.size() >= 99)
            throw Exception(QStringLiteral("Encrypt ASCII string too long"));
        bytes.append(static_cast<char>(hexDigit(hexText[i]) * 16 + hexDigit(hexText[i + 1])));
    }
    applyKeyStream(bytes);
    return QString::fromUtf8(bytes);
}

QString MakePasswordDigest(const QString& text)
{
    if (text.isEmpty())
        return QString();
    initSodium();
    QByteArray password = text.toUtf8();
    char digest[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(digest, password.constData(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        // Wiped before the throw as well, since the throw skips the wipe below.
        sodium_memzero(password.data(), password.size());
        throw Exception(QStringLiteral("Not enough memory to store the password"));
    }
    sodium_memzero(password.data(), password.size());
    return QString::fromLatin1(digest);
}

bool CheckPasswordDigest(const QString& text, const QString& digest)
{
    QString stored = digest.trimmed();
    if (stored.isEmpty())
        return text.isEmpty();
    if (text.isEmpty())
        return false;
    // Called directly rather than through initSodium, which would raise; here a failure means no
    // match.
    if (sodium_init() < 0)
        return false;
    QByteArray digestBytes = stored.toLatin1();
    // The digest and its closing zero must fit in crypto_pwhash_STRBYTES.
    if (digestBytes.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray password = text.toUtf8();
    // Salt and cost are read from the digest itself, so digests made with other cost limits still
    // verify.
    bool ok = crypto_pwhash_str_verify(digestBytes.constData(), password.constData(), password.size()) == 0;
    sodium_memzero(password.data(), password.size());
    return ok;
}

void StoreStringHash(const QString& text, TField* field)
{
    if (text.isEmpty()) {
        field->Clear();
        return;
    }
    // The digest is made before the field is touched; if that raises, the field keeps its old
    // value.
    field->SetAsString(MakePasswordDigest(text));
}

bool CheckStringHash(const QString& text, const TField* field)
{
    // No field at all matches nothing, not even the empty password, unlike a null field.
    if (!field)
        return false;
    try {
        if (field->IsNull())
            return text.isEmpty();
        return CheckPasswordDigest(text, field->AsString());
    } catch (const Exception& e) {
        // A password that cannot be read lets nobody in.
        TraceIgnored(QStringLiteral("Password Check"), e);
        return false;
    }
}
