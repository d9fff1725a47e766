#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace orv::editor {

// One line of a compare: in both texts, only in the older one or only in the newer one.
struct CompareLine
{
    enum Kind : quint8 { Same, Removed, Added };
    Kind kind = Same;
    int oldNumber = 0; // from 1; 0 for an added line
    int newNumber = 0; // from 1; 0 for a removed line
    QString text; // without its line end
    bool lastWithoutEnd = false; // the last line of its file, with no line break after it
};

// The difference of two versions of a file, line by line; the edit script comes from the dtl
// library. Text is decoded as a file window decodes it (UTF-8, else Windows-1252), so two files
// that differ only in their line ends or encoding hold the same text. A file with a NUL byte
// is binary and compared byte for byte only.
class TextCompare
{
public:
    enum class Outcome {
        Equal, // the same bytes
        Different, // the texts differ
        SameText, // other bytes, the same text
        Binary, // other bytes, at least one of them binary
    };

    static TextCompare compare(const QByteArray &older, const QByteArray &newer);

    Outcome outcome() const { return m_outcome; }
    // Every line of both texts in order; within a change the removed lines come before the added
    // ones. Empty for binary files.
    const QList<CompareLine> &lines() const { return m_lines; }
    int removedCount() const { return m_removed; }
    int addedCount() const { return m_added; }

    // A side-by-side row: indexes into lines(), -1 where that side has no line. A change pairs its
    // removed and added lines in order.
    struct Row
    {
        int left = -1;
        int right = -1;
    };
    QList<Row> sideBySide() const;

    // A hunk: the lines [begin, end) of lines(), the changes with up to `context` unchanged lines
    // around them; changes closer than twice that share one hunk.
    struct Hunk
    {
        int begin = 0;
        int end = 0;
        QString header; // "@@ -oldStart,oldCount +newStart,newCount @@"
    };
    QList<Hunk> hunks(int context = 3) const;

    // The unified form: two header lines naming the versions and the hunks. Binary files and
    // same-text files give their one-line note instead; equal files give nothing.
    QString unified(const QString &oldLabel, const QString &newLabel, int context = 3) const;

private:
    Outcome m_outcome = Outcome::Equal;
    QList<CompareLine> m_lines;
    int m_removed = 0;
    int m_added = 0;
};

QString binaryFilesDifferText();
QString sameTextDifferentBytesText();
QString noNewlineAtEndText();

} // namespace orv::editor
