/*
 * Checks how a find text becomes the bytes to search for, by two routes: typed text mixed with
 * bytes inserted by code, which always converts here, and command-line text with backslash
 * escapes, which can be refused.
 */
#include "tools/FindText.h"

#include <gtest/gtest.h>

namespace orv::test {
namespace {

using tools::byteChar;

// Typed text is searched as its UTF-8 bytes; a byte put in by its code stays that one byte.
TEST(FindText, TypedTextAndInsertedBytes)
{
    const struct
    {
        const char *name;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"typed ASCII", QStringLiteral("foo"), "foo"},
        {"typed accented letter", QStringLiteral("caf\u00e9"), "caf\xC3\xA9"},
        {"inserted 233", QStringLiteral("caf") + byteChar(233), "caf\xE9"},
        {"inserted 128 and 255 among typed text", byteChar(128) + QStringLiteral("\u00e9") + byteChar(255) + QStringLiteral("x"),
         "\x80\xC3\xA9\xFF"
         "x"},
        {"inserted ASCII is itself", QString(byteChar(65)) + byteChar(9), "A\t"},
        {"empty", QString(), ""},
    };
    // Compared in hexadecimal, so that a failure shows unprintable bytes readably.
    for (const auto &c : cases)
        EXPECT_EQ(tools::findTextBytes(c.text).toHex(' '), c.bytes.toHex(' ')) << c.name;
}

// An escape is a doubled backslash or \x with two hex digits of either case. A doubled backslash
// is used up first, so a\\xE9 yields the five characters a, \, x, E and 9 and not the byte E9.
TEST(FindText, CommandLineEscapes)
{
    const struct
    {
        const char *text;
        QByteArray bytes; // empty with error: refused
        bool refused;
    } cases[] = {
        {"caf\\xE9", "caf\xE9", false},
        {"\\xc3\\xa9", "\xC3\xA9", false},
        {"caf\xC3\xA9", "caf\xC3\xA9", false}, // typed text as UTF-8
        {"a\\\\xE9", "a\\xE9", false},
        {"\\x00", QByteArray(1, '\0'), false},
        {"\\xE", {}, true},
        {"\\xG1", {}, true},
        {"a\\n", {}, true},
        {"end\\", {}, true},
    };
    for (const auto &c : cases) {
        const auto r = tools::escapedTextBytes(QString::fromUtf8(c.text));
        // A refusal carries an error in place of bytes, so an empty result cannot be mistaken for
        // one.
        EXPECT_EQ(!r, c.refused) << c.text;
        if (r)
            EXPECT_EQ(r->toHex(' '), c.bytes.toHex(' ')) << c.text;
        else
            EXPECT_TRUE(r.error().text.startsWith(QStringLiteral("Bad escape '\\"))) << r.error().text.toStdString();
    }
}

} // namespace
} // namespace orv::test
