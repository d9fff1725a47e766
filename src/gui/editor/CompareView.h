#pragma once

#include "editor/VersionCompare.h"

#include <QWidget>

class QLabel;
class QRadioButton;
class QTableView;

namespace orv::gui {

class CompareModel;

// The page of a file window that shows a compare: a line that sums it up, the choice of side by
// side or unified, and the lines.
class CompareView : public QWidget
{
    Q_OBJECT

public:
    explicit CompareView(editor::VersionCompare compare, QWidget *parent = nullptr);

    CompareModel *model() const { return m_model; }
    // "2 line(s) removed, 3 line(s) added.", or what else the compare found.
    static QString summaryText(const editor::TextCompare &result);

private:
    void showMode();

    CompareModel *m_model;
    QLabel *m_summary;
    QRadioButton *m_sideBySide;
    QRadioButton *m_unified;
    QTableView *m_table;
};

} // namespace orv::gui
