/*
 * Lets the user write a formatted message to another user and hands it to the message queue as
 * HTML. The constructor builds both faces of the window, then reads the accounts and shows either
 * the compose controls or, with nobody to write to, just the note. Formatting runs in two
 * directions: palette controls change the editor through applyFormat() or its alignment, and
 * updatePalette() copies the format at the cursor back to the controls. The signals are chosen so
 * that this copying back does not format the text again. messageLastEditor() opens the same window
 * with the recipient fixed.
 */
#include "MessageDialog.h"

#include "Session.h"
#include "admin/Logon.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "db/TableAccess.h"
#include "messaging/MessageQueue.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::gui {

namespace {

// Checkable, because updatePalette() shows the format at the cursor through the pressed state.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setCheckable(true);
    return b;
}

// The colours of the colour list, in its order.
const QList<QPair<const char *, QColor>> &colourList()
{
    // "Green" is the half-bright 0x80 shade; full green is listed as "Lime". The other bright and
    // dark pairs, such as "Blue" and "Navy", follow the same pattern.
    static const QList<QPair<const char *, QColor>> colours = {
        {"Black", Qt::black},
        {"Maroon", QColor(0x80, 0, 0)},
        {"Green", QColor(0, 0x80, 0)},
        {"Olive", QColor(0x80, 0x80, 0)},
        {"Navy", QColor(0, 0, 0x80)},
        {"Purple", QColor(0x80, 0, 0x80)},
        {"Teal", QColor(0, 0x80, 0x80)},
        {"Gray", QColor(0x80, 0x80, 0x80)},
        {"Silver", QColor(0xc0, 0xc0, 0xc0)},
        {"Red", Qt::red},
        {"Lime", Qt::green},
        {"Yellow", Qt::yellow},
        {"Blue", Qt::blue},
        {"Fuchsia", Qt::magenta},
        {"Aqua", Qt::cyan},
        {"White", Qt::white},
    };
    return colours;
}

} // namespace

// The message time, m_made, is taken here, so a message carries the time its window was built, not
// the time Send was pressed.
MessageDialog::MessageDialog(Session &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_session(session)
    , m_made(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("TfrmORVANEMessage"));
    setWindowTitle(QStringLiteral("Compose Message"));

    auto *details = new QGroupBox(QStringLiteral("Details"), this);
    details->setObjectName(QStringLiteral("grpDETAILS"));
    m_rcptLabel = new QLabel(QStringLiteral("&Recipient:"), details);
    m_rcptLabel->setObjectName(QStringLiteral("lblRCPT"));
    m_users = new QComboBox(details);
    m_users->setObjectName(QStringLiteral("cmbUSERS"));
    m_users->setEditable(false);
    m_rcptLabel->setBuddy(m_users);
    m_userName = new QLineEdit(details);
    m_userName->setObjectName(QStringLiteral("dedUSERNAME"));
    m_userName->setReadOnly(true);
    auto *dl = new QHBoxLayout(details);
    dl->addWidget(m_rcptLabel);
    dl->addWidget(m_users);
    dl->addWidget(m_userName, 1);

    auto *paletteBox = new QGroupBox(QStringLiteral("Palette"), this);
    paletteBox->setObjectName(QStringLiteral("grpPALETTE"));
    m_fonts = new QFontComboBox(paletteBox);
    m_fonts->setObjectName(QStringLiteral("cmbFontNames"));
    m_size = new QLineEdit(QStringLiteral("8"), paletteBox);
    m_size->setObjectName(QStringLiteral("mskFontSize"));
    m_size->setMaximumWidth(40);
    m_upDown = new QSpinBox(paletteBox);
    m_upDown->setObjectName(QStringLiteral("UpDown1"));
    m_upDown->setRange(6, 300);
    m_upDown->setSingleStep(1);
    m_upDown->setValue(8);
    // Kept narrow because m_size beside it shows the size.
    m_upDown->setMaximumWidth(20);
    m_bold = toolButton(paletteBox, "btnBold", QStringLiteral("B"));
    m_italic = toolButton(paletteBox, "btnItalic", QStringLiteral("I"));
    m_underline = toolButton(paletteBox, "btnUnderline", QStringLiteral("U"));
    m_left = toolButton(paletteBox, "btnLeft", QStringLiteral("Left"));
    m_middle = toolButton(paletteBox, "btnMiddle", QStringLiteral("Centre"));
    m_right = toolButton(paletteBox, "btnRight", QStringLiteral("Right"));
    m_colours = new QComboBox(paletteBox);
    m_colours->setObjectName(QStringLiteral("cmbColours"));
    // The colour travels as item data, from where the colour handler takes it; the name is for
    // display.
    for (const auto &[name, colour] : colourList())
        m_colours->addItem(QString::fromLatin1(name), colour);
    auto *pl = new QHBoxLayout(paletteBox);
    for (QWidget *w :
         std::initializer_list<QWidget *> {m_fonts, m_size, m_upDown, m_bold, m_italic, m_underline, m_left, m_middle, m_right, m_colours})
        pl->addWidget(w);

    auto *content = new QGroupBox(QStringLiteral("C&ontent"), this);
    content->setObjectName(QStringLiteral("grpCONTENT"));
    m_editor = new QTextEdit(content);
    m_editor->setObjectName(QStringLiteral("rchMSG"));
    m_editor->setAcceptRichText(true);
    auto *cl = new QVBoxLayout(content);
    cl->addWidget(m_editor);

    auto *note = new QGroupBox(QStringLiteral("Note"), this);
    note->setObjectName(QStringLiteral("grpNOTE"));
    auto *noteText = new QPlainTextEdit(
        QStringLiteral("No other users have been setup. You must use \nSystem/Maintain/Users to add a user before any \n"
                       "messages can be sent."),
        note);
    noteText->setObjectName(QStringLiteral("memNOTE"));
    noteText->setReadOnly(true);
    auto *nl = new QVBoxLayout(note);
    nl->addWidget(noteText);

    auto *send = new QPushButton(QStringLiteral("&Send"), this);
    send->setObjectName(QStringLiteral("btnSEND"));
    send->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("btnCLOSE"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(send);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(details);
    layout->addWidget(paletteBox);
    layout->addWidget(content, 1);
    layout->addLayout(buttons);
    setFixedSize(600, 440);

    connect(send, &QPushButton::clicked, this, &MessageDialog::send);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // activated comes from the user's choice and not from setCurrentIndex(), so code that sets the
    // recipient has to call recipientChosen() itself.
    connect(m_users, &QComboBox::activated, this, &MessageDialog::recipientChosen);
    // textActivated likewise stays silent when updatePalette() selects a font, so moving the
    // cursor does not reformat text.
    connect(m_fonts, &QFontComboBox::textActivated, this,
            [this](const QString &family) { applyFormat([&](QTextCharFormat &f) { f.setFontFamilies({family}); }); });
    connect(m_size, &QLineEdit::editingFinished, this, &MessageDialog::fontSizeEdited);
    // setText() does not emit editingFinished, so the size has to be applied by a direct call.
    connect(m_upDown, &QSpinBox::valueChanged, this, [this](int v) {
        m_size->setText(QString::number(v));
        fontSizeEdited();
    });
    // clicked, unlike toggled, is not emitted by setChecked(), which updatePalette() calls on
    // these buttons.
    connect(m_bold, &QToolButton::clicked, this,
            [this](bool on) { applyFormat([&](QTextCharFormat &f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }); });
    connect(m_italic, &QToolButton::clicked, this, [this](bool on) { applyFormat([&](QTextCharFormat &f) { f.setFontItalic(on); }); });
    connect(m_underline, &QToolButton::clicked, this,
            [this](bool on) { applyFormat([&](QTextCharFormat &f) { f.setFontUnderline(on); }); });
    // The three buttons are not in an exclusive group. A click toggles just its own button, even
    // off when it was already pressed; updatePalette() then sets them from the real alignment,
    // leaving one pressed.
    for (auto [b, align] : {std::pair {m_left, Qt::AlignLeft}, std::pair {m_middle, Qt::AlignHCenter}, std::pair {m_right, Qt::AlignRight}})
        connect(b, &QToolButton::clicked, this, [this, align = align] {
            m_editor->setAlignment(align);
            updatePalette();
        });
    connect(m_colours, &QComboBox::activated, this, [this](int i) {
        const QColor c = m_colours->itemData(i).value<QColor>();
        applyFormat([&](QTextCharFormat &f) { f.setForeground(c); });
    });
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &MessageDialog::updatePalette);

    // Every account but the support account; the current user is not a recipient.
    QStringList others;
    auto users = db::Table<db::UserRow>(session.db()).rows(db::Where().ne(QStringLiteral("UserInits"), admin::supportInits()));
    if (users)
        for (const auto &u : *users)
            if (u.UserInits != session.currentUser())
                others << u.UserInits;
    // Decides which face is shown: the note alone, or the other three groups with Send enabled.
    const bool alone = others.isEmpty();
    note->setVisible(alone);
    details->setVisible(!alone);
    paletteBox->setVisible(!alone);
    content->setVisible(!alone);
    send->setEnabled(!alone);
    if (alone) {
        // Send is disabled here, so the keyboard starts on the button that works.
        close->setFocus();
    } else {
        m_users->addItems(others);
        m_users->setCurrentIndex(0);
        recipientChosen();
    }
    const int arial = m_fonts->findText(QStringLiteral("Arial"));
    // findText() gives -1 where the font is not installed; the box then keeps its own selection.
    if (arial >= 0)
        m_fonts->setCurrentIndex(arial);
}

// The result has two layers: the read may fail, or succeed without finding the account. Either way
// the name field is emptied, so it does not show the previous user's name.
void MessageDialog::recipientChosen()
{
    auto user = db::Table<db::UserRow>(m_session.db()).first(db::Where().eq(QStringLiteral("UserInits"), m_users->currentText()));
    m_userName->setText(user && *user ? (*user)->Fullname : QString());
}

// Call it after construction, when the list is filled. Initials that are not in the list give
// index -1, and send() then does nothing. Disabling the box keeps the recipient from being
// changed.
void MessageDialog::fixRecipient(const QString &inits)
{
    m_users->setCurrentIndex(m_users->findText(inits));
    recipientChosen();
    m_rcptLabel->setEnabled(false);
    m_users->setEnabled(false);
}

void MessageDialog::fontSizeEdited()
{
    bool ok = false;
    // " 12 " gives 12, while "12pt" or an empty field does not convert and gives 8. The field is
    // rewritten to show the size really applied.
    int size = m_size->text().trimmed().toInt(&ok);
    if (!ok)
        size = 8;
    m_size->setText(QString::number(size));
    applyFormat([size](QTextCharFormat &f) { f.setFontPointSize(size); });
}

// The format starts blank and holds just the changed property, so merging leaves the others alone:
// making red italic text bold keeps it red and italic. Without a selection, the change applies to
// what is typed next.
void MessageDialog::applyFormat(const std::function<void(QTextCharFormat &)> &change)
{
    QTextCharFormat f;
    change(f);
    m_editor->mergeCurrentCharFormat(f);
}

// Runs on cursor moves and after an alignment click.
void MessageDialog::updatePalette()
{
    const QTextCharFormat f = m_editor->currentCharFormat();
    m_bold->setChecked(f.fontWeight() >= QFont::Bold);
    m_italic->setChecked(f.fontItalic());
    m_underline->setChecked(f.fontUnderline());
    const Qt::Alignment a = m_editor->alignment();
    m_middle->setChecked(a & Qt::AlignHCenter);
    m_right->setChecked(a & Qt::AlignRight);
    // Left stands for whatever is neither centred nor right, justified text included.
    m_left->setChecked(!m_middle->isChecked() && !m_right->isChecked());
    // A selection may mix sizes, so the field is left as it is. A size of 0 means the format sets
    // none; 10.5 is shown as 11.
    if (!m_editor->textCursor().hasSelection() && f.fontPointSize() > 0)
        m_size->setText(QString::number(qRound(f.fontPointSize())));
    const QStringList families = f.fontFamilies().toStringList();
    // A family missing from the box gives -1, which leaves no entry selected.
    if (!families.isEmpty())
        m_fonts->setCurrentIndex(m_fonts->findText(families.constFirst()));
}

// The window closes on success. On failure it stays open with the text intact, and a message box
// follows unless the error is marked as shown.
void MessageDialog::send()
{
    if (m_users->currentIndex() < 0)
        return;
    GuiInteraction ui(this);
    // toHtml() begins with the DOCTYPE that ContentView::showNotes() looks for, so the message is
    // displayed as rich text, not as markup.
    auto sent = messaging::sendText(m_session, m_users->currentText(), m_editor->toHtml(), m_made, ui);
    if (sent)
        accept();
    else if (!sent.error().shown())
        MessageBoxes::error(this, sent.error().text);
}

// Both refusals come before the window is built, so no account is read for them.
void MessageDialog::messageLastEditor(Session &session, QWidget *parent, const QString &lastEdit)
{
    if (lastEdit.isEmpty()) {
        MessageBoxes::error(parent, QStringLiteral("There is no user information available\nfor the file(s) selected."));
        return;
    }
    if (lastEdit == session.currentUser()) {
        MessageBoxes::error(parent, messaging::toSelfText());
        return;
    }
    // In an optional so that it can end before exec(); otherwise the busy cursor would stay while
    // the user writes.
    std::optional<BusyCursor> busy(std::in_place); // while the window reads the users
    MessageDialog window(session, parent);
    window.fixRecipient(lastEdit);
    busy.reset();
    window.exec();
}

} // namespace orv::gui
