#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>

class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTextCharFormat;
class QTextEdit;
class QToolButton;

namespace orv {
class Session;
}

namespace orv::gui {

// The compose window: a recipient among the other users (never the support account), a rich-text
// editor with font, size, style, alignment and colour, and "&Send". The message carries the time
// the window opened.
class MessageDialog : public QDialog
{
    Q_OBJECT
public:
    MessageDialog(Session &session, QWidget *parent = nullptr);

    // Selects the recipient and locks the choice (the last editor of a file).
    void fixRecipient(const QString &inits);
    const QDateTime &made() const { return m_made; }
    void send();
    void updatePalette();

    // MessageLastEditor: the compose window for the user who last edited the selected file.
    static void messageLastEditor(Session &session, QWidget *parent, const QString &lastEdit);

private:
    void recipientChosen();
    void fontSizeEdited();
    void applyFormat(const std::function<void(QTextCharFormat &)> &change);

    Session &m_session;
    QDateTime m_made;
    QLabel *m_rcptLabel = nullptr;
    QComboBox *m_users = nullptr;
    QLineEdit *m_userName = nullptr;
    QFontComboBox *m_fonts = nullptr;
    QLineEdit *m_size = nullptr;
    QSpinBox *m_upDown = nullptr;
    QToolButton *m_bold = nullptr, *m_italic = nullptr, *m_underline = nullptr;
    QToolButton *m_left = nullptr, *m_middle = nullptr, *m_right = nullptr;
    QComboBox *m_colours = nullptr;
    QTextEdit *m_editor = nullptr;
};

} // namespace orv::gui
