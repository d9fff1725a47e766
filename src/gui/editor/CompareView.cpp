#include "CompareView.h"

#include "CompareModel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace orv::gui {

CompareView::CompareView(editor::VersionCompare compare, QWidget *parent)
    : QWidget(parent)
{
    m_summary = new QLabel(summaryText(compare.result));
    m_summary->setObjectName(QStringLiteral("lblCOMPARESTAT"));
    m_model = new CompareModel(std::move(compare), this);
    m_sideBySide = new QRadioButton(QStringLiteral("S&ide by Side"));
    m_sideBySide->setObjectName(QStringLiteral("rdoSIDEBYSIDE"));
    m_sideBySide->setChecked(true);
    m_unified = new QRadioButton(QStringLiteral("&Unified"));
    m_unified->setObjectName(QStringLiteral("rdoUNIFIED"));
    auto *modes = new QButtonGroup(this);
    modes->addButton(m_sideBySide);
    modes->addButton(m_unified);

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("grdCOMPARE"));
    m_table->setModel(m_model);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Rows of one height: large files scroll without measuring every line.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    m_table->setFont(font);
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 2);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_summary, 1);
    bar->addWidget(m_sideBySide);
    bar->addWidget(m_unified);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_table);
    connect(modes, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        if (on)
            showMode();
    });
    showMode();
}

void CompareView::showMode()
{
    m_model->setMode(m_unified->isChecked() ? CompareModel::Mode::Unified : CompareModel::Mode::SideBySide);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    if (m_model->mode() == CompareModel::Mode::SideBySide) {
        for (int c : {CompareModel::OldNumber, CompareModel::NewNumber})
            m_table->setColumnWidth(c, 56);
        header->setSectionResizeMode(CompareModel::OldText, QHeaderView::Stretch);
        header->setSectionResizeMode(CompareModel::NewText, QHeaderView::Stretch);
    } else {
        for (int c : {CompareModel::UnifiedOld, CompareModel::UnifiedNew})
            m_table->setColumnWidth(c, 96);
        header->setSectionResizeMode(CompareModel::UnifiedText, QHeaderView::Stretch);
    }
}

QString CompareView::summaryText(const editor::TextCompare &result)
{
    using Outcome = editor::TextCompare::Outcome;
    switch (result.outcome()) {
    case Outcome::Equal:
        return QStringLiteral("No differences.");
    case Outcome::Binary:
        return editor::binaryFilesDifferText() + u'.';
    case Outcome::SameText:
        return editor::sameTextDifferentBytesText() + u'.';
    case Outcome::Different:
        break;
    }
    return QStringLiteral("%1 line(s) removed, %2 line(s) added.").arg(result.removedCount()).arg(result.addedCount());
}

} // namespace orv::gui
