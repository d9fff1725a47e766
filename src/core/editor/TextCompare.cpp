/*
 * Compares two files line by line and presents the result as rows side by side, as hunks or as a
 * unified text. compare decodes both files, replaces lines by numbers, lets dtl find the edit
 * script and stores the lines in m_lines with their numbers in each file. The views read that list
 * and rely on its order: within a run of changes, removed lines stand before added ones. Files
 * holding a NUL byte get an outcome but no lines.
 */
#include "TextCompare.h"

#include "TextFile.h"

#include <QHash>
#include <QStringList>

#include <dtl/dtl.hpp>

#include <algorithm>
#include <vector>

namespace orv::editor {

namespace {

struct Lines
{
    QStringList texts;
    bool lastWithoutEnd = false;
};

Lines splitLines(const QByteArray &bytes)
{
    Lines out;
    const QString text = TextFile::decode(bytes).text();
    if (text.isEmpty())
        return out;
    out.texts = text.split(u'\n');
    // A text ending in a line break splits into an empty last piece, which is no line: "a\nb\n"
    // gives a and b, while "a\nb" gives the same two and sets the flag.
    if (out.texts.last().isEmpty())
        out.texts.removeLast();
    else
        out.lastWithoutEnd = true;
    return out;
}

// Lines become numbers, equal numbers for equal lines, so the edit script compares integers. A
// last line without a line break differs from the same text with one: its key ends in a NUL,
// which text never holds (a NUL makes a file binary).
class LineIds
{
public:
    // Both files have to go through the same object, or their numbers could not be compared. A new
    // text gets the count of texts so far: x, y, x becomes 0, 1, 0.
    std::vector<int> of(const Lines &lines)
    {
        std::vector<int> ids;
        ids.reserve(size_t(lines.texts.size()));
        for (qsizetype i = 0; i < lines.texts.size(); ++i) {
            const bool open = lines.lastWithoutEnd && i == lines.texts.size() - 1;
            QString key = lines.texts[i];
            if (open)
                key += QChar(u'\0');
            auto it = m_ids.constFind(key);
            if (it == m_ids.cend())
                it = m_ids.insert(key, int(m_ids.size()));
            ids.push_back(*it);
        }
        return ids;
    }

private:
    QHash<QString, int> m_ids;
};

// With 4 lines before it, a range of 3 reads "5,3", one of 1 "5" and one of 0 "4,0".
QString rangeText(int before, int count)
{
    // A range of one line shows only its number; an empty one the line before it.
    const int start = count ? before + 1 : before;
    return count == 1 ? QString::number(start) : QStringLiteral("%1,%2").arg(start).arg(count);
}

} // namespace

TextCompare TextCompare::compare(const QByteArray &older, const QByteArray &newer)
{
    TextCompare c;
    const bool same = older == newer;
    if (older.contains('\0') || newer.contains('\0')) {
        c.m_outcome = same ? Outcome::Equal : Outcome::Binary;
        return c;
    }
    const Lines oldLines = splitLines(older);
    const Lines newLines = splitLines(newer);
    LineIds ids;
    const std::vector<int> a = ids.of(oldLines);
    const std::vector<int> b = ids.of(newLines);
    dtl::Diff<int, std::vector<int>> diff(a, b);
    diff.compose();

    int oldNo = 0, newNo = 0;
    QList<CompareLine> removed, added;
    // Takes the next old line. For an unchanged line newNo must already be advanced, since it is
    // copied here.
    auto oldLine = [&](CompareLine::Kind kind) {
        ++oldNo;
        return CompareLine {kind, oldNo, kind == CompareLine::Same ? newNo : 0, oldLines.texts[oldNo - 1],
                            oldLines.lastWithoutEnd && oldNo == oldLines.texts.size()};
    };
    // Puts a run of changes out as one block, removed lines first, even where the script mixes
    // them: -a +x -b +y becomes -a -b +x +y.
    auto flush = [&] {
        c.m_removed += int(removed.size());
        c.m_added += int(added.size());
        c.m_lines << removed << added;
        removed.clear();
        added.clear();
    };
    for (const auto &[id, info] : diff.getSes().getSequence()) {
        if (info.type == dtl::SES_DELETE) {
            removed << oldLine(CompareLine::Removed);
        } else if (info.type == dtl::SES_ADD) {
            ++newNo;
            added << CompareLine {CompareLine::Added, 0, newNo, newLines.texts[newNo - 1],
                                  newLines.lastWithoutEnd && newNo == newLines.texts.size()};
        } else {
            flush();
            ++newNo;
            c.m_lines << oldLine(CompareLine::Same);
        }
    }
    // Changes at the end of the files have no unchanged line after them to flush them.
    flush();
    // Bytes that differ without a changed line mean that decoding gave both files the same lines.
    c.m_outcome = same ? Outcome::Equal : c.m_removed + c.m_added ? Outcome::Different : Outcome::SameText;
    return c;
}

QList<TextCompare::Row> TextCompare::sideBySide() const
{
    QList<Row> rows;
    const int n = int(m_lines.size());
    for (int i = 0; i < n;) {
        if (m_lines[i].kind == CompareLine::Same) {
            rows.append({i, i});
            ++i;
            continue;
        }
        int r = i;
        while (r < n && m_lines[r].kind == CompareLine::Removed)
            ++r;
        int a = r;
        while (a < n && m_lines[a].kind == CompareLine::Added)
            ++a;
        // The k-th removed line faces the k-th added one, with -1 filling the shorter side. Three
        // removed at 5 to 7 and one added at 8 give (5,8), (6,-1), (7,-1).
        for (int k = 0; k < std::max(r - i, a - r); ++k)
            rows.append({i + k < r ? i + k : -1, r + k < a ? r + k : -1});
        i = a;
    }
    return rows;
}

QList<TextCompare::Hunk> TextCompare::hunks(int context) const
{
    const int n = int(m_lines.size());
    // Lines of each file before index k.
    std::vector<int> oldBefore(size_t(n) + 1), newBefore(size_t(n) + 1);
    for (int k = 0; k < n; ++k) {
        oldBefore[k + 1] = oldBefore[k] + (m_lines[k].kind != CompareLine::Added);
        newBefore[k + 1] = newBefore[k] + (m_lines[k].kind != CompareLine::Removed);
    }
    auto changed = [&](int k) { return m_lines[k].kind != CompareLine::Same; };
    QList<Hunk> out;
    for (int i = 0; i < n;) {
        while (i < n && !changed(i))
            ++i;
        if (i == n)
            break;
        const int begin = std::max(0, i - context);
        int end = i;
        for (;;) {
            while (end < n && changed(end))
                ++end;
            int next = end;
            while (next < n && !changed(next))
                ++next;
            // Joins changes whose contexts would touch or overlap: with a context of 3, a gap of 6
            // lines stays in one hunk, a gap of 7 starts another.
            if (next < n && next - end <= 2 * context) {
                end = next;
                continue;
            }
            end = std::min(n, end + context);
            break;
        }
        // The end is exclusive; the running counts at both ends differ by the number of lines the
        // hunk covers in that file.
        out.append({begin, end,
                    QStringLiteral("@@ -%1 +%2 @@")
                        .arg(rangeText(oldBefore[begin], oldBefore[end] - oldBefore[begin]),
                             rangeText(newBefore[begin], newBefore[end] - newBefore[begin]))});
        i = end;
    }
    return out;
}

QString TextCompare::unified(const QString &oldLabel, const QString &newLabel, int context) const
{
    switch (m_outcome) {
    case Outcome::Equal:
        return {};
    case Outcome::Binary:
        return binaryFilesDifferText() + u'\n';
    case Outcome::SameText:
        return sameTextDifferentBytesText() + u'\n';
    case Outcome::Different:
        break;
    }
    QString out = QStringLiteral("--- ") + oldLabel + QStringLiteral("\n+++ ") + newLabel + u'\n';
    for (const Hunk &h : hunks(context)) {
        out += h.header + u'\n';
        for (int k = h.begin; k < h.end; ++k) {
            const CompareLine &l = m_lines[k];
            out += QChar(l.kind == CompareLine::Same ? u' ' : l.kind == CompareLine::Removed ? u'-' : u'+') + l.text + u'\n';
            // The line was just given a break that it lacks in the file; this marker says so.
            if (l.lastWithoutEnd)
                out += noNewlineAtEndText() + u'\n';
        }
    }
    return out;
}

QString binaryFilesDifferText()
{
    return QStringLiteral("Binary files differ");
}

QString sameTextDifferentBytesText()
{
    return QStringLiteral("Files differ only in their line ends or encoding");
}

QString noNewlineAtEndText()
{
    return QStringLiteral("\\ No newline at end of file");
}

} // namespace orv::editor
