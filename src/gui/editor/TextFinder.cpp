/*
 * Asks for a text and selects its next occurrence in an editor, keeping the text in m_text so that
 * findAgain can repeat the search without asking.
 */
#include "TextFinder.h"

#include "common/MessageBoxes.h"

#include <QInputDialog>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace orv::gui {

TextFinder::TextFinder()
{
    askText = [](QWidget *parent, const QString &last) {
        return QInputDialog::getText(parent, QStringLiteral("Find"), QStringLiteral("&Find what:"), QLineEdit::Normal, last);
    };
}

QString textNotFoundText(const QString &text)
{
    return QStringLiteral("'%1' was not found.").arg(text);
}

void TextFinder::find(QPlainTextEdit *editor, QWidget *parent)
{
    if (!editor)
        return;
    const QString asked = askText(parent, editor->textCursor().hasSelection() ? editor->textCursor().selectedText() : m_text);
    // A cancel and an empty answer look the same here, and both keep the earlier text for
    // findAgain.
    if (asked.isEmpty())
        return;
    m_text = asked;
    search(editor, parent);
}

void TextFinder::findAgain(QPlainTextEdit *editor, QWidget *parent)
{
    if (m_text.isEmpty())
        find(editor, parent);
    else if (editor)
        search(editor, parent);
}

void TextFinder::search(QPlainTextEdit *editor, QWidget *parent)
{
    if (editor->find(m_text))
        return;
    // Searching from the top moves the caret, so the old cursor is kept and put back, selection
    // included, when nothing is found.
    const QTextCursor before = editor->textCursor();
    editor->moveCursor(QTextCursor::Start); // on from the top
    if (!editor->find(m_text)) {
        editor->setTextCursor(before);
        MessageBoxes::information(parent, textNotFoundText(m_text));
    }
}

} // namespace orv::gui
