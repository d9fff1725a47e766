/*
 * Shows one received message and sends the user's response. The constructor takes over the
 * message, fills in the details and content, and leads the three buttons to respond, as
 * keyPressEvent does for a plain Esc. There the code goes to the message queue, the claim on the
 * message is released and the dialog closes. The title bar's close box bypasses that path, so the
 * claim stays with the dialog until it is destroyed. Saving the content as text is independent of
 * answering.
 */
#include "RequestDialog.h"

#include "ContentView.h"

#include "Session.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "messaging/EventViewerData.h"
#include "messaging/MessageQueue.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace orv::gui {

namespace {

// Unset and empty differ: unset opens the real save dialog, empty acts as a cancelled one.
std::optional<QString> g_savePath;

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then click
    // one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

RequestDialog::RequestDialog(Session &session, messaging::Presented message, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_session(session)
    , m_message(std::move(message))
{
    setObjectName(QStringLiteral("TfrmORVANERequest"));
    setWindowTitle(QStringLiteral("Message Received ..."));

    auto *details = new QGroupBox(QStringLiteral("Details"), this);
    auto *icon = new QLabel(details);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    m_details = new QPlainTextEdit(details);
    m_details->setObjectName(QStringLiteral("memDETAILS"));
    m_details->setReadOnly(true);
    // Room for the two lines of text set below, plus 12 pixels for the frame and margins: a line
    // spacing of 16 gives a height of 44.
    m_details->setFixedHeight(m_details->fontMetrics().lineSpacing() * 2 + 12);
    auto *dl = new QHBoxLayout(details);
    dl->addWidget(icon);
    dl->addWidget(m_details, 1);

    auto *content = new QGroupBox(QStringLiteral("Content"), this);
    auto *view = new ContentView(content);
    // The member has the base type, which is enough for the later uses; the local pointer is kept
    // for the call to showNotes.
    m_content = view;
    m_content->setObjectName(QStringLiteral("rchMSG"));
    m_content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Replaces the browser's built-in context menu with a signal, which opens the popup below.
    m_content->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("popCONTENT"));
    QAction *save = popup->addAction(QStringLiteral("&Save as text"));
    save->setObjectName(QStringLiteral("mniSAVEAS"));
    connect(save, &QAction::triggered, this, &RequestDialog::saveAsTextClicked);
    connect(m_content, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint &pos) { popup->popup(m_content->mapToGlobal(pos)); });
    auto *cl = new QVBoxLayout(content);
    cl->addWidget(m_content);

    auto *bar = new QGroupBox(QStringLiteral("Response"), this);
    auto *pos = button(bar, "btnPOS", QStringLiteral("&Positive"), QStringLiteral("Send a positive response to sender of this message."));
    auto *neg = button(bar, "btnNEG", QStringLiteral("&Negative"), QStringLiteral("Send a negative response to sender of this message."));
    auto *none = button(bar, "btnNONE", QStringLiteral("N&one"), QStringLiteral("Close. Send no response to sender."));
    auto *bl = new QHBoxLayout(bar);
    bl->addStretch(1);
    bl->addWidget(pos);
    bl->addWidget(neg);
    bl->addWidget(none);
    connect(pos, &QPushButton::clicked, this, [this] { respond(messaging::MsgReplyPositive); });
    connect(neg, &QPushButton::clicked, this, [this] { respond(messaging::MsgReplyNegative); });
    // Code 0 means no response, but it takes the same path through messaging::answer as the two
    // replies.
    connect(none, &QPushButton::clicked, this, [this] { respond(0); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(details);
    layout->addWidget(content, 1);
    layout->addWidget(bar);
    setFixedSize(520, 420);

    // Read from the member, because the parameter was moved from in the initialiser list.
    const auto &row = m_message.row;
    const QStringList when = messaging::displayDateTime(row.ReqDate, row.ReqTime);
    // All four values are filled in by one arg() call, so a percent sign in a user's name is not
    // taken for a placeholder.
    m_details->setPlainText(QStringLiteral("Message received, text follows ...\nFrom '%1' (%2), on %3 at %4.")
                                .arg(row.FromUserInits, m_message.sender.Fullname, when.at(0), when.at(1)));
    view->showNotes(row.Notes);
    // It comes while the user may be typing elsewhere: it takes no focus when it shows, and no
    // button answers Enter, so a stray key neither dismisses nor answers it. Once the user turns
    // to it, the focus starts in the content.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_content->setFocus();
}

// Esc is N&one, the cancel button; the title bar's close box leaves the message queued.
void RequestDialog::respond(int code)
{
    // The dialog is the parent for any box that answering raises. It closes afterwards whatever
    // the outcome, since the result is not used.
    GuiInteraction ui(this);
    (void)messaging::answer(m_session, m_message.row, code, ui); // refusals have shown their box
    // Given up only after the answer has been handled, and before accept(), whose finished signal
    // sets off the list reload and the deletion of this dialog.
    m_message.claim.release();
    accept();
}

void RequestDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog itself would meet Esc with reject(), which closes the window without calling
    // respond. Esc with a modifier is left to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        respond(0);
        return;
    }
    QDialog::keyPressEvent(event);
}

QString RequestDialog::contentText() const
{
    return m_content->toPlainText();
}

bool RequestDialog::saveAsText(const QString &path)
{
    QSaveFile file(path);
    // The steps run in order and stop at the first failure. QSaveFile writes to a temporary file
    // and replaces the target only in commit(), so an existing file keeps its contents when a step
    // fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(contentText().toUtf8()) < 0 || !file.commit()) {
        MessageBoxes::error(this, QStringLiteral("Unable to save '%1'.\n\n>> %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

void RequestDialog::setSavePathForTesting(std::optional<QString> path)
{
    g_savePath = std::move(path);
}

void RequestDialog::saveAsTextClicked()
{
    QString path;
    if (g_savePath) {
        path = *g_savePath;
    } else {
        QFileDialog dialog(this, QStringLiteral("Save as text"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("Text files (*.txt)"));
        // Added when the typed name has no suffix: "reply" becomes "reply.txt".
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    // An empty path means that the user cancelled, so nothing is written and no box appears.
    if (!path.isEmpty())
        saveAsText(path);
}

} // namespace orv::gui
