/*
 * Checks the editor's file handling below the window level, with real files in temporary folders
 * where the disk matters. Text goes from bytes through TextFile to an editable string and back,
 * and the bytes on disk are compared at the end. FileBytes is opened with a count and then read by
 * offset while the file is changed underneath it. HexLayout turns a control's size into metrics,
 * which HexScroll needs before it can move the current line and the view. FileSource and
 * OpenFileTable are tested on plain values without a disk.
 */
#include "../archive/ArchiveTestFiles.h"
#include "editor/FileBytes.h"
#include "editor/FileSource.h"
#include "editor/HexLayout.h"
#include "editor/OpenFileTable.h"
#include "editor/TextFile.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

namespace orv::test {
namespace {

using archive::test::readFile;
using archive::test::writeFile;
using namespace orv::editor;

// One file content and what loading must make of it; the same bytes are also the expected result
// of an unedited save.
struct TextCase
{
    const char *name;
    QByteArray bytes;
    QString text; // as the editor shows it
    bool utf8;
};

class TextFiles : public ::testing::TestWithParam<TextCase>
{
};

// Takes each content through load, save and encode. Saving hands back the very text that was
// loaded, so the encoding, byte-order mark and line ends can only come from what the TextFile
// remembers.
TEST_P(TextFiles, LoadShowsTheTextAndSaveWithoutEditKeepsEveryByte)
{
    const TextCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    writeFile(path, c.bytes);
    const auto file = TextFile::load(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->text(), c.text);
    EXPECT_EQ(file->isUtf8(), c.utf8);
    ASSERT_TRUE(file->save(path, file->text()));
    EXPECT_EQ(readFile(path), c.bytes);
    // The letter x is one byte with the same value in UTF-8 and windows-1252, so one expectation
    // serves all cases. It also follows the last line end, so "hi\n" with a mark must become the
    // mark, "hi\n" and "x".
    const QString edited = file->text() + u'x';
    EXPECT_EQ(*file->encode(edited), c.bytes + QByteArray("x")) << "an added letter adds its byte and nothing else changes";
}

// Line ends are shown as a plain LF whatever the file has. Bytes that are not valid UTF-8 are read
// as windows-1252: E9 before a space cannot start a UTF-8 sequence, so it shows as é. Byte 81 has
// no letter in windows-1252 and shows as U+0081, which lets it be saved again. Only the first
// byte-order mark is taken off; a second one is text and shows as U+FEFF.
const TextCase textCases[] = {
    {"Empty", "", QString(), true},
    {"OneByte", "a", QStringLiteral("a"), true},
    {"LfWithFinalEnd", "a\nb\n", QStringLiteral("a\nb\n"), true},
    {"CrlfWithoutFinalEnd", "a\r\nb", QStringLiteral("a\nb"), true},
    {"Utf8MultiByteLetters", "gr\xC3\xBC\xC3\x9F \xD0\x96\xE2\x82\xAC\r\n", QStringLiteral(u"grüß Ж€\n"), true},
    {"Windows1252HighBytes", "caf\xE9 \x80 \x93x\x94 \x81\r\n", QStringLiteral(u"café € “x” \u0081\n"), false},
    {"Utf8ByteOrderMark", "\xEF\xBB\xBFhi\n", QStringLiteral("hi\n"), true},
    {"Utf8SecondByteOrderMarkIsText", "\xEF\xBB\xBF\xEF\xBB\xBFhi\n", QStringLiteral(u"\uFEFFhi\n"), true},
    {"LoneCrLineEnds", "a\rb\r", QStringLiteral("a\nb\n"), true},
};

INSTANTIATE_TEST_SUITE_P(Encodings, TextFiles, ::testing::ValuesIn(textCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An edited text has lost the original line ends, so encode has to choose one for the whole file.
// In the mixed case two CRLF outvote one LF, and the line after c, which had LF, is written with
// CRLF too.
TEST(TextFile, EditsAreWrittenInTheFilesEncodingAndLineEnds)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString edited;
        QByteArray saved;
    } cases[] = {
        {"crlf lines stay crlf", "a\r\nb\r\n", QStringLiteral("a\nc\nb\n"), "a\r\nc\r\nb\r\n"},
        {"lf lines stay lf", "a\nb", QStringLiteral("a\nb\nc"), "a\nb\nc"},
        {"mixed ends take the most frequent", "a\r\nb\r\nc\nd", QStringLiteral("a\nb\nc\nd\n"), "a\r\nb\r\nc\r\nd\r\n"},
        {"windows-1252 stays single-byte", "\xE9\n", QStringLiteral(u"é€\n"), "\xE9\x80\n"},
        {"utf-8 keeps its mark", "\xEF\xBB\xBF\xC3\xA9", QStringLiteral(u"éé"), "\xEF\xBB\xBF\xC3\xA9\xC3\xA9"},
    };
    for (const auto &c : cases) {
        // Decoding works on bytes in memory, so no file is needed to test the encoding rules.
        const TextFile file = TextFile::decode(c.bytes);
        const auto saved = file.encode(c.edited);
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(*saved, c.saved) << c.name;
    }
    // A lone E9 is not valid UTF-8, which makes this a windows-1252 text. Cyrillic U+0416 has no
    // place there, and encode reports failure instead of writing a question mark.
    EXPECT_FALSE(TextFile::decode("\xE9").encode(QStringLiteral(u"\u0416")))
        << "a letter windows-1252 has no byte for is refused, not replaced";
}

TEST(TextFile, FailedSaveLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    writeFile(path, "old\n");
    const TextFile file = TextFile::decode("old\n");
    // A character the encoding cannot hold, then a directory that cannot take the temporary file.
    const TextFile cp = TextFile::decode("\xE9");
    EXPECT_FALSE(cp.save(path, QStringLiteral(u"\u0416")));
    EXPECT_EQ(readFile(path), QByteArray("old\n"));
    // The folder "missing" does not exist, so the save fails before any file can be created in it.
    EXPECT_FALSE(file.save(dir.filePath(QStringLiteral("missing/f.txt")), QStringLiteral("new\n")));
    // Hidden files are listed as well, so a temporary file left behind by either failed save would
    // show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("f.txt")});
}

// The list's status text counts only for MasterList; the other sources show their own word. Write
// access needs the exact text "Checked Out By You": the same words in lower case stay read-only,
// and so does a private file with that status.
TEST(FileSource, StatusTextAccessAndByteCount)
{
    const struct
    {
        FileSource source;
        const char *listStatus;
        const char *line;
    } cases[] = {
        {FileSource::PrivateList, "Checked Out By You", "Status: Private, (Read-Only)"},
        {FileSource::MasterList, "Checked Out By You", "Status: Checked Out By You, (Read-Write)"},
        {FileSource::MasterList, "Available", "Status: Available, (Read-Only)"},
        {FileSource::MasterList, "checked out by you", "Status: checked out by you, (Read-Only)"},
        {FileSource::External, "", "Status: External, (Read-Only)"},
        {FileSource::Archived, "", "Status: Archived, (Read-Only)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(statusLine(sourceStatusText(c.source, QString::fromLatin1(c.listStatus))), QString::fromLatin1(c.line));
    // All characters but digits are dropped, separators included, so "12.345 KB" gives 12345 and
    // not 12. A text without digits gives 0.
    const std::pair<const char *, qint64> sizes[] = {{"1,234", 1234}, {"12.345 KB", 12345}, {"", 0}, {"bytes", 0}, {"0", 0}};
    for (const auto &[text, n] : sizes)
        EXPECT_EQ(digitsOnly(QString::fromLatin1(text)), n) << text;
}

TEST(OpenFileTable, TwentyWindowsAtATime)
{
    OpenFileTable table;
    // Owners are told apart by address alone, so the values are not set. There is one owner more
    // than there are slots, to ask for a place in a full table.
    int owners[OpenFileTable::SlotCount + 1];
    for (int i = 0; i < OpenFileTable::SlotCount; ++i)
        EXPECT_EQ(table.take(&owners[i], nullptr), i);
    // A full table answers -1 and does not push out an owner.
    EXPECT_EQ(table.take(&owners[OpenFileTable::SlotCount], nullptr), -1);
    EXPECT_EQ(table.used(), 20);
    table.release(&owners[OpenFileTable::SlotCount]); // holds none: nothing is freed
    EXPECT_EQ(table.used(), 20);
    table.release(&owners[7]);
    // Slot 7 is the only free one after the release, so the owner turned away before gets index 7
    // and the other owners keep theirs.
    EXPECT_EQ(table.take(&owners[OpenFileTable::SlotCount], nullptr), 7) << "the first free slot is taken again";
}

TEST(FileBytes, ShowsAtMostTheCountAndNothingPastAShrunkFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    QByteArray data(200000, '\0');
    // The values step by 7 modulo 256, so neighbouring bytes differ and a read shifted by a few
    // bytes gives other data.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    writeFile(path, data);

    // The count is below the 200000 bytes on disk, so the limit under test is the count and not
    // the end of the file.
    auto bytes = FileBytes::open(path, 150000);
    ASSERT_TRUE(bytes);
    EXPECT_EQ((*bytes)->size(), 150000);
    // Offsets 65530 to 65541 lie on both sides of 65536, so the result has to be joined from two
    // parts.
    EXPECT_EQ((*bytes)->read(65530, 12), data.mid(65530, 12)) << "across a block boundary";
    EXPECT_EQ((*bytes)->read(149995, 16), data.mid(149995, 5)) << "stops at the count";
    EXPECT_TRUE((*bytes)->read(150000, 16).isEmpty());

    EXPECT_EQ((*FileBytes::open(path, 1 << 30))->size(), data.size()) << "a count above the size on disk";

    // The file shrinks while the object is open. Size and count were fixed at opening, yet a read
    // must stop at the new end: 16 bytes from 90 give 10, and offset 140000, readable a moment
    // ago, gives none.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 100), 0);
    EXPECT_EQ((*bytes)->read(90, 16), data.mid(90, 10));
    EXPECT_TRUE((*bytes)->read(140000, 16).isEmpty());

    EXPECT_FALSE(FileBytes::open(dir.filePath(QStringLiteral("missing")), 10));
    // Root may read a file whatever its permission bits say, so the check would fail for that
    // user.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
        EXPECT_FALSE(FileBytes::open(path, 10)) << "an unreadable file has no bytes to show";
    }
}

// The bytes keep the file's size, identity and last-write time from the opening: any change on
// disk under them is noticed, and stays noticed.
TEST(FileBytes, NoticesAChangeOnDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    // An hour in the past keeps this stamp apart from the time of any write made while the test
    // runs.
    const QDateTime opened = QDateTime::currentDateTime().addSecs(-3600);
    // The stamp is set after the content, because writing sets the time to now. Each call
    // therefore gives the same content and time.
    auto fresh = [&](const QByteArray &data) {
        writeFile(path, data);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(opened, QFileDevice::FileModificationTime));
    };
    const struct
    {
        const char *name;
        std::function<void()> change; // empty: none
    } cases[] = {
        {"untouched", {}},
        {"other bytes, same size, later stamp",
         [&] {
             // The size stays at 6 bytes and the file is the same one, so the stamp has to give
             // the change away.
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("XY");
             f.setFileTime(opened.addSecs(2), QFileDevice::FileModificationTime);
         }},
        {"grown, same stamp",
         [&] {
             // The file grows from 6 to 10 bytes, which must count as a change.
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("more");
             f.setFileTime(opened, QFileDevice::FileModificationTime);
         }},
        {"replaced by another file",
         [&] {
             // The new file holds the same six bytes, but it is another file. The old one is
             // removed first because QFile::rename does not overwrite an existing target.
             const QString other = dir.filePath(QStringLiteral("other"));
             writeFile(other, "abcdef");
             ASSERT_TRUE(QFile::remove(path) && QFile::rename(other, path));
         }},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(path)); }},
    };
    for (const auto &c : cases) {
        fresh("abcdef");
        auto bytes = FileBytes::open(path, 6);
        ASSERT_TRUE(bytes) << c.name;
        EXPECT_FALSE((*bytes)->changedOnDisk()) << c.name;
        // An empty function converts to false, so the same value decides whether to act and what
        // changedOnDisk must answer.
        if (c.change)
            c.change();
        // Even after a delete or a replacement, the opened object still gives its two bytes.
        EXPECT_EQ((*bytes)->read(0, 2).size(), 2) << c.name << ": reading goes on";
        EXPECT_EQ((*bytes)->changedOnDisk(), bool(c.change)) << c.name;
        if (c.change) {
            // Content, size and stamp are again those from the opening, so the answer has to come
            // from the change found by the call just before.
            fresh("abcdef"); // even put back as it was, the change stays noticed
            EXPECT_TRUE((*bytes)->changedOnDisk()) << c.name;
        }
    }
}

// The expected figures fit four cells a byte with characters, three without, and about ten for the
// address: (50 - 10) / 4 = 10, 50 / 4 = 12 and (50 - 10) / 3 = 13. The result is kept between 1
// and 16.
TEST(HexLayout, BytesPerLineFollowsTheWidth)
{
    // Cells of 10 x 16 pixels (text "D" 9 wide, "A" 18 high).
    const struct
    {
        const char *name;
        int cells;
        bool address;
        bool characters;
        int bytesPerLine;
    } cases[] = {
        {"narrow control keeps one byte", 13, true, true, 1}, {"very wide control stops at sixteen", 400, true, true, 16},
        {"80 cells with addresses", 80, true, true, 16},      {"80 cells without addresses", 80, false, true, 16},
        {"50 cells with addresses", 50, true, true, 10},      {"50 cells without addresses", 50, false, true, 12},
        {"50 cells, no characters", 50, true, false, 13},
    };
    for (const auto &c : cases) {
        // The 5 extra pixels are half a cell, which must not count as a column.
        const HexMetrics m = hexMetrics(18, 9, c.cells * 10 + 5, 100, c.address, c.characters, 1000);
        EXPECT_EQ(m.bytesPerLine, c.bytesPerLine) << c.name;
        // A height of 100 holds six full lines of 16 and a part of the seventh, which has to be
        // painted too.
        EXPECT_EQ(m.visibleLines, 100 / 16 + 1) << c.name;
    }
    const HexMetrics hundred = hexMetrics(18, 9, 800, 100, true, true, 100);
    EXPECT_EQ(hundred.bytesPerLine, 16);
    EXPECT_EQ(hundred.lineCount, 7) << "100 bytes at 16 a line, the last with 4";
    EXPECT_EQ(hexMetrics(18, 9, 800, 100, true, true, 0).lineCount, 0);
    EXPECT_EQ(hexAddressText(0x1F0, 100), QStringLiteral("000001F0:")) << "the offset in the file, not in memory";
    // Addresses have at least eight digits; an offset of 4 GiB needs a ninth and must not be cut.
    EXPECT_EQ(hexAddressText(0x100000000LL, 0x100000010LL), QStringLiteral("100000000:"));
    EXPECT_EQ(hexByteText(0xAB), QStringLiteral("AB"));
}

TEST(HexLayout, KeysMoveTheCurrentLineAndTheViewFollows)
{
    HexScroll s;
    s.setMetrics(hexMetrics(18, 9, 800, 160, true, true, 16000)); // 1000 lines, 11 visible
    ASSERT_EQ(s.metrics().lineCount, 1000);
    const int visible = s.metrics().visibleLines;
    // The height of 160 fits ten lines exactly, but one more is counted for a partly visible line,
    // so ten of the eleven are fully visible.
    ASSERT_EQ(visible, 11);

    EXPECT_EQ(s.key(HexScroll::Key::PageDown), HexScroll::Move::Jump);
    EXPECT_EQ(s.currentLine(), visible);
    EXPECT_EQ(s.topLine() + visible - 2, s.currentLine()) << "the lowest fully visible line";
    EXPECT_EQ(s.key(HexScroll::Key::Down), HexScroll::Move::OneLine);
    EXPECT_EQ(s.key(HexScroll::Key::End), HexScroll::Move::Jump);
    EXPECT_EQ(s.currentLine(), 999);
    // On the last line the key has no effect, and None tells the caller that nothing moved.
    EXPECT_EQ(s.key(HexScroll::Key::Down), HexScroll::Move::None);
    EXPECT_EQ(s.currentLine(), 999);
    s.key(HexScroll::Key::Home);
    EXPECT_EQ(s.topLine(), 0);
    EXPECT_EQ(s.key(HexScroll::Key::Up), HexScroll::Move::None);
    s.click(16 * 3 + 5);
    EXPECT_EQ(s.currentLine(), 3);
    EXPECT_EQ(s.setTopLine(5000), HexScroll::Move::Jump);
    // A top line past the end is held at the last line, which may stand alone at the top of the
    // view.
    EXPECT_EQ(s.topLine(), 999);

    // With no lines the last index would be -1, so every key has to leave the position at 0.
    HexScroll empty;
    empty.setMetrics(hexMetrics(18, 9, 800, 160, true, true, 0));
    for (auto k : {HexScroll::Key::PageDown, HexScroll::Key::End, HexScroll::Key::Down})
        EXPECT_EQ(empty.key(k), HexScroll::Move::None);
    EXPECT_EQ(empty.topLine(), 0);
}

} // namespace
} // namespace orv::test
