#pragma once

#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <functional>

namespace orv::gui {

// Every message box of the program goes through here, so that tests can answer them (BoxScript).
// Texts are plain text ('\n' breaks a line); a name from the tables never turns into markup.
class MessageBoxes
{
public:
    enum class Kind { Information, Warning, Error, Confirmation };

    static void information(QWidget *parent, const QString &text);
    static void warning(QWidget *parent, const QString &text);
    static void error(QWidget *parent, const QString &text);
    // An information box with a check box under the text; returns whether it was ticked.
    static bool informWithCheck(QWidget *parent, const QString &text, const QString &checkText);
    // Yes/No; true is Yes.
    static bool confirm(QWidget *parent, const QString &text, QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
    // Any set of buttons; returns the one pressed.
    static QMessageBox::StandardButton show(QWidget *parent, Kind kind, const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    static QString title(Kind kind);
};

// While one exists, boxes are not shown: each is recorded and answered from the script. Answers
// queued with answer() are used in order; when none is queued, the box's default button (or its
// only/first button) is taken.
class BoxScript
{
public:
    struct Box
    {
        MessageBoxes::Kind kind;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    BoxScript();
    ~BoxScript();
    BoxScript(const BoxScript &) = delete;
    BoxScript &operator=(const BoxScript &) = delete;

    void answer(QMessageBox::StandardButton button) { m_answers.append(button); }
    void answerYes() { answer(QMessageBox::Yes); }
    void answerNo() { answer(QMessageBox::No); }
    // How the check box of the next box with one is left; unticked when none is queued.
    void answerCheck(bool ticked) { m_checks.append(ticked); }
    bool takeCheck() { return m_checks.isEmpty() ? false : m_checks.takeFirst(); }

    // Runs while a box is "open", before it is answered.
    std::function<void(const Box &)> onShow;

    const QList<Box> &boxes() const { return m_boxes; }
    QStringList texts() const;
    QStringList texts(MessageBoxes::Kind kind) const;
    bool has(MessageBoxes::Kind kind, const QString &text) const { return texts(kind).contains(text); }
    void clear() { m_boxes.clear(); }

    static BoxScript *active();
    QMessageBox::StandardButton take(const Box &box, QMessageBox::StandardButton defaultButton);

private:
    QList<Box> m_boxes;
    QList<QMessageBox::StandardButton> m_answers;
    QList<bool> m_checks;
    BoxScript *m_previous = nullptr;
};

} // namespace orv::gui
