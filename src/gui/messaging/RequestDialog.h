#pragma once

#include "messaging/PollStep.h"

#include <QDialog>

class QPlainTextEdit;
class QTextBrowser;

namespace orv {
class Session;
}

namespace orv::gui {

// The received-message window: the details of a text message or file request, its content shown
// read-only (rich text without fetching anything it refers to), and the three response buttons,
// none of them a default button. It stays on top but takes no focus when it shows.
class RequestDialog : public QDialog
{
    Q_OBJECT
public:
    RequestDialog(Session &session, messaging::Presented message, QWidget *parent = nullptr);

    // The content as text, what "&Save as text" writes.
    QString contentText() const;
    // Writes the content as plain text to path, replacing the file as a whole; false after a box.
    bool saveAsText(const QString &path);
    // Test seam: the path the save dialog would return (empty = cancelled).
    static void setSavePathForTesting(std::optional<QString> path);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void respond(int code);
    void saveAsTextClicked();

    Session &m_session;
    messaging::Presented m_message;
    QPlainTextEdit *m_details = nullptr;
    QTextBrowser *m_content = nullptr;
};

} // namespace orv::gui
