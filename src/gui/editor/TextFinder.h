#pragma once

#include <QString>
#include <functional>

class QPlainTextEdit;
class QWidget;

namespace orv::gui {

// Find and Search Again of a file window: asks for a text, then selects its next occurrence after
// the caret, from the top again past the end; case is ignored. Says so when there is none.
class TextFinder
{
public:
    TextFinder();

    // Asks for the text (the last one offered), then finds it.
    void find(QPlainTextEdit *editor, QWidget *parent);
    // Finds the last text again; asks first when there is none yet.
    void findAgain(QPlainTextEdit *editor, QWidget *parent);

    const QString &text() const { return m_text; }
    // Asked for the text to find (offering the last one); empty cancels. An input box unless replaced.
    std::function<QString(QWidget *parent, const QString &last)> askText;

private:
    void search(QPlainTextEdit *editor, QWidget *parent);

    QString m_text;
};

QString textNotFoundText(const QString &text);

} // namespace orv::gui
