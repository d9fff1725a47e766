/*
 * Pins down the password digest and the pair of numbers stored for a password, without a database.
 * storePassword turns a text into Password1 and Password2 of a user row, and checkPassword
 * compares a typed text with those two numbers. isPasswordText tells beforehand whether a text can
 * be stored at all. Storing and checking have to change together, or users already stored can no
 * longer log on.
 */
#include "db/PasswordDigest.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::db;

TEST(PasswordDigest, KnownVectors)
{
    // The numbers are written out so that a changed algorithm fails here even if storing and
    // checking still agree. 1627207241 is 0x60FD3649, so the text and byte overloads must give the
    // same digest.
    EXPECT_EQ(passwordDigest(QStringLiteral("abc")), 1627207241);
    EXPECT_EQ(passwordDigest(QByteArray("abc")), 0x60FD3649);
    EXPECT_EQ(passwordDigest(QString()), 0);
}

TEST(PasswordDigest, BytesAboveAsciiTakePartAsLatin1)
{
    // "é" is one byte 0xE9 in Latin-1, never its two UTF-8 bytes.
    EXPECT_EQ(passwordDigest(QStringLiteral("caf\u00e9")), passwordDigest(QByteArray("caf\xe9")));
    EXPECT_NE(passwordDigest(QStringLiteral("caf\u00e9")), passwordDigest(QByteArray("caf\xc3\xa9")));
    // These two bytes differ only in the top bit, so the digest may not mask it off.
    EXPECT_NE(passwordDigest(QByteArray("\xff")), passwordDigest(QByteArray("\x7f")));
}

TEST(PasswordDigest, StoredPairsAndChecks)
{
    struct Case
    {
        const char *name;
        QString stored;
        QString typed;
        bool passes;
    };
    const QList<Case> cases = {
        {"empty password, empty text", QString(), QString(), true},
        {"empty password, some text", QString(), QStringLiteral("x"), false},
        {"six characters", QStringLiteral("abcdef"), QStringLiteral("abcdef"), true},
        {"six characters, one wrong", QStringLiteral("abcdef"), QStringLiteral("abcdeg"), false},
        {"six characters, empty text", QStringLiteral("abcdef"), QString(), false},
        {"one character", QStringLiteral("q"), QStringLiteral("q"), true},
        {"seven characters", QStringLiteral("abcdefg"), QStringLiteral("abcdefg"), true},
        {"seven characters, last wrong", QStringLiteral("abcdefg"), QStringLiteral("abcdefh"), false},
        {"seven characters, first six typed", QStringLiteral("abcdefg"), QStringLiteral("abcdef"), false},
        {"twelve characters", QStringLiteral("abcdefgh1234"), QStringLiteral("abcdefgh1234"), true},
        {"twelve characters, first six typed", QStringLiteral("abcdefgh1234"), QStringLiteral("abcdef"), false},
        {"ten characters, first six typed", QStringLiteral("secret7890"), QStringLiteral("secret"), false},
        {"Latin-1 accents", QStringLiteral("caf\u00e9s"), QStringLiteral("caf\u00e9s"), true},
        {"Latin-1 accent against '?'", QStringLiteral("caf\u00e9s"), QStringLiteral("caf?s"), false},
        {"Cyrillic typed never matches", QStringLiteral("??????"), QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c"), false},
        {"CJK typed never matches", QStringLiteral("??????"), QStringLiteral("\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e"), false},
        {"CJK typed against no password", QString(), QStringLiteral("\u65e5"), false},
    };
    for (const auto &c : cases) {
        db::UserRow row;
        storePassword(row, c.stored);
        EXPECT_EQ(checkPassword(c.typed, row.Password1, row.Password2), c.passes) << c.name;
    }
}

TEST(PasswordDigest, OnlyLatin1PasswordsCanBeStored)
{
    struct Case
    {
        QString text;
        bool storable;
    };
    // U+00FF is the last character of Latin-1 and still storable. One character beyond it spoils
    // the whole text, as "abc" with a euro sign shows.
    const QList<Case> cases = {
        {QString(), true},
        {QStringLiteral("plain 1!"), true},
        {QStringLiteral("\u00ff\u00e9\u00df"), true},
        {QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c"), false},
        {QStringLiteral("abc\u20ac"), false}, // the euro sign is not in Latin-1
        {QStringLiteral("\U0001F600"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isPasswordText(c.text), c.storable) << c.text.toStdString();
    EXPECT_TRUE(passwordCharactersText().contains(QStringLiteral("Latin-1")));
}

TEST(PasswordDigest, SharedFirstSixGiveSamePassword1)
{
    db::UserRow a, b;
    storePassword(a, QStringLiteral("abcdefXY"));
    storePassword(b, QStringLiteral("abcdefZW"));
    // Password1 depends on the first six characters only, here "abcdef". The rest, "XY" or "ZW",
    // shows up in Password2.
    EXPECT_EQ(a.Password1, b.Password1);
    EXPECT_NE(a.Password2, b.Password2);
}

TEST(PasswordDigest, ShortPasswordsStoreAValueDerivedFromThemAsSecondHalf)
{
    db::UserRow a, b, c;
    storePassword(a, QStringLiteral("pw"));
    storePassword(b, QStringLiteral("pw"));
    storePassword(c, QStringLiteral("pX"));
    // Storing "pw" twice gives the same pair, so no random part goes into it. "pX" must change the
    // second number even though nothing follows the sixth character.
    EXPECT_EQ(std::make_pair(a.Password1, a.Password2), std::make_pair(b.Password1, b.Password2));
    EXPECT_NE(a.Password2, c.Password2);
    // A pair stored with a random second half cannot tell a short password from the first six
    // characters of a long one, so it no longer passes.
    EXPECT_FALSE(checkPassword(QStringLiteral("pw"), a.Password1, a.Password2 ^ 0x5a5a));
    // Switching the password off gives the pair 0, 0, the same as storing an empty text, and that
    // pair accepts empty input.
    storePasswordOff(a);
    EXPECT_EQ(std::make_pair(a.Password1, a.Password2), std::make_pair(0, 0));
    EXPECT_TRUE(checkPassword(QString(), a.Password1, a.Password2));
    storePassword(b, QString());
    EXPECT_EQ(std::make_pair(b.Password1, b.Password2), std::make_pair(0, 0));
}
