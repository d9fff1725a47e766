// Form input the converter must refuse, in either direction, instead of crashing, running out of
// memory or writing what it cannot read back.

#include "FormBytes.h"
#include "editor/FormFile.h"

#include <QList>
#include <gtest/gtest.h>

#include <algorithm>

namespace orv::test {
namespace {

using editor::formToBinary;
using editor::formToText;

// n collections, each one item whose property P holds the next; the innermost P is 1.
QByteArray nestedCollectionBytes(int n)
{
    return stream(QByteArray("\x0E\x01\x01P", 4).repeated(n) + b("\x02\x01", 2) + QByteArray(2 * n, '\0'));
}

QString nestedCollectionText(int n)
{
    QString value;
    for (int i = 0; i < n; ++i)
        value += QStringLiteral("<\r\n item\r\n P = ");
    value += u'1';
    for (int i = 0; i < n; ++i)
        value += QStringLiteral("\r\n end>");
    return oneProperty(value);
}

// Every nesting counts towards one limit, the same in both directions: 31 collections in one
// another (their innermost value at level 63) pass both ways, 32 are refused both ways, and
// 10,000 are refused rather than overflowing the stack.
TEST(FormLimits, NestingIsBoundedTheSameBothWays)
{
    for (const int n : {31, 32, 10000}) {
        const bool fits = n <= 31;
        const auto text = formToText(nestedCollectionBytes(n));
        EXPECT_EQ(bool(text), fits) << n << " collections to text";
        const auto binary = formToBinary(nestedCollectionText(n));
        EXPECT_EQ(bool(binary), fits) << n << " collections to binary";
        if (fits) {
            ASSERT_TRUE(text && binary);
            EXPECT_EQ(binary->mid(binary->indexOf("TPF0")), nestedCollectionBytes(n));
            const auto again = formToBinary(*text);
            EXPECT_TRUE(again) << "the text written is read back: " << (again ? std::string() : again.error().text.toStdString());
        } else if (!binary) {
            EXPECT_TRUE(binary.error().text.contains(QStringLiteral("nested too deep"))) << binary.error().text.toStdString();
        }
    }
    // Lists and collections within one another: each counts.
    EXPECT_FALSE(formToBinary(oneProperty(QStringLiteral("(\r\n <\r\n item\r\n Q = ").repeated(5000))));
    EXPECT_FALSE(formToText(stream(QByteArray("\x01\x0E\x01\x01Q", 5).repeated(5000))));
}

// Numbers are refused, naming their line, when the type they are written in cannot hold them;
// what is written is read back by the other direction.
TEST(FormLimits, NumbersOutOfRangeAreRefusedWithTheirLine)
{
    const struct
    {
        const char *value;
        const char *readBack; // nullptr: refused
    } cases[] = {
        {"$7FFFFFFFFFFFFFFF", "9223372036854775807"},
        {"-$8000000000000000", "-9223372036854775808"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"$8000000000000000", nullptr},
        {"$FFFFFFFFFFFFFFFF", nullptr},
        {"-$8000000000000001", nullptr},
        {"9223372036854775808", nullptr},
        {"3.4e38s", "3.39999995214436E38s"},
        {"1e39s", nullptr},
        {"1e308d", "1E308d"},
        {"1e309d", nullptr},
        {"1e4000", "1E4000"},
        {"1e5000", nullptr},
        {"9.3e18c", nullptr},
    };
    for (const auto &c : cases) {
        const QString text = QStringLiteral("object Form1: TForm1\r\n  Left = 1\r\n  P = %1\r\nend\r\n").arg(QString::fromLatin1(c.value));
        const auto binary = formToBinary(text);
        if (!c.readBack) {
            ASSERT_FALSE(binary) << c.value;
            EXPECT_TRUE(binary.error().text.startsWith(QStringLiteral("Line 3:"))) << c.value << ": " << binary.error().text.toStdString();
            EXPECT_TRUE(binary.error().text.contains(QStringLiteral("out of range"))) << binary.error().text.toStdString();
            continue;
        }
        ASSERT_TRUE(binary) << c.value << ": " << binary.error().text.toStdString();
        const auto back = formToText(*binary);
        ASSERT_TRUE(back) << c.value << ": " << back.error().text.toStdString();
        EXPECT_TRUE(back->contains(QStringLiteral("P = %1\r\n").arg(QString::fromLatin1(c.readBack)))) << back->toStdString();
    }
}

// About 1 MB of binary form whose text passes 64 MiB: a million False items in lists 40 deep.
QByteArray expandingForm()
{
    return stream(QByteArray(40, '\x01') + QByteArray(1000000, '\x08') + QByteArray(40, '\0'));
}

// The text comes in pieces, each far smaller than the whole, and stops at the limit.
TEST(FormLimits, TextIsStreamedAndCappedAtTheLimit)
{
    const QByteArray big = expandingForm();
    qint64 written = 0;
    qsizetype largestPiece = 0;
    const auto r = editor::formToText(big,
                                      {[&](QStringView piece) {
                                           written += piece.size();
                                           largestPiece = std::max(largestPiece, piece.size());
                                       },
                                       {}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, editor::FormTextTooLarge);
    EXPECT_EQ(r.error().text, editor::formTextTooLargeText());
    EXPECT_TRUE(r.error().text.contains(QStringLiteral("64 MiB"))) << r.error().text.toStdString();
    EXPECT_LE(written, editor::FormTextLimit);
    EXPECT_LT(largestPiece, 1 << 20);

    // The whole text: accepted at exactly the limit, refused one character below it.
    const QByteArray small = stream(QByteArray(2, '\x01') + QByteArray(50000, '\x08') + QByteArray(2, '\0'));
    const auto whole = formToText(small);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(formToText(small, whole->size()));
    const auto over = formToText(small, whole->size() - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, editor::FormTextTooLarge);
}

// Progress tells the stream bytes read, rising to at most the whole; false cancels at once.
TEST(FormLimits, ProgressAndCancel)
{
    const QByteArray big = expandingForm();
    QList<qint64> done;
    qint64 total = 0;
    qint64 writtenAfterCancel = 0;
    bool cancelled = false;
    const auto r = editor::formToText(big,
                                      {[&](QStringView piece) {
                                           if (cancelled)
                                               writtenAfterCancel += piece.size();
                                       },
                                       [&](qint64 d, qint64 t) {
                                           done << d;
                                           total = t;
                                           cancelled = done.size() == 5;
                                           return !cancelled;
                                       }});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, editor::FormTextCancelled);
    EXPECT_EQ(done.size(), 5);
    EXPECT_EQ(total, big.size());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_GT(done.first(), 0);
    EXPECT_LE(done.last(), total);
    EXPECT_EQ(writtenAfterCancel, 0);
}

} // namespace
} // namespace orv::test
