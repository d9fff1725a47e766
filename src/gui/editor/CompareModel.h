#pragma once

#include "editor/VersionCompare.h"

#include <QAbstractTableModel>

namespace orv::gui {

// The lines of a compare as a table: side by side (line and text of each version, a change's
// removed and added lines paired), or unified (the hunks with their headers, a line's numbers in
// both versions and its text after its mark).
class CompareModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Mode { SideBySide, Unified };
    enum SideBySideColumn { OldNumber, OldText, NewNumber, NewText };
    enum UnifiedColumn { UnifiedOld, UnifiedNew, UnifiedText };
    // What a row is, for its colour: CompareLine::Kind, a header or a note.
    static constexpr int KindRole = Qt::UserRole;
    enum RowKind { Same = editor::CompareLine::Same, Removed, Added, Header, Note };

    explicit CompareModel(editor::VersionCompare compare, QObject *parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    const editor::VersionCompare &compare() const { return m_compare; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // A unified row: a line of the compare, or a hunk header or the no-line-break note.
    struct UnifiedRow
    {
        int line = -1;
        RowKind kind = Same;
        QString text; // headers and notes
    };
    QVariant sideBySideData(int row, int column, int role) const;
    QVariant unifiedData(int row, int column, int role) const;
    static QVariant background(int kind);

    editor::VersionCompare m_compare;
    Mode m_mode = Mode::SideBySide;
    QList<editor::TextCompare::Row> m_sideRows;
    QList<UnifiedRow> m_unifiedRows;
};

} // namespace orv::gui
