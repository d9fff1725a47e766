#pragma once

#include <QDialog>

class QLabel;
class QTreeWidget;

namespace orv::gui {

class ContentView;

// System/Messages/Received: the messages, requests and notices the user received in this and
// earlier sessions, newest first, each with the answer given, and the selected one's text. Read
// from the user's own record, so a message answered or closed by a stray key is still there.
class MessagesWindow : public QDialog
{
    Q_OBJECT
public:
    MessagesWindow(const QString &inits, QWidget *parent = nullptr);

    // Reads the record again, keeping the selected message when it is still listed.
    void reload();
    QTreeWidget *list() const { return m_list; }

    // How the list names a message's kind and its answer.
    static QString kindText(int msgType);
    static QString answerText(int msgType, const QString &answer);

private:
    void showSelected();

    QString m_inits;
    QTreeWidget *m_list;
    ContentView *m_content;
    QLabel *m_count;
};

} // namespace orv::gui
