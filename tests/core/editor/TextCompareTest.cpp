/*
 * Compares two byte contents as text and checks the result from several sides. A table pairs an
 * older and a newer content with the outcome and the exact unified text they must give, and one
 * parameterized test runs through it. Two plain tests then read a comparison as side-by-side rows
 * and as hunks without context. The tests share no changing state, so a case can be added without
 * touching the others.
 */
#include "editor/TextCompare.h"

#include <gtest/gtest.h>

#include <cctype>

namespace orv::test {
namespace {

using namespace orv::editor;
using Outcome = TextCompare::Outcome;

struct CompareCase
{
    const char *name;
    QByteArray older;
    QByteArray newer;
    Outcome outcome;
    // For outcomes other than Different this is the whole output, because no header lines come
    // before it; for Equal it is empty.
    QString hunks; // the unified form after its two header lines
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CompareCase. A failure then names the case instead of dumping its bytes.
void PrintTo(const CompareCase &c, std::ostream *os)
{
    *os << c.name;
}

class TextCompares : public ::testing::TestWithParam<CompareCase>
{
};

const QByteArray tenLines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCompares,
    ::testing::Values(
        CompareCase {"equal", tenLines, tenLines, Outcome::Equal, {}},
        CompareCase {"one line in the middle: three lines of context each side", tenLines, "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n",
                     Outcome::Different, QStringLiteral("@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n")},
        CompareCase {"a line added at the start", "a\nb\n", "new\na\nb\n", Outcome::Different,
                     QStringLiteral("@@ -1,2 +1,3 @@\n+new\n a\n b\n")},
        CompareCase {"the last line removed", "a\nb\nc\n", "a\nb\n", Outcome::Different, QStringLiteral("@@ -1,3 +1,2 @@\n a\n b\n-c\n")},
        CompareCase {"everything removed", "a\nb\n", "", Outcome::Different, QStringLiteral("@@ -1,2 +0,0 @@\n-a\n-b\n")},
        CompareCase {"from an empty file", "", "a\nb\n", Outcome::Different, QStringLiteral("@@ -0,0 +1,2 @@\n+a\n+b\n")},
        CompareCase {"one line each: ranges without a count", "x\n", "y\n", Outcome::Different, QStringLiteral("@@ -1 +1 @@\n-x\n+y\n")},
        CompareCase {"a line break added after the last line", "a\nb", "a\nb\n", Outcome::Different,
                     QStringLiteral("@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n")},
        CompareCase {"the same last line without a break on both sides", "a\nb", "A\nb", Outcome::Different,
                     QStringLiteral("@@ -1,2 +1,2 @@\n-a\n+A\n b\n\\ No newline at end of file\n")},
        CompareCase {"changes seven lines apart: two hunks", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n",
                     "one\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\nsixteen\n", Outcome::Different,
                     QStringLiteral("@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -13,4 +13,4 @@\n 13\n 14\n 15\n-16\n+sixteen\n")},
        CompareCase {"changes six lines apart: one hunk", tenLines, "one\n2\n3\n4\n5\n6\n7\nseven\n9\n10\n", Outcome::Different,
                     QStringLiteral("@@ -1,10 +1,10 @@\n-1\n+one\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+seven\n 9\n 10\n")},
        CompareCase {"removed lines before added ones", "x\ny\nz\n", "X\nz\n", Outcome::Different,
                     QStringLiteral("@@ -1,3 +1,2 @@\n-x\n-y\n+X\n z\n")},
        CompareCase {"UTF-8 letters", "gr\xc3\xbc\xc3\x9f\n", "gr\xc3\xbc\xc3\x9f dich\n", Outcome::Different,
                     QStringLiteral("@@ -1 +1 @@\n-grüß\n+grüß dich\n")},
        CompareCase {"CRLF against LF: the same text", "a\r\nb\r\n", "a\nb\n", Outcome::SameText,
                     QStringLiteral("Files differ only in their line ends or encoding\n")},
        CompareCase {"Windows-1252 against UTF-8: the same text", "caf\xe9\n", "caf\xc3\xa9\n", Outcome::SameText,
                     QStringLiteral("Files differ only in their line ends or encoding\n")},
        CompareCase {"Windows-1252 against an edit in UTF-8", "caf\xe9\n", "cafe\xcc\x81\n", Outcome::Different,
                     QStringLiteral("@@ -1 +1 @@\n-café\n+cafe\u0301\n")},
        CompareCase {"a NUL byte makes it binary", QByteArray("a\0b\n", 4), QByteArray("a\0c\n", 4), Outcome::Binary,
                     QStringLiteral("Binary files differ\n")},
        CompareCase {"equal binary files", QByteArray("\0\1\2", 3), QByteArray("\0\1\2", 3), Outcome::Equal, {}}),
    [](const auto &info) {
        // GoogleTest wants test names that are unique and made of letters, digits and underscores.
        // Two case names differing just in punctuation would therefore clash here.
        std::string name;
        for (const char *p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_P(TextCompares, UnifiedFormAsDiffWritesIt)
{
    const CompareCase &c = GetParam();
    const TextCompare compared = TextCompare::compare(c.older, c.newer);
    EXPECT_EQ(compared.outcome(), c.outcome);
    const QString headers = QStringLiteral("--- f\t1.00\n+++ f\tprivate copy\n");
    // The file headers belong to real differences; the one-line notes for binary files or the same
    // text stand without them.
    const QString expected = c.outcome == Outcome::Different ? headers + c.hunks : c.hunks;
    EXPECT_EQ(compared.unified(QStringLiteral("f\t1.00"), QStringLiteral("f\tprivate copy")).toStdString(), expected.toStdString());
}

TEST(TextCompare, SideBySidePairsAChangeAndNumbersEachSide)
{
    const TextCompare c = TextCompare::compare("keep\nold 1\nold 2\nend\n", "keep\nnew\nend\nmore\n");
    // (old line, new line) of each row as its texts; "" where a side has none.
    QStringList rows;
    // A row holds indexes into lines(), and a negative index means that the side has no line
    // there.
    for (const auto &r : c.sideBySide()) {
        auto side = [&](int i, bool old) {
            if (i < 0)
                return QString();
            const CompareLine &l = c.lines()[i];
            return QStringLiteral("%1:%2").arg(old ? l.oldNumber : l.newNumber).arg(l.text);
        };
        rows << side(r.left, true) + u'|' + side(r.right, false);
    }
    EXPECT_EQ(rows.join(u' ').toStdString(), "1:keep|1:keep 2:old 1|2:new 3:old 2| 4:end|3:end |4:more");
    EXPECT_EQ(c.removedCount(), 2);
    EXPECT_EQ(c.addedCount(), 2);
}

TEST(TextCompare, NoContextGivesOnlyTheChangedLines)
{
    const TextCompare c = TextCompare::compare(tenLines, "1\n2\nthree\n4\n5\n6\n7\n8\nnine\n10\n");
    QStringList headers;
    for (const auto &h : c.hunks(0))
        headers << h.header;
    EXPECT_EQ(headers.join(u' ').toStdString(), "@@ -3 +3 @@ @@ -9 +9 @@");
}

} // namespace
} // namespace orv::test
