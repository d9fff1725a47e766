/*
 * Lists one user's received messages above a pane with the text of the selected one. All reading
 * happens in reload, which stores each message's text and an identifying key in its row, so
 * selecting a row needs no further read. Selection changes and reloads both end in showSelected,
 * which passes the stored text to the pane. The wording of kinds and answers comes from static
 * functions that use no window state.
 */
#include "MessagesWindow.h"

#include "ContentView.h"
#include "common/MessageBoxes.h"
#include "messaging/EventViewerData.h"
#include "messaging/MessageQueue.h"
#include "messaging/ReceivedLog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv::gui {

namespace {

// The order must match the header labels and the string list that reload gives each row.
// AnswerColumn has to stay last, as it also ends the resizing loop.
enum Column { ReceivedColumn, FromColumn, KindColumn, AnswerColumn };
// Both values sit in column 0 of a row. Roles from Qt::UserRole upwards are free for the
// application, so they do not disturb the displayed text.
constexpr int kTextRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;

} // namespace

MessagesWindow::MessagesWindow(const QString &inits, QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_inits(inits)
{
    setObjectName(QStringLiteral("TfrmORVANEMessages"));
    setWindowTitle(QStringLiteral("Received Messages"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstMESSAGES"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({QStringLiteral("Received"), QStringLiteral("From"), QStringLiteral("Kind"), QStringLiteral("Answer")});
    m_list->header()->setStretchLastSection(true);
    m_content = new ContentView(this);
    m_content->setObjectName(QStringLiteral("rchMSG"));
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_list);
    split->addWidget(m_content);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCOUNT"));
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnCLOSE"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    bottom->addWidget(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    resize(640, 480);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &MessagesWindow::showSelected);
    // Comes last because reload writes to the list, the count label and the content pane, which
    // must all exist by then.
    reload();
}

QString MessagesWindow::kindText(int msgType)
{
    switch (msgType) {
    case messaging::MsgText:
        return QStringLiteral("Message");
    case messaging::MsgFileRequest:
        return QStringLiteral("File request");
    case messaging::MsgReplyPositive:
        return QStringLiteral("Positive response");
    case messaging::MsgReplyNegative:
        return QStringLiteral("Negative response");
    case messaging::MsgReleased:
        return QStringLiteral("Files released");
    // A type without a case here is still listed, under this general name.
    default:
        return QStringLiteral("Unknown response");
    }
}

QString MessagesWindow::answerText(int msgType, const QString &answer)
{
    // Tested before the answer itself, so that a notice shows a blank and not "(not answered)".
    if (!messaging::isAnswerable(msgType))
        return QString(); // a notice needs none
    if (answer.isEmpty())
        return QStringLiteral("(not answered)");
    // Only the first letter is raised and the rest is kept: "positive" is shown as "Positive".
    return answer == QLatin1String("none") ? QStringLiteral("None") : answer.left(1).toUpper() + answer.mid(1);
}

void MessagesWindow::reload()
{
    // The key is copied before the list is cleared, because clear() deletes the items and leaves
    // this pointer dangling.
    const QTreeWidgetItem *current = m_list->currentItem();
    const QString keep = current ? current->data(0, kKeyRole).toString() : QString();
    auto messages = messaging::receivedMessages(m_inits);
    // A failed read returns before clear(), so the rows already listed stay.
    if (!messages) {
        MessageBoxes::error(this, messages.error().text);
        return;
    }
    m_list->clear();
    QTreeWidgetItem *select = nullptr;
    for (const messaging::ReceivedMessage &m : *messages) {
        const QStringList when = messaging::displayDateTime(m.received.date(), m.received.time());
        const QString from = m.fromName.isEmpty() ? m.from : QStringLiteral("%1 (%2)").arg(m.from, m.fromName);
        auto *item = new QTreeWidgetItem(m_list, {when.join(QLatin1Char(' ')), from, kindText(m.msgType), answerText(m.msgType, m.answer)});
        const QStringList sent = messaging::displayDateTime(m.sent.date(), m.sent.time());
        item->setToolTip(ReceivedColumn, QStringLiteral("Sent on %1 at %2.").arg(sent.at(0), sent.at(1)));
        item->setData(0, kTextRole, m.text);
        // Identifies a message across reloads, when the items themselves are new: number 7 from AB
        // gives "7|", the time sent, then "|AB". The last two values are filled in together, so a
        // percent sign in one is not taken for a placeholder.
        const QString key = QStringLiteral("%1|%2|%3").arg(m.unique).arg(m.sent.toString(Qt::ISODate), m.from);
        item->setData(0, kKeyRole, key);
        if (key == keep)
            select = item;
    }
    // Leaves out the last column, which stretches to fill the remaining width.
    for (int c = ReceivedColumn; c < AnswerColumn; ++c)
        m_list->resizeColumnToContents(c);
    m_count->setText(QStringLiteral("%1 message(s)").arg(messages->size()));
    // Falls back to the top row when the earlier message is gone. For an empty list,
    // topLevelItem(0) is null and nothing is selected.
    m_list->setCurrentItem(select ? select : m_list->topLevelItem(0));
    // Called directly as well, because the signal comes only when the current item changes; with
    // an empty list the pane must still be emptied.
    showSelected();
}

void MessagesWindow::showSelected()
{
    const QTreeWidgetItem *item = m_list->currentItem();
    m_content->showNotes(item ? item->data(0, kTextRole).toString() : QString());
}

} // namespace orv::gui
