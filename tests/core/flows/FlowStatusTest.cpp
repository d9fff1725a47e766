/*
 * Tests what the user is shown about files: the status text and image, the commands a selection
 * enables, the master list, the private list and the navigator tree. The FlowStatusRules tests
 * check the underlying rules on plain values and a temporary file, without the database fixture.
 * The FlowStatus tests store rows and private files for each backend and then read the finished
 * lists. The link between both is the stamp: a private copy is up to date when its stamp equals
 * VersionA in the file row.
 */
#include "FlowFixture.h"

#include "flows/CommandRule.h"
#include "flows/FileStatus.h"
#include "flows/MasterList.h"
#include "flows/NavigatorTree.h"
#include "flows/PrivateList.h"

namespace orv::test {
namespace {

using flows::DisplayStatus;

// Status 2 is decided first by who holds the file, whatever the stamp says. For status 1 the stamp
// decides: -1 means that there is no private copy, a stamp other than VersionA means Changed, and
// an equal one Available.
TEST(FlowStatusRules, DisplayStatusFollowsTheOrderedRules)
{
    struct Case
    {
        const char *name;
        int status;
        const char *lastEdit;
        qint32 stamp;
        DisplayStatus kind;
        const char *text;
        int image;
    };
    // Serves as the row's VersionA in each case; the cases give their private stamps relative to
    // it.
    const qint32 a = 0x5a215c00;
    const Case cases[] = {
        {"no private copy", 1, "AB", -1, DisplayStatus::New, "New By 'AB'", 1},
        {"another stamp", 1, "AB", a + 1, DisplayStatus::Changed, "Changed By 'AB'", 1},
        {"current stamp", 1, "AB", a, DisplayStatus::Available, "Available", 2},
        {"mine", 2, "ADM", a + 7, DisplayStatus::CheckedOutByYou, "Checked Out By You", 0},
        {"mine without a copy", 2, "ADM", -1, DisplayStatus::CheckedOutByYou, "Checked Out By You", 0},
        {"someone else's", 2, "AB", -1, DisplayStatus::CheckedOutByOther, "Checked Out By 'AB'", 3},
        {"initials compare case-sensitively", 2, "adm", a, DisplayStatus::CheckedOutByOther, "Checked Out By 'adm'", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db::FileRow row;
        row.Status = c.status;
        row.LastEdit = QString::fromLatin1(c.lastEdit);
        row.VersionA = a;
        const auto st = flows::fileStatus(row, c.stamp, QStringLiteral("ADM"));
        EXPECT_EQ(st.kind, c.kind);
        EXPECT_EQ(st.text, QString::fromLatin1(c.text));
        EXPECT_EQ(st.image, c.image);
    }
}

// The lists read stamps with statVersion and other code uses getVersion. If the two differed for
// the same file, an unchanged copy would be listed as changed.
TEST(FlowStatusRules, ListStampsAgreeWithOpenedStamps)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.c"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has to exist before it can be stamped, and it is closed first so that no open
    // handle interferes with its time.
    f.close();
    SilentInteraction quiet;
    ASSERT_TRUE(archive::setVersion(file, archive::toStamp(QDateTime(QDate(1999, 2, 3), QTime(14, 5, 7))), quiet));
    EXPECT_EQ(archive::statVersion(file), archive::getVersion(file));
    // A stamp is coarser than one second: 14:05:07 goes in and 14:05:06 comes out. Times must
    // therefore be compared as stamps, not as the original date and time.
    EXPECT_EQ(archive::fromStamp(archive::statVersion(file)), QDateTime(QDate(1999, 2, 3), QTime(14, 5, 6)));
    EXPECT_EQ(archive::statVersion(dir.path()), archive::NoStamp); // a directory is no private copy
    EXPECT_EQ(archive::statVersion(dir.filePath(QStringLiteral("missing.c"))), archive::NoStamp);
}

TEST(FlowStatusRules, SizesRoundTripThroughTheirTextAndSortAsNumbers)
{
    // The last value is 21474836480, which does not fit into 32 bits.
    for (const qint64 n : {qint64(0), qint64(999), qint64(1000), qint64(1234567), qint64(5) << 32})
        EXPECT_EQ(flows::digitsToInt(flows::formatFileSize(n)), n);
    // Everything but the digits is skipped, so separators and a unit do no harm.
    EXPECT_EQ(flows::digitsToInt(QStringLiteral("1.234.567 bytes")), 1234567);

    flows::MasterRow nine, ten;
    nine.size = 9;
    nine.version = QStringLiteral("9.00");
    ten.size = 10;
    ten.version = QStringLiteral("10.00");
    EXPECT_TRUE(flows::masterRowLess(nine, ten, 1)); // size: as numbers
    // As text "10.00" comes before "9.00", because '1' sorts before '9'.
    EXPECT_TRUE(flows::masterRowLess(ten, nine, 2)); // version: as text
    // A row must not be less than itself, or the comparison could not be used for sorting.
    EXPECT_FALSE(flows::masterRowLess(ten, ten, 2)); // equal keys are equal
}

TEST(FlowStatusRules, CommandRuleOfTheMasterView)
{
    const QString me = QStringLiteral("ABCD"); // four-character initials
    const flows::MasterEntry mine {QStringLiteral("Checked Out By You"), me};
    const flows::MasterEntry others {QStringLiteral("Checked Out By 'XY'"), QStringLiteral("XY")};
    const flows::MasterEntry available {QStringLiteral("Available"), QStringLiteral("XY")};
    const flows::MasterEntry changed {QStringLiteral("Changed By 'XY'"), QStringLiteral("XY")};
    // The initials are mine but the file is not checked out, so initials alone must not make an
    // entry count as mine.
    const flows::MasterEntry fresh {QStringLiteral("New By 'ABCD'"), me};
    struct Case
    {
        const char *name;
        QList<flows::MasterEntry> selection;
        // check in, check out, get, remove, request, revert
        std::array<bool, 6> enabled;
    };
    const Case cases[] = {
        {"nothing selected", {}, {false, false, false, false, false, false}},
        {"checked out by me", {mine}, {true, false, false, false, false, true}},
        {"available", {available, available}, {false, true, false, true, false, false}},
        {"available and mine", {available, mine}, {false, false, false, false, false, false}},
        {"held by others", {others, others}, {false, false, true, false, true, false}},
        {"changed and new", {changed, fresh}, {false, false, true, false, false, false}},
        {"mine and others'", {mine, others}, {false, false, false, false, true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = flows::masterCommands(c.selection, me);
        // The order has to match the comment on Case::enabled.
        EXPECT_EQ((std::array<bool, 6> {m.checkIn, m.checkOut, m.get, m.remove, m.request, m.revert}), c.enabled);
        // Open and properties depend only on something being selected, not on its status.
        EXPECT_EQ(m.open, !c.selection.isEmpty());
        EXPECT_EQ(m.properties, !c.selection.isEmpty());
    }
}

// Works from ADM's point of view; AB serves as the other user.
class FlowStatus : public FlowTest
{
protected:
    // ADM's view: a.c available, b.c changed by AB, n.txt new (no private copy), o.c checked out by
    // AB, m.c checked out by ADM; s.c (Source) and x.c (Miscellaneous) as well.
    void seed()
    {
        addFile(QStringLiteral("a.c"), "a");
        addFile(QStringLiteral("b.c"), "b");
        addFile(QStringLiteral("n.txt"), "n");
        addFile(QStringLiteral("o.c"), "o", QStringLiteral("Miscellaneous"));
        addFile(QStringLiteral("m.c"), "m", QStringLiteral("Miscellaneous"));
        // Without the private copy there is no stamp to compare, which makes the file New.
        QFile::remove(privatePath(QStringLiteral("ADM"), QStringLiteral("n.txt")));
        // Changing VersionA in the row has the same effect as a newer version checked in by AB:
        // the stamp of ADM's copy no longer matches.
        ASSERT_TRUE(
            table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), QStringLiteral("b.c")),
                                             {{QStringLiteral("VersionA"), 12345}, {QStringLiteral("LastEdit"), QStringLiteral("AB")}}));
        ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), QStringLiteral("o.c")),
                                                     {{QStringLiteral("Status"), 2}, {QStringLiteral("LastEdit"), QStringLiteral("AB")}}));
        // LastEdit is left as it was after ADM added the file, so this check-out counts as ADM's
        // own.
        ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), QStringLiteral("m.c")),
                                                     {{QStringLiteral("Status"), 2}}));
    }
};

TEST_P(FlowStatus, MasterListAtTheRootCountsAndMarksEveryCategory)
{
    seed();
    auto list = flows::refreshMasterList(adm());
    ASSERT_TRUE(list) << list.error().text.toStdString();
    QStringList rows;
    for (const auto &r : list->rows)
        rows << r.filename + QLatin1Char('=') + r.statusText;
    // Index order: category code, then name.
    EXPECT_EQ(rows,
              (QStringList {QStringLiteral("m.c=Checked Out By You"), QStringLiteral("o.c=Checked Out By 'AB'"),
                            QStringLiteral("a.c=Available"), QStringLiteral("b.c=Changed By 'AB'"), QStringLiteral("n.txt=New By 'ADM'")}));
    // The five files split into a.c as available, o.c (X) and m.c (You) as checked out, and b.c
    // and n.txt as changed or new.
    EXPECT_EQ(list->counts.summary(),
              QStringLiteral("5 File(s). 1 Available, 2 File(s) Checked Out (X: 1/You: 1), 2 File(s) Changed/New."));
    EXPECT_EQ(list->caption, QStringLiteral("Demo - Project Root"));
    // The marks equal the lowest status image in each category: 0 and 3 give 0 for Miscellaneous,
    // and 2, 1 and 1 give 1 for Source.
    EXPECT_EQ(list->marks, (QMap<QString, int> {{QStringLiteral("Miscellaneous"), 0}, {QStringLiteral("Source"), 1}}));
    EXPECT_EQ(list->rows.first().version, QStringLiteral("1.00"));
    EXPECT_EQ(list->rows.first().filesize, QStringLiteral("1"));
    EXPECT_EQ(events().last(), QStringLiteral("Refreshed master list."));
}

TEST_P(FlowStatus, MasterListOfACategoryListsAndMarksOnlyThatCategory)
{
    seed();
    auto list = flows::buildMasterList(adm(), QStringLiteral("Miscellaneous"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rows.size(), 2);
    EXPECT_EQ(list->caption, QStringLiteral("Demo - Category (Miscellaneous)"));
    EXPECT_EQ(list->marks, (QMap<QString, int> {{QStringLiteral("Miscellaneous"), 0}}));
    EXPECT_EQ(list->counts.total(), 2);

    // An unknown category is an error and not an empty list.
    auto gone = flows::buildMasterList(adm(), QStringLiteral("Nope"));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text, QStringLiteral("There is no category 'Nope' in project 'Demo'."));
}

TEST_P(FlowStatus, PrivateListShowsFilesNotUnderControlByTheProjectFilters)
{
    addFile(QStringLiteral("kept.c"), "k"); // under control: never listed
    const QString priv = dir(QStringLiteral("private-ADM"));
    // The names cover one case each: upper-case extension, other extension, no extension and
    // hidden file.
    for (const char *name : {"one.c", "TWO.C", "notes.txt", "data.bin", "noext", ".hidden.c"})
        write(QDir(priv).filePath(QString::fromLatin1(name)), "12345");
    // A directory whose name matches a filter must still be left out.
    QDir(priv).mkdir(QStringLiteral("folder.c"));
    write(QDir(priv).filePath(QStringLiteral("big.txt")), QByteArray(1234, 'x'));

    auto names = [](const flows::PrivateList &l) {
        QStringList out;
        for (const auto &r : l.rows)
            out << r.name;
        return out;
    };
    auto filtered = flows::refreshPrivateList(adm(), false);
    ASSERT_TRUE(filtered);
    // The files of the first filter come before those of the second, and within a filter the order
    // ignores case; otherwise TWO.C would precede one.c. Matching ignores case as well. Row 2,
    // checked below, is therefore big.txt.
    EXPECT_EQ(names(*filtered),
              (QStringList {QStringLiteral("one.c"), QStringLiteral("TWO.C"), QStringLiteral("big.txt"), QStringLiteral("notes.txt")}));
    EXPECT_EQ(filtered->hint, QStringLiteral("4 File(s)."));
    EXPECT_EQ(filtered->rows.at(2).size, 1234);
    EXPECT_EQ(filtered->rows.at(2).sizeText, flows::formatFileSize(1234));
    EXPECT_EQ(events().last(), QStringLiteral("Refreshed private directory."));

    // With true the project filters are ignored.
    auto any = flows::buildPrivateList(adm(), true);
    ASSERT_TRUE(any);
    EXPECT_EQ(names(*any).size(), 6); // data.bin and noext too; no hidden file, no directory, not kept.c

    // Overlapping filters list each file once, where its first filter puts it; with every filter
    // empty nothing is listed.
    struct Overlap
    {
        QString filter1, filter2;
        QStringList listed;
    };
    // In the first case one.c matches both filters and appears once. In the second, the two text
    // files come first through *.txt, and *.* adds only the remaining four, including noext, which
    // has no dot.
    const Overlap overlaps[] = {
        {QStringLiteral("*.c"), QStringLiteral("one.*"), {QStringLiteral("one.c"), QStringLiteral("TWO.C")}},
        {QStringLiteral("*.txt"),
         QStringLiteral("*.*"),
         {QStringLiteral("big.txt"), QStringLiteral("notes.txt"), QStringLiteral("data.bin"), QStringLiteral("noext"),
          QStringLiteral("one.c"), QStringLiteral("TWO.C")}},
        {QStringLiteral("*.*"), QStringLiteral("*.*"), names(*any)},
    };
    for (const Overlap &o : overlaps) {
        SCOPED_TRACE(QString(o.filter1 + QLatin1Char(' ') + o.filter2).toStdString());
        // Written to the project row itself, so adm() has to be called again afterwards for the
        // list to see the new filters.
        ASSERT_TRUE(
            table<db::ProjectRow>().updateWhere({}, {{QStringLiteral("Filter1"), o.filter1}, {QStringLiteral("Filter2"), o.filter2}}));
        const auto list = flows::buildPrivateList(adm(), false);
        ASSERT_TRUE(list);
        EXPECT_EQ(names(*list), o.listed);
        EXPECT_EQ(list->hint, QStringLiteral("%1 File(s).").arg(o.listed.size()));
    }
    ASSERT_TRUE(table<db::ProjectRow>().updateWhere({}, {{QStringLiteral("Filter1"), QString()}, {QStringLiteral("Filter2"), QString()}}));
    EXPECT_TRUE(flows::buildPrivateList(adm(), false)->rows.isEmpty());
}

TEST_P(FlowStatus, NavigatorTreeHoldsCategoriesFilesAndArchivedVersions)
{
    addCategory(QStringLiteral("Docs"), 2);
    addFile(QStringLiteral("b.c"), "b");
    addFile(QStringLiteral("a.c"), "a");
    // 1000 shows that the numbers are sorted as integers: as text it would come before 101. Rows
    // alone are enough, since the tree does not need the archived files.
    for (int v : {107, 101, 1000}) // stored out of order; the tree lists them ascending
        ASSERT_TRUE(table<db::VersionRow>().insert(db::VersionRow {0, QStringLiteral("a.c"), v, 0, {}, {}}));

    auto tree = flows::refreshNavigatorTree(adm());
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->caption, QStringLiteral("Active: Demo"));
    ASSERT_EQ(tree->categories.size(), 3);
    EXPECT_EQ(tree->categories.at(0).description, QStringLiteral("Miscellaneous"));
    // The category codes decide the order, so Docs, added with code 2, comes last and the empty
    // Miscellaneous first.
    EXPECT_EQ(tree->categories.at(0).groupText(), QStringLiteral("[Empty]"));
    const auto &source = tree->categories.at(1);
    EXPECT_EQ(source.groupText(), QStringLiteral("2 File(s)"));
    ASSERT_EQ(source.files.size(), 2);
    EXPECT_EQ(source.files.at(0).name, QStringLiteral("a.c"));
    EXPECT_EQ(source.files.at(0).versions, (QList<int> {101, 107, 1000}));
    EXPECT_TRUE(source.files.at(1).versions.isEmpty());
    EXPECT_EQ(events().last(), QStringLiteral("Refreshed navigator."));

    // The histories of named files alone, as a flow's update of the tree reads them.
    auto some = flows::fileVersions(adm(), {QStringLiteral("a.c"), QStringLiteral("b.c")});
    ASSERT_TRUE(some);
    EXPECT_EQ(some->value(QStringLiteral("a.c")), (QList<int> {101, 107, 1000}));
    // value() returns an empty list for a missing key as well, so contains() is needed to show
    // that a file without history still gets an entry.
    EXPECT_TRUE(some->contains(QStringLiteral("b.c")));
    EXPECT_TRUE(some->value(QStringLiteral("b.c")).isEmpty());
}

// Without its active row AB's workspace cannot be loaded, and the caller gets a text that names
// the user.
TEST_P(FlowStatus, NoActiveProjectIsRefusedWithItsReason)
{
    ASSERT_TRUE(table<db::ActiveRow>().remove(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB"))));
    auto none = flows::Workspace::load(*m_ab);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, QStringLiteral("User 'AB' has no active project set."));
}

// A missing directory is not an error for either list: each file merely has no private copy, and
// the private list is empty.
TEST_P(FlowStatus, VanishedPrivateDirectoryShowsEveryAvailableFileAsNew)
{
    addFile(QStringLiteral("a.c"), "a");
    QDir(dir(QStringLiteral("private-ADM"))).removeRecursively();
    auto list = flows::buildMasterList(adm());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rows.first().statusText, QStringLiteral("New By 'ADM'"));
    EXPECT_TRUE(flows::buildPrivateList(adm(), true)->rows.isEmpty());
}

// Only the FlowStatus tests depend on a backend; the FlowStatusRules tests run once.
INSTANTIATE_TEST_SUITE_P(Backends, FlowStatus, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
