/*
 * Shows a version compare as a summary line above either a table of lines or, for binary content,
 * two hex panes. The constructor takes what it needs from the compare first and then moves the
 * rest into a CompareModel, which feeds the table. The two radio buttons drive showMode, which
 * switches the model and then lays out the columns for that mode. A binary compare builds the same
 * table and buttons but keeps them hidden.
 */
#include "CompareView.h"

#include "CompareModel.h"
#include "HexView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace orv::gui {

namespace {

// One side of a binary compare: its name over its bytes in hex.
QWidget *hexSide(const QString &name, QByteArray bytes, const QString &objectName)
{
    auto *side = new QWidget;
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(name);
    auto *hex = new HexView;
    hex->setObjectName(objectName);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10);
    hex->setFont(font);
    // The size is read before the next statement moves the bytes into the lambda. From then on the
    // view's reader owns them, and each request gets a copy of the range it asked for.
    const qint64 size = bytes.size();
    hex->setData([bytes = std::move(bytes)](qint64 offset, qint64 length) { return bytes.mid(offset, length); }, size);
    caption->setBuddy(hex);
    layout->addWidget(caption);
    layout->addWidget(hex);
    return side;
}

} // namespace

CompareView::CompareView(editor::VersionCompare compare, QWidget *parent)
    : QWidget(parent)
{
    // The summary and the outcome are read while compare is still whole; further down it is moved
    // into the model.
    m_summary = new QLabel(summaryText(compare.result));
    m_summary->setObjectName(QStringLiteral("lblCOMPARESTAT"));
    const bool binary = compare.result.outcome() == editor::TextCompare::Outcome::Binary;
    QWidget *hexes = nullptr;
    if (binary) { // no lines to show: both sides' bytes side by side instead
        auto *splitter = new QSplitter(Qt::Horizontal);
        splitter->setObjectName(QStringLiteral("splHEXCOMPARE"));
        // Only the bytes are moved out here. The names and the result stay in compare, since the
        // model still needs them.
        splitter->addWidget(hexSide(compare.oldName, std::move(compare.oldBytes), QStringLiteral("hexOLD")));
        splitter->addWidget(hexSide(compare.newName, std::move(compare.newBytes), QStringLiteral("hexNEW")));
        hexes = splitter;
    }
    m_model = new CompareModel(std::move(compare), this);
    m_sideBySide = new QRadioButton(QStringLiteral("S&ide by Side"));
    m_sideBySide->setObjectName(QStringLiteral("rdoSIDEBYSIDE"));
    // Checked before the toggle signal is connected, so this does not call showMode; the
    // constructor calls it itself at the end.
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
    // With the section size fixed, the row height has to come from the font: its height plus 2
    // pixels.
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 2);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_summary, 1);
    bar->addWidget(m_sideBySide);
    bar->addWidget(m_unified);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_table);
    if (hexes) {
        // An explicit hide lasts when the parent is shown later, so the table and the buttons stay
        // out of sight. The casts give the list one element type.
        for (QWidget *w : {static_cast<QWidget *>(m_table), static_cast<QWidget *>(m_sideBySide), static_cast<QWidget *>(m_unified)})
            w->hide();
        layout->addWidget(hexes);
    }
    // A switch toggles two buttons, one off and one on. Reacting to the one turned on runs
    // showMode once per switch.
    connect(modes, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        if (on)
            showMode();
    });
    showMode();
}

void CompareView::showMode()
{
    // The mode goes first, because the column numbers used below mean different things in each
    // mode: column 1 is OldText side by side but UnifiedNew in the unified view.
    m_model->setMode(m_unified->isChecked() ? CompareModel::Mode::Unified : CompareModel::Mode::SideBySide);
    QHeaderView *header = m_table->horizontalHeader();
    // A stretched section ignores a width set by code, so every column is made resizable before
    // the widths are set. Otherwise column 1, stretched side by side, could not take its width as
    // a number column.
    header->setSectionResizeMode(QHeaderView::Interactive);
    if (m_model->mode() == CompareModel::Mode::SideBySide) {
        for (int c : {CompareModel::OldNumber, CompareModel::NewNumber})
            m_table->setColumnWidth(c, 56);
        header->setSectionResizeMode(CompareModel::OldText, QHeaderView::Stretch);
        header->setSectionResizeMode(CompareModel::NewText, QHeaderView::Stretch);
    } else {
        // Wide enough for the version names in the header ("1.05 (current)").
        const QFontMetrics metrics(header->font());
        // The name's width plus three average characters, but at least 96 pixels: with 7-pixel
        // characters a 120-pixel name gives 141, while a 60-pixel name comes to 81 and gets 96.
        for (int c : {CompareModel::UnifiedOld, CompareModel::UnifiedNew})
            m_table->setColumnWidth(
                c, std::max(96, metrics.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()) + 3 * metrics.averageCharWidth()));
        header->setSectionResizeMode(CompareModel::UnifiedText, QHeaderView::Stretch);
    }
}

// Static and free of the view's state, so a result can be summed up without building a view. Only
// Different goes on to the line counts; the other outcomes have a fixed sentence.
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
