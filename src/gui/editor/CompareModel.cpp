/*
 * Turns a finished compare into table rows for two layouts and lets a view switch between them.
 * Both row lists are built once in the constructor and hold indexes into m_compare.result.lines(),
 * so the compare must stay unchanged for the life of the model. setMode only selects which list
 * rowCount, columnCount, data and headerData answer from. An index below zero marks a cell or row
 * without a compare line.
 */
#include "CompareModel.h"

#include <QBrush>
#include <QColor>

namespace orv::gui {

namespace {

// The background of a side that has no line in this row.
constexpr int NoLine = -1;

} // namespace

// m_sideRows is computed from m_compare, so m_compare has to stay declared before it in the class.
CompareModel::CompareModel(editor::VersionCompare compare, QObject *parent)
    : QAbstractTableModel(parent)
    , m_compare(std::move(compare))
    , m_sideRows(m_compare.result.sideBySide())
{
    const auto &lines = m_compare.result.lines();
    for (const auto &hunk : m_compare.result.hunks()) {
        m_unifiedRows.append({-1, Header, hunk.header});
        for (int k = hunk.begin; k < hunk.end; ++k) {
            // The cast needs RowKind to list Same, Removed and Added with the same values as
            // CompareLine::Kind.
            m_unifiedRows.append({k, RowKind(lines[k].kind), {}});
            if (lines[k].lastWithoutEnd)
                m_unifiedRows.append({-1, Note, editor::noNewlineAtEndText()});
        }
    }
}

void CompareModel::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    // The column count changes with the mode, from 4 to 3 or back, so the views need a full reset.
    beginResetModel();
    m_mode = mode;
    endResetModel();
}

int CompareModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_mode == Mode::SideBySide ? m_sideRows.size() : m_unifiedRows.size());
}

int CompareModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_mode == Mode::SideBySide ? 4 : 3;
}

QVariant CompareModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_mode == Mode::SideBySide ? sideBySideData(index.row(), index.column(), role) : unifiedData(index.row(), index.column(), role);
}

QVariant CompareModel::sideBySideData(int row, int column, int role) const
{
    const auto &r = m_sideRows[row];
    const bool old = column == OldNumber || column == OldText;
    const int line = old ? r.left : r.right;
    // The kind belongs to one half of the row, not to the whole: in a paired change the left cells
    // are Removed while the right cells are Added, and a half without a line gets the filler
    // colour.
    const int kind = line < 0 ? NoLine : m_compare.result.lines()[line].kind;
    switch (role) {
    case Qt::DisplayRole: {
        if (line < 0)
            return {};
        const auto &l = m_compare.result.lines()[line];
        if (column == OldNumber || column == NewNumber)
            return old ? l.oldNumber : l.newNumber;
        return l.text;
    }
    case KindRole:
        return kind;
    case Qt::BackgroundRole:
        return background(kind);
    case Qt::TextAlignmentRole:
        return column == OldNumber || column == NewNumber ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default:
        return {};
    }
}

QVariant CompareModel::unifiedData(int row, int column, int role) const
{
    const auto &r = m_unifiedRows[row];
    switch (role) {
    case Qt::DisplayRole: {
        if (r.line < 0)
            return column == UnifiedText ? QVariant(r.text) : QVariant();
        const auto &l = m_compare.result.lines()[r.line];
        // A line number of 0 means that the line does not exist in that version, and the cell
        // stays blank.
        if (column == UnifiedOld)
            return l.oldNumber ? QVariant(l.oldNumber) : QVariant();
        if (column == UnifiedNew)
            return l.newNumber ? QVariant(l.newNumber) : QVariant();
        // The mark becomes part of the cell text: a removed line "x" reads "-x", an unchanged one
        // " x".
        const QChar mark = l.kind == editor::CompareLine::Same ? u' ' : l.kind == editor::CompareLine::Removed ? u'-' : u'+';
        return QString(mark + l.text);
    }
    case KindRole:
        return int(r.kind);
    case Qt::BackgroundRole:
        return background(r.kind);
    case Qt::TextAlignmentRole:
        return column == UnifiedText ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant CompareModel::background(int kind)
{
    switch (kind) {
    case Removed:
        return QBrush(QColor(0xff, 0xd7, 0xd7));
    case Added:
        return QBrush(QColor(0xd7, 0xf5, 0xd7));
    case Header:
        return QBrush(QColor(0xdd, 0xe6, 0xf4));
    case NoLine:
        return QBrush(QColor(0xee, 0xee, 0xee));
    // Same and Note rows get no brush and keep the view's own background.
    default:
        return {};
    }
}

QVariant CompareModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (m_mode == Mode::SideBySide) {
        switch (section) {
        case OldText:
            return m_compare.oldName;
        case NewText:
            return m_compare.newName;
        default:
            return QStringLiteral("Line");
        }
    }
    // Here the version names stand over the number columns, because both versions share the one
    // text column.
    switch (section) {
    case UnifiedOld:
        return m_compare.oldName;
    case UnifiedNew:
        return m_compare.newName;
    default:
        return QStringLiteral("Text");
    }
}

} // namespace orv::gui
