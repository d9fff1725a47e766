/*
 * Checks the conversion of form files between the binary stream and form text, in both directions.
 * Stored sample pairs test whole forms, while small streams built with the helpers for one
 * property test each value code, header flag and layout rule. Most tests go in a circle, from
 * binary to text and back, and often to text once more. formToBinary puts a resource header before
 * the stream, while formToText also takes a bare stream, so many comparisons start at "TPF0". The
 * last tests feed broken input to both directions and expect an error.
 */
#include "FormBytes.h"
#include "editor/FormFile.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

using editor::formToBinary;
using editor::formToText;

// ADD_FAILURE marks the test as failed but does not stop it, since a fatal assertion cannot be
// used in a function that returns a value. The caller then gets an empty array.
QByteArray sample(const QString &name)
{
    QFile f(QStringLiteral(ORVANE_TEST_DATA "/dfm/") + name);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing sample " << name.toStdString();
    return f.readAll();
}

// The stored text samples have LF or CRLF line ends; the converter writes CRLF.
QString crlf(const QByteArray &text)
{
    // Latin-1 gives each byte the character of the same value, so no byte is lost. CRLF is reduced
    // to LF first; otherwise the second replacement would turn it into CR CR LF.
    QString s = QString::fromLatin1(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\n', QStringLiteral("\r\n"));
    return s;
}

// The name is the common part of two files, name.bin.dfm and name.txt.dfm. The two flags stand for
// the two directions and can differ, because several binary forms of a string share one text.
struct Pair
{
    const char *name;
    bool exactText; // binary -> text gives the stored text
    bool identicalBytes; // text -> binary gives the stored binary
};

const Pair pairs[] = {
    {"cnpack_ToParse", true, true},
    {"jcl_ModulesDump", true, true},
    {"jvcl_JvFormWelcome", true, true},
    {"jvcl_TipOfDayUnit1", true, true},
    {"jvcl_FindReplaceUnit1", true, true},
    {"jvcl_JvJVCLAbout", true, false}, // a UTF-8 string of Latin-1 letters comes back narrow
    {"orpheus_ovcrvped", true, true},
    {"orpheus_ExTbl02U", true, false}, // an empty wide string comes back narrow
    {"orpheus_O32IGridEditor1", false, false}, // the stored text has another font name
};

class FormPairs : public ::testing::TestWithParam<Pair>
{
};

// Converts the binary sample and compares it with the stored text as a whole, or line by line for
// the pair that is known to differ.
TEST_P(FormPairs, BinaryToTextMatchesTheStoredText)
{
    const Pair p = GetParam();
    const auto text = formToText(sample(QString::fromLatin1(p.name) + QStringLiteral(".bin.dfm")));
    ASSERT_TRUE(text) << text.error().text.toStdString();
    const QString stored = crlf(sample(QString::fromLatin1(p.name) + QStringLiteral(".txt.dfm")));
    if (p.exactText) {
        EXPECT_EQ(*text, stored);
        return;
    }
    // Only the two font-name lines the converting commit edited by hand differ.
    const QStringList got = text->split(QStringLiteral("\r\n"));
    const QStringList want = stored.split(QStringLiteral("\r\n"));
    // The loop below uses one index for both lists, so the test has to stop here when their
    // lengths differ.
    ASSERT_EQ(got.size(), want.size());
    QStringList differing;
    for (qsizetype i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            differing << got[i].trimmed();
    // The list holds the converter's side of each differing line, so it fixes both how many lines
    // differ and what they say.
    EXPECT_EQ(differing, QStringList({QStringLiteral("Font.Name = 'MS Sans Serif'"), QStringLiteral("Font.Name = 'MS Sans Serif'")}));
}

// Starts from the stored text, so it does not depend on the other direction until the last step.
TEST_P(FormPairs, TextToBinaryGivesTheOriginalOrAStableText)
{
    const Pair p = GetParam();
    const QByteArray binary = sample(QString::fromLatin1(p.name) + QStringLiteral(".bin.dfm"));
    const QString stored = crlf(sample(QString::fromLatin1(p.name) + QStringLiteral(".txt.dfm")));
    const auto back = formToBinary(stored);
    ASSERT_TRUE(back) << back.error().text.toStdString();
    if (p.identicalBytes)
        EXPECT_EQ(*back, binary);
    else
        EXPECT_NE(*back, binary);
    // Even where the bytes differ, the new binary must show the same text, so what changed is the
    // storage and not the content.
    const auto again = formToText(*back);
    ASSERT_TRUE(again) << again.error().text.toStdString();
    EXPECT_EQ(*again, stored);
}

INSTANTIATE_TEST_SUITE_P(Samples, FormPairs, ::testing::ValuesIn(pairs), [](const auto &info) { return std::string(info.param.name); });

TEST(FormFile, ClassicBinaryWithAHighByteKeepsItThroughText)
{
    const QByteArray binary = sample(QStringLiteral("orpheus_CB3_FilView2.bin.dfm"));
    const auto text = formToText(binary);
    ASSERT_TRUE(text) << text.error().text.toStdString();
    // Byte A9 is 169. It is written as a code outside the quotes, and must come back as one narrow
    // byte and not as a wide or UTF-8 string.
    EXPECT_TRUE(text->contains(QStringLiteral("'Copyright '#169' 1995-99")));
    const auto back = formToBinary(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, binary);
}

// One property value as stored, starting with its type code, and the text that must follow "P = ".
struct ValueCase
{
    const char *name;
    QByteArray bytes;
    const char *text;
    // When false, the byte comparison is skipped; it does not demand that the bytes differ.
    bool reversible; // text -> binary gives the same bytes
};

// Numbers are little-endian, so 03 00 80 is 8000 hex, or -32768. Integers come back in the
// narrowest width, so a 5 stored in four bytes does not keep its form. The endings s, c and d keep
// single, currency and date apart from other numbers; currency shows its raw integer, 3A98 hex as
// 15000. Lengths are given because the data holds zero bytes. Literals are split where a letter
// such as a would be read as part of the hex code before it.
const ValueCase valueCases[] = {
    {"Null", b("\x00", 1), "Null", true},
    {"EmptyList", b("\x01\x00", 2), "()", true},
    {"ListOfTwo", b("\x01\x02\x01\x07\x01x\x00", 7), "(\r\n    1\r\n    x)", true},
    {"NestedList", b("\x01\x01\x02\x05\x00\x00", 6), "(\r\n    (\r\n      5))", true},
    {"Int8Negative", b("\x02\xF5", 2), "-11", true},
    {"Int16", b("\x03\x00\x80", 3), "-32768", true},
    {"Int32", b("\x04\x00\x00\x01\x00", 5), "65536", true},
    {"Int64", b("\x13\x00\x00\x00\x00\x01\x00\x00\x00", 9), "4294967296", true},
    {"Int32HeldInInt16Width", b("\x04\x05\x00\x00\x00", 5), "5", false},
    {"ExtendedOne", b("\x05\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x3F", 11), "1.000000000000000000", true},
    {"ExtendedZero", b("\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 11), "0.000000000000000000", true},
    {"ExtendedMinusOneAndAHalf", b("\x05\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\xBF", 11), "-1.500000000000000000", true},
    {"ExtendedTenToTheTwenty", b("\x05\x00\x00\x62\xAC\xC5\xEB\x78\xAD\x41\x40", 11), "1E20", true},
    {"DoubleTen", b("\x15\x00\x00\x00\x00\x00\x00\x24\x40", 9), "10.000000000000000000", false},
    {"String",
     b("\x06\x03"
       "abc",
       5),
     "'abc'", true},
    {"StringWithControlAndQuote",
     b("\x06\x05"
       "a'\r\nb",
       7),
     "'a'#39#13#10'b'", true},
    {"StringHighByte", b("\x06\x01\xA9", 3), "#169", true},
    {"EmptyString", b("\x06\x00", 2), "''", true},
    {"Ident",
     b("\x07\x09"
       "clBtnFace",
       11),
     "clBtnFace", true},
    {"DottedIdent",
     b("\x07\x0D"
       "Form1.Button1",
       15),
     "Form1.Button1", true},
    {"False", b("\x08", 1), "False", true},
    {"True", b("\x09", 1), "True", true},
    {"ShortBinary", b("\x0A\x02\x00\x00\x00\xFF\x7F", 7), "{FF7F}", true},
    {"EmptyBinary", b("\x0A\x00\x00\x00\x00", 5), "{}", true},
    {"EmptySet", b("\x0B\x00", 2), "[]", true},
    {"SetOfTwo",
     b("\x0B\x06"
       "fsBold\x08"
       "fsItalic\x00",
       18),
     "[fsBold, fsItalic]", true},
    {"LString",
     b("\x0C\x02\x00\x00\x00"
       "ab",
       7),
     "'ab'", false},
    {"Nil", b("\x0D", 1), "nil", true},
    {"EmptyCollection", b("\x0E\x00", 2), "<>", true},
    {"CollectionItem", b("\x0E\x01\x01Q\x02\x01\x00\x00", 8), "<\r\n    item\r\n      Q = 1\r\n    end>", true},
    {"CollectionItemWithIndex", b("\x0E\x02\x03\x01\x01Q\x09\x00\x00", 9), "<\r\n    item [3]\r\n      Q = True\r\n    end>", true},
    {"SingleHalf", b("\x0F\x00\x00\x00\x3F", 5), "0.5s", true},
    {"Currency", b("\x10\x98\x3A\x00\x00\x00\x00\x00\x00", 9), "15000c", true},
    {"Date", b("\x11\x00\x00\x00\x00\x30\x1C\xE2\x40", 9), "37089.5d", true},
    {"WString", b("\x12\x02\x00\x00\x00\x41\x00\x10\x04", 9), "'A'#1040", false},
    {"EmptyWString", b("\x12\x00\x00\x00\x00", 5), "''", false},
    {"Utf8String", b("\x14\x03\x00\x00\x00\xC2\xA9x", 8), "#169'x'", false},
    {"Utf8StringCyrillic", b("\x14\x02\x00\x00\x00\xD0\x90", 7), "#1040", false},
};

class FormValues : public ::testing::TestWithParam<ValueCase>
{
};

// Places the value in a small form, shows it, compiles the text and shows it again.
TEST_P(FormValues, ShowAndCompileBack)
{
    const ValueCase c = GetParam();
    const auto text = formToText(stream(c.bytes));
    ASSERT_TRUE(text) << text.error().text.toStdString();
    EXPECT_EQ(*text, oneProperty(QString::fromLatin1(c.text)));
    const auto back = formToBinary(*text);
    ASSERT_TRUE(back) << back.error().text.toStdString();
    // Drops the resource header, which formToBinary adds and the input stream does not have.
    const QByteArray body = back->mid(back->indexOf("TPF0"));
    if (c.reversible) {
        // Compared as hex so that a failure prints readable bytes.
        EXPECT_EQ(body.toHex(' '), stream(c.bytes).toHex(' '));
    }
    // This holds for the values that change their storage too: one trip may change the bytes, but
    // the text stays the same.
    const auto again = formToText(*back);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *text);
}

INSTANTIATE_TEST_SUITE_P(Codes, FormValues, ::testing::ValuesIn(valueCases), [](const auto &info) { return std::string(info.param.name); });

TEST(FormFile, ObjectFlagsAndHeader)
{
    // The prefix byte is F0 plus flag bits: 1 for inherited, 2 for a position that follows, 4 for
    // inline. The position is stored like an integer value, so F3 03 00 01 means inherited with
    // the two-byte number 0100 hex, shown as [256]. Without flags the prefix byte is left out.
    const struct
    {
        QByteArray prefix;
        const char *header;
    } cases[] = {
        {{}, "object Form1: TForm1"},
        {b("\xF1", 1), "inherited Form1: TForm1"},
        {b("\xF2\x02\x01", 3), "object Form1: TForm1 [1]"},
        {b("\xF3\x03\x00\x01", 4), "inherited Form1: TForm1 [256]"},
        {b("\xF4", 1), "inline Form1: TForm1"},
    };
    for (const auto &c : cases) {
        // The property value is the single byte 09, True, so the cases differ in the prefix alone.
        const QByteArray bytes = stream(b("\x09", 1), c.prefix);
        const auto text = formToText(bytes);
        ASSERT_TRUE(text) << c.header << ": " << text.error().text.toStdString();
        EXPECT_TRUE(text->startsWith(QString::fromLatin1(c.header) + QStringLiteral("\r\n"))) << text->toStdString();
        const auto back = formToBinary(*text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->mid(back->indexOf("TPF0")), bytes) << c.header;
        // The header names the root class in upper case, flags 0x1030, then the stream's size.
        EXPECT_TRUE(back->startsWith(b("\xFF\x0A\x00TFORM1\x00\x30\x10", 12)));
        // The size follows the 12 header bytes: 3 for the type, 7 for the name with its zero, 2
        // for the flags. It counts the stream alone, without the header.
        EXPECT_EQ(qFromLittleEndian<quint32>(back->constData() + 12), quint32(bytes.size()));
    }
}

TEST(FormFile, ChildObjectsAndEmptyName)
{
    // The root has an empty name, and its text header then drops the name and the colon. The zero
    // after it ends the root's empty property list, and the child follows. Of the last three
    // zeros, one ends the child's properties, one its children and one the root's children.
    const QByteArray bytes = QByteArray("TPF0\x06TForm1\x00\x00\x06TPanel\x02P1\x01X\x02\x01\x00\x00\x00", 30);
    const auto text = formToText(bytes);
    ASSERT_TRUE(text) << text.error().text.toStdString();
    EXPECT_EQ(*text, QStringLiteral("object TForm1\r\n  object P1: TPanel\r\n    X = 1\r\n  end\r\nend\r\n"));
    const auto back = formToBinary(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mid(back->indexOf("TPF0")), bytes);
}

// A string of up to 64 characters stays behind the equals sign. A longer one begins on a new line
// and is cut into pieces of 64 joined by a plus. In the last case 63 letters and #13 fill the
// first piece, so the line break itself is split and #10 goes to the next line.
TEST(FormFile, StringLayout)
{
    const QString x64(64, u'x');
    const struct
    {
        const char *name;
        QString value;
        QString text;
    } cases[] = {
        {"64 characters stay on the line", x64, QStringLiteral("'%1'").arg(x64)},
        {"65 characters start a new line and are cut after 64", x64 + u'y', QStringLiteral("\r\n    '%1' +\r\n    'y'").arg(x64)},
        {"a code counts as one character", QString(63, u'x') + QStringLiteral("\r\n"),
         QStringLiteral("\r\n    '%1'#13 +\r\n    #10").arg(QString(63, u'x'))},
    };
    for (const auto &c : cases) {
        const QByteArray value = c.value.toLatin1();
        // The values have at most 65 characters, so the length fits the single byte that this
        // string code has.
        const QByteArray bytes = stream(QByteArray("\x06", 1) + char(value.size()) + value);
        const auto text = formToText(bytes);
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(*text, oneProperty(c.text)) << c.name;
        const auto back = formToBinary(*text);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->mid(back->indexOf("TPF0")), bytes) << c.name;
    }
}

TEST(FormFile, ReaderAcceptsWhatTheWriterNeverWrites)
{
    // Covers spellings that are valid but differ from the converter's own output: doubled quotes,
    // hex numbers, names in capitals, joined strings, and spaces or line breaks in binary data.
    // The short float has no bytes written out; it must equal its long spelling. Those bytes are
    // cut from a converted form, whose last 12 bytes are the ten of the number and two closing
    // zeros.
    const struct
    {
        const char *value;
        QByteArray bytes;
    } cases[] = {
        {"'it''s'", b("\x06\x04it's", 6)},
        {"#$41#66",
         b("\x06\x02"
           "AB",
           4)},
        {"'a' +\r\n 'b'",
         b("\x06\x02"
           "ab",
           4)},
        {"$10", b("\x02\x10", 2)},
        {"TRUE", b("\x09", 1)},
        {"1", b("\x02\x01", 2)},
        {"37089.0379922107", b("\x05", 1) + formToBinary(oneProperty(QStringLiteral("37089.037992210700000000")))->right(12).left(10)},
        {"{ FF\r\n 7F }", b("\x0A\x02\x00\x00\x00\xFF\x7F", 7)},
    };
    for (const auto &c : cases) {
        const auto back = formToBinary(oneProperty(QString::fromLatin1(c.value)));
        ASSERT_TRUE(back) << c.value << ": " << back.error().text.toStdString();
        EXPECT_EQ(back->mid(back->indexOf("TPF0")).toHex(' '), stream(c.bytes).toHex(' ')) << c.value;
    }
    // A byte-order mark before the text is skipped.
    EXPECT_TRUE(formToBinary(QString(QChar(0xFEFF)).append(oneProperty(QStringLiteral("1")))));
}

// 37089.03799221070 has 16 digits; the zeros after it only fill up to 18 decimals. The loop adds a
// value below one, one with 15 digits before the point, and one too small for fixed notation. Each
// must come back letter for letter.
TEST(FormFile, ExtendedKeepsSixteenDigits)
{
    const auto bin = formToBinary(oneProperty(QStringLiteral("37089.037992210700000000")));
    ASSERT_TRUE(bin);
    const auto text = formToText(*bin);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, oneProperty(QStringLiteral("37089.037992210700000000")));
    for (const char *v : {"0.001234567890123457", "123456789012345.600000000000000000", "-2.5E-30"}) {
        const auto round = formToText(*formToBinary(oneProperty(QString::fromLatin1(v))));
        ASSERT_TRUE(round);
        EXPECT_EQ(*round, oneProperty(QString::fromLatin1(v)));
    }
}

// Floats are written as the form designer writes them: a 5 after the 16th digit (of the value
// to 18 digits) rounds up, and values down to the 18th decimal stay in fixed notation.
TEST(FormFile, FloatTextAsTheDesignerWritesIt)
{
    // In 147.75958251953125 the 17th digit is a 5, so the 16th goes from 2 to 3; rounding halves
    // to even would have left the 2. The value near 1E-4 is limited by its 18th decimal instead
    // and ends in 788. In 9999999999999999.5 the rounding carries through every digit to 1E16,
    // which has too many places for fixed notation.
    const struct
    {
        const char *exact;
        const char *text;
    } cases[] = {
        {"147.75958251953125", "147.759582519531300000"},
        {"-147.75958251953125", "-147.759582519531300000"},
        {"9.99999974737875163555145263671875E-5", "0.000099999997473788"},
        {"0.000123", "0.000123000000000000"},
        {"1E-18", "0.000000000000000001"},
        {"4E-19", "4E-19"}, // below the last decimal: kept rather than written as zero
        {"9999999999999999.5", "1E16"},
        {"37089.03799221070221", "37089.037992210700000000"},
    };
    for (const auto &c : cases) {
        const auto binary = formToBinary(oneProperty(QString::fromLatin1(c.exact)));
        ASSERT_TRUE(binary) << c.exact;
        const auto text = formToText(*binary);
        ASSERT_TRUE(text) << c.exact;
        EXPECT_EQ(*text, oneProperty(QString::fromLatin1(c.text))) << c.exact;
    }
}

TEST(FormFile, DamagedAndCutBinariesAreRefused)
{
    // An intact sample is the base for several cases, so each of them has just the one fault that
    // its name gives.
    const QByteArray good = sample(QStringLiteral("cnpack_ToParse.bin.dfm"));
    // The length cases claim far more than is there: 65535 characters with two present, or
    // 80000000 hex wide characters, whose size in bytes no longer fits 32 bits. Lengths therefore
    // have to be checked against the remaining data before they are used. Value code 16 and flag
    // bit 8 lie just outside the known sets.
    QList<std::pair<std::string, QByteArray>> cases = {
        {"damaged sample", sample(QStringLiteral("jvcl_JvFormParser_damaged.bin.dfm"))},
        {"empty", {}},
        {"one byte", b("\xFF", 1)},
        {"not a resource", "MZ\x90\x00"},
        {"wrong resource type", QByteArray(good).replace(1, 1, "\x0B")},
        {"bad signature", QByteArray(good).replace(good.indexOf("TPF0"), 4, "TPF1")},
        {"unknown value code", stream(b("\x16", 1))},
        {"unknown object flag", stream(b("\x09", 1), b("\xF8", 1))},
        {"string longer than the data",
         stream(b("\x0C\xFF\xFF\x00\x00"
                  "ab",
                  7))},
        {"wide string longer than the data", stream(b("\x12\x00\x00\x00\x80", 5))},
        {"binary longer than the data", stream(b("\x0A\xFF\xFF\xFF\xFF", 5))},
        {"list without its end",
         QByteArray("TPF0\x06TForm1\x05"
                    "Form1\x01P\x01\x02\x01",
                    18)},
    };
    // The cuts run from inside the resource header to a form that lacks just its last byte. A
    // shortened form must be refused and not shown in part.
    for (qsizetype cut : {qsizetype(3), qsizetype(10), qsizetype(30), good.size() / 2, good.size() - 1})
        cases.append({"cut at " + std::to_string(cut), good.left(cut)});
    QByteArray deep("TPF0");
    // Each round opens one more child: class X, an empty name and an empty property list. The 200
    // zeros are more than enough to close the 100 levels, so the data does not run out before the
    // depth counts.
    for (int i = 0; i < 100; ++i)
        deep += QByteArray("\x01X\x00\x00", 4);
    cases.append({"objects nested too deep", deep + QByteArray(200, '\0')});
    QByteArray deepList = stream({});
    // Removing the two closing zeros leaves the stream at the point where the value of P begins.
    // Each 01 that follows opens a list inside the one before, and without a limit on depth a
    // recursive reader would go down 100000 levels.
    deepList.chop(2);
    deepList += QByteArray(100000, '\x01');
    cases.append({"lists nested too deep", deepList});
    for (const auto &[name, data] : cases) {
        const auto text = formToText(data);
        // Only the refusal is checked here, not the wording of the error.
        EXPECT_FALSE(text) << name;
    }
}

TEST(FormFile, SyntaxErrorsNameTheLine)
{
    const struct
    {
        const char *name;
        const char *text;
        int line;
    } cases[] = {
        {"no object", "Left = 1", 1},
        {"missing end", "object A: TA\r\n  Left = 1\r\n", 3},
        {"missing equals", "object A: TA\r\n  Left 1\r\nend", 2},
        {"unterminated string", "object A: TA\r\n  Caption = 'abc\r\nend", 2},
        {"odd hex digits", "object A: TA\r\n  Data = {ABC}\r\nend", 2},
        {"property after a child", "object A: TA\r\n  object B: TB\r\n  end\r\n  Left = 1\r\nend", 4},
        {"text after the last end", "object A: TA\r\nend\r\nobject", 3},
        {"bad number", "object A: TA\r\n  Left = 12x\r\nend", 2},
        {"null in a list", "object A: TA\r\n  L = (\r\n    Null)\r\nend", 3},
        {"wide letter in a name", "object A: T\u0410\r\nend", 1},
    };
    for (const auto &c : cases) {
        // Read as UTF-8, so the Cyrillic letter arrives as one wide character and not as two
        // narrow ones.
        const auto bin = formToBinary(QString::fromUtf8(c.text));
        ASSERT_FALSE(bin) << c.name;
        // Only the line number at the start is fixed; the rest of the message is free to change.
        EXPECT_TRUE(bin.error().text.startsWith(QStringLiteral("Line %1:").arg(c.line)))
            << c.name << ": " << bin.error().text.toStdString();
    }
}

} // namespace
} // namespace orv::test
