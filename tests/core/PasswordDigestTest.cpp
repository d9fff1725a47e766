#include "admin/PasswordDigest.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::admin;

TEST(PasswordDigest, KnownVectors)
{
    EXPECT_EQ(passwordDigest(QStringLiteral("abc")), 1627207241);
    EXPECT_EQ(passwordDigest(QByteArray("abc")), 0x60FD3649);
    EXPECT_EQ(passwordDigest(QString()), 0);
}

TEST(PasswordDigest, BytesAboveAsciiTakePartAsLatin1)
{
    // "é" is one byte 0xE9 in Latin-1, never its two UTF-8 bytes.
    EXPECT_EQ(passwordDigest(QStringLiteral("caf\u00e9")), passwordDigest(QByteArray("caf\xe9")));
    EXPECT_NE(passwordDigest(QStringLiteral("caf\u00e9")), passwordDigest(QByteArray("caf\xc3\xa9")));
    EXPECT_NE(passwordDigest(QByteArray("\xff")), passwordDigest(QByteArray("\x7f")));
}

TEST(PasswordDigest, StoredPairsAndChecks)
{
    struct Case { const char *stored; const char *typed; bool passes; };
    const Case cases[] = {
        {"", "", true},
        {"", "x", false},
        {"abcdef", "abcdef", true},   // six characters: first digest only
        {"abcdef", "abcdeg", false},
        {"abcdefg", "abcdefg", true}, // seven: both halves, the second a single character
        {"abcdefg", "abcdefh", false},
        {"abcdefgh12", "abcdefgh12", true},
        {"abcdefgh12", "abcdefgh13", false},
    };
    for (const auto &c : cases) {
        db::UserRow row;
        storePassword(row, QString::fromLatin1(c.stored));
        EXPECT_EQ(checkPassword(QString::fromLatin1(c.typed), row.Password1, row.Password2), c.passes) << c.stored << " / " << c.typed;
    }
}

TEST(PasswordDigest, SharedFirstSixGiveSamePassword1)
{
    db::UserRow a, b;
    storePassword(a, QStringLiteral("abcdefXY"));
    storePassword(b, QStringLiteral("abcdefZW"));
    EXPECT_EQ(a.Password1, b.Password1);
    EXPECT_NE(a.Password2, b.Password2);
}

TEST(PasswordDigest, ShortPasswordsGetAFreshRandomSecondHalf)
{
    db::UserRow a, b;
    storePassword(a, QStringLiteral("pw"));
    storePassword(b, QStringLiteral("pw"));
    EXPECT_EQ(a.Password1, b.Password1);
    EXPECT_NE(a.Password2, b.Password2);
    EXPECT_TRUE(checkPassword(QStringLiteral("pw"), a.Password1, b.Password2));
    storePasswordOff(a);
    EXPECT_EQ(a.Password1, 0);
    EXPECT_EQ(a.Password2, 0);
    EXPECT_TRUE(checkPassword(QString(), a.Password1, a.Password2));
}
