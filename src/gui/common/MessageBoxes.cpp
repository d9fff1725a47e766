/*
 * Shows the program's boxes or, while a BoxScript exists, hands them to it. The simple calls all
 * go through show, which looks at g_script first; informWithCheck builds its own box because it
 * must read the tick. Scripts form a chain through m_previous, with the newest in g_script.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>

namespace orv::gui {

namespace {

// The newest live script, not owned; null when boxes are really shown.
BoxScript *g_script = nullptr;

QMessageBox::Icon iconOf(MessageBoxes::Kind kind)
{
    switch (kind) {
    case MessageBoxes::Kind::Information:
        return QMessageBox::Information;
    case MessageBoxes::Kind::Warning:
        return QMessageBox::Warning;
    case MessageBoxes::Kind::Error:
        return QMessageBox::Critical;
    case MessageBoxes::Kind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    // Each standard button is a single bit, so the loop tries them from the lowest up: for Yes |
    // No it returns Yes, whose bit is the lower one.
    for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons.testFlag(static_cast<QMessageBox::StandardButton>(bit)))
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::NoButton;
}

} // namespace

QString MessageBoxes::title(Kind kind)
{
    switch (kind) {
    case Kind::Information:
        return QStringLiteral("Information");
    case Kind::Warning:
        return QStringLiteral("Warning");
    case Kind::Error:
        return QStringLiteral("Error");
    case Kind::Confirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

void MessageBoxes::information(QWidget *parent, const QString &text)
{
    show(parent, Kind::Information, text, QMessageBox::Ok);
}

void MessageBoxes::warning(QWidget *parent, const QString &text)
{
    show(parent, Kind::Warning, text, QMessageBox::Ok);
}

void MessageBoxes::error(QWidget *parent, const QString &text)
{
    show(parent, Kind::Error, text, QMessageBox::Ok);
}

bool MessageBoxes::informWithCheck(QWidget *parent, const QString &text, const QString &checkText)
{
    if (g_script) {
        // The button is not used, but the call still takes one queued answer if there is any; the
        // tick has a queue of its own.
        g_script->take(BoxScript::Box {Kind::Information, text, QMessageBox::Ok}, QMessageBox::Ok);
        return g_script->takeCheck();
    }
    // Without a parent, the box is tied to the open modal dialog, else to the active window.
    if (!parent)
        parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    QMessageBox box(iconOf(Kind::Information), title(Kind::Information), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // The check box belongs to the local box, so its state must be read before this function
    // returns.
    auto *check = new QCheckBox(checkText, &box);
    box.setCheckBox(check);
    box.exec();
    return check->isChecked();
}

bool MessageBoxes::confirm(QWidget *parent, const QString &text, QMessageBox::StandardButton defaultButton)
{
    return show(parent, Kind::Confirmation, text, QMessageBox::Yes | QMessageBox::No, defaultButton) == QMessageBox::Yes;
}

QMessageBox::StandardButton MessageBoxes::show(QWidget *parent, Kind kind, const QString &text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    if (g_script)
        return g_script->take(BoxScript::Box {kind, text, buttons}, defaultButton);
    if (!parent)
        parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    QMessageBox box(iconOf(kind), title(kind), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

BoxScript::BoxScript()
    : m_previous(g_script)
{
    g_script = this;
}

BoxScript::~BoxScript()
{
    // Scripts must end in the reverse order of their making, as nested scopes do; otherwise
    // g_script would point to one that is gone.
    g_script = m_previous;
}

BoxScript *BoxScript::active()
{
    return g_script;
}

QStringList BoxScript::texts() const
{
    QStringList out;
    for (const auto &b : m_boxes)
        out << b.text;
    return out;
}

QStringList BoxScript::texts(MessageBoxes::Kind kind) const
{
    QStringList out;
    for (const auto &b : m_boxes) {
        if (b.kind == kind)
            out << b.text;
    }
    return out;
}

QMessageBox::StandardButton BoxScript::take(const Box &box, QMessageBox::StandardButton defaultButton)
{
    m_boxes.append(box);
    // Runs before the answers are looked at, so onShow can still queue the answer to this very
    // box.
    if (onShow)
        onShow(box);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    // A default the box does not offer is passed over: Ok on a Yes/No box ends in Yes.
    if (defaultButton != QMessageBox::NoButton && box.buttons.testFlag(defaultButton))
        return defaultButton;
    return firstButton(box.buttons);
}

} // namespace orv::gui
