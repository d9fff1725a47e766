#pragma once

#include <QLocalServer>
#include <QObject>

namespace orv::gui {

// One running copy per user and configuration: a local socket in the user's runtime directory.
// A second start hands its file argument to the running copy and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's name for this user and configuration.
    static QString serverName();

    // Hands the argument (made absolute) to a running copy; true when one took it.
    static bool handOver(const QString &argument, int timeoutMs = 3000);

    // Starts answering later starts; a socket left by a copy that died is replaced.
    bool listen();
    bool isListening() const { return m_server.isListening(); }

signals:
    // A later start handed over its argument (empty when it had none).
    void handedOver(const QString &argument);

private:
    void accept();
    QLocalServer m_server;
};

} // namespace orv::gui
