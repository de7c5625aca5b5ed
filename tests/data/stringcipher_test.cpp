/*
 * Checks two ways of keeping text: a reversible cipher written as hex digits under a key, and a
 * one-way digest for passwords. The cipher key is process-wide state, taken from a registry
 * setting or a built-in default and kept until it is set again, so the fixture puts both the key
 * and the setting back after each test. Passwords in the People table go through the digest:
 * storing writes it to the field, and checking compares a typed password with it.
 */
#include "data/stringcipher.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The tests share the key and the registry entry, and the clean-up runs after a failed test as
// well.
class StringCipher : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetStringCipherKey(QString());
        // Without this the key written by one test would be read as the site's setting by the
        // next.
        TRegIniFile(VeskRegistryKey).DeleteKey(QStringLiteral("Settings"), QStringLiteral("CipherKey"));
    }
};

} // namespace

TEST_F(StringCipher, RoundTripsUpTo99BytesInUpperCaseHexOfTwiceTheLength)
{
    QString ascii;
    // Runs through the 95 printable ASCII characters from space to tilde and starts again at i =
    // 95, which gives 99 bytes, the longest text that can be deciphered.
    for (int i = 0; i < 99; ++i)
        ascii += QChar(u' ' + i % 95);
    for (const QString& text : {QString(), QStringLiteral("a"), QStringLiteral("secret password"), ascii,
                                QStringLiteral("Gr\u00fc\u00dfe \u20ac")}) {
        QString hex = EncryptHexString(text);
        // The length counts UTF-8 bytes, not characters: the last text has 7 characters but 11
        // bytes, so it gives 22 digits.
        EXPECT_EQ(hex.size(), 2 * text.toUtf8().size());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(hex).hasMatch()) << qPrintable(hex);
        EXPECT_EQ(DecryptHexString(hex), text);
    }
    // The same letter at two positions must give different digits, so the result depends on the
    // position as well as the letter.
    EXPECT_NE(EncryptHexString(QStringLiteral("aaaa")).left(2), EncryptHexString(QStringLiteral("aaaa")).mid(2, 2));
    EXPECT_NE(EncryptHexString(QStringLiteral("secret")), QString::fromLatin1(QByteArray("secret").toHex().toUpper()));
}

TEST_F(StringCipher, DecipheringStopsAtTheHundredthByte)
{
    // Enciphering accepts 100 bytes without complaint; the limit shows only when the text is read
    // back.
    QString hundred = EncryptHexString(QString(100, u'x'));
    try {
        DecryptHexString(hundred);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Encrypt ASCII string too long"));
    }
    // A final single digit is ignored; lower-case digits read as well.
    QString hex = EncryptHexString(QStringLiteral("abc"));
    // Seven digits make three whole pairs and one left over, and the odd one is dropped without an
    // error.
    EXPECT_EQ(DecryptHexString(hex + u'7'), QStringLiteral("abc"));
    EXPECT_EQ(DecryptHexString(hex.toLower()), QStringLiteral("abc"));
}

TEST_F(StringCipher, KeyComesFromTheSettingWithTheBuiltInKeyAsDefault)
{
    // Taken before the setting exists, for comparison with the text enciphered under the site key.
    QString builtIn = EncryptHexString(QStringLiteral("pw"));
    EXPECT_EQ(StringCipherKey(), DefaultStringCipherKey());

    // Writing the setting alone does not change a key already in use, hence the reset that
    // follows.
    TRegIniFile(VeskRegistryKey).WriteString(QStringLiteral("Settings"), QStringLiteral("CipherKey"),
                                              QStringLiteral("site key"));
    SetStringCipherKey(QString()); // read the setting again
    EXPECT_EQ(StringCipherKey(), QStringLiteral("site key"));
    QString site = EncryptHexString(QStringLiteral("pw"));
    EXPECT_NE(site, builtIn);
    EXPECT_EQ(DecryptHexString(site), QStringLiteral("pw"));

    SetStringCipherKey(QStringLiteral("other"));
    // A wrong key is not reported: deciphering returns some other text, so a caller cannot learn
    // from the call that the key has changed.
    EXPECT_NE(DecryptHexString(site), QStringLiteral("pw"));
}

TEST_F(StringCipher, PasswordDigestIsASaltedArgon2idHash)
{
    QString digest = MakePasswordDigest(QStringLiteral("Secret1"));
    EXPECT_TRUE(digest.startsWith(QStringLiteral("$argon2id$"))) << qPrintable(digest);
    // The salt makes each digest of one password different, so digests cannot be compared as
    // strings; only CheckPasswordDigest can tell whether a password fits.
    EXPECT_NE(MakePasswordDigest(QStringLiteral("Secret1")), digest);
    EXPECT_FALSE(digest.contains(QStringLiteral("Secret1")));
    EXPECT_TRUE(CheckPasswordDigest(QStringLiteral("Secret1"), digest));
    EXPECT_FALSE(CheckPasswordDigest(QStringLiteral("secret1"), digest));
    EXPECT_FALSE(CheckPasswordDigest(QString(), digest));
    // The empty password gets no digest at all, which is why a blank value later stands for "no
    // password".
    EXPECT_TRUE(MakePasswordDigest(QString()).isEmpty());
}

TEST_F(StringCipher, BlankDigestHoldsOnlyTheEmptyPasswordAndGarbageMatchesNothing)
{
    EXPECT_TRUE(CheckPasswordDigest(QString(), QString()));
    // A value of spaces only counts as blank too.
    EXPECT_TRUE(CheckPasswordDigest(QString(), QStringLiteral("  ")));
    EXPECT_FALSE(CheckPasswordDigest(QStringLiteral("x"), QString()));
    // A stored value that is not a valid digest must refuse the empty password as well; treating
    // it like a blank one would open the account to anybody.
    for (const char* stored : {"0", "12345", "$argon2id$broken", "not a digest"}) {
        EXPECT_FALSE(CheckPasswordDigest(QString(), QString::fromLatin1(stored))) << stored;
        EXPECT_FALSE(CheckPasswordDigest(QStringLiteral("x"), QString::fromLatin1(stored))) << stored;
    }
    // An overlong value made only of separators must end in a plain refusal.
    EXPECT_FALSE(CheckPasswordDigest(QStringLiteral("x"), QString(500, u'$')));
}

TEST_F(StringCipher, PasswordFieldOfPeople)
{
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("CIPHER"));
    db.SetDirectory(vesktest::newTempDir());
    db.Open();
    TTable people;
    people.SetDatabaseName(db.DatabaseName());
    people.SetTableName(QStringLiteral("People.db"));
    people.FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
    // The field has to take the whole digest, as a shortened one could no longer be checked.
    people.FieldDefs().Add(QStringLiteral("_Password"), ftString, 128);
    people.IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
    people.CreateTable();
    people.Open();
    TField* id = people.FieldByName(QStringLiteral("_ID"));
    TField* password = people.FieldByName(QStringLiteral("_Password"));

    // A new user without a password logs in with the empty one only.
    people.Append();
    id->SetAsInteger(1);
    people.Post();
    // The password was never assigned, so the field is null, and null is treated like a blank
    // digest.
    EXPECT_TRUE(password->IsNull());
    EXPECT_TRUE(CheckStringHash(QString(), password));
    EXPECT_FALSE(CheckStringHash(QStringLiteral("guess"), password));

    people.Edit();
    // Storing only changes the field of the row being edited, so it stands between Edit and Post.
    StoreStringHash(QStringLiteral("N3w pass"), password);
    people.Post();
    people.Close();
    // Closing and reopening makes the checks below work on the value read from the database. The
    // field is then looked up again instead of using the pointer from before Close.
    people.Open();
    password = people.FieldByName(QStringLiteral("_Password"));
    EXPECT_TRUE(password->AsString().startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(CheckStringHash(QStringLiteral("N3w pass"), password));
    EXPECT_FALSE(CheckStringHash(QString(), password));
    EXPECT_FALSE(CheckStringHash(QStringLiteral("n3w pass"), password));

    // Clearing the password empties the field again.
    people.Edit();
    StoreStringHash(QString(), password);
    people.Post();
    // An empty password is stored as null, not as a digest of empty text, so the row is back in
    // the state of a new user.
    EXPECT_TRUE(password->IsNull());
    EXPECT_TRUE(CheckStringHash(QString(), password));
    // A missing field is refused even for the empty password, unlike a field that exists and is
    // null.
    EXPECT_FALSE(CheckStringHash(QString(), nullptr));
}
