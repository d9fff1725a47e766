/*
 * Lets one process answer on a local socket while later starts pass it a single line of text and
 * wait briefly for a reply. The sender and the listener find each other only because both derive
 * the same socket name. The protocol is one newline-ended UTF-8 path, then a fixed
 * acknowledgement.
 */
#include "SingleInstance.h"

#include "db/EngineConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace orv::gui {

namespace {

const QByteArray kAck = "ok\n";

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName()
{
    // Per user, and per configuration so that a test's private configuration runs apart.
    const QByteArray config
        = QCryptographicHash::hash(QFileInfo(db::EngineConfig::filePath()).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
              .toHex()
              .left(12);
    // User id 1000 gives "orvane-1000-" plus the first 12 hex digits of the hash of the
    // configuration path.
    const QString name = QStringLiteral("orvane-%1-%2").arg(::getuid()).arg(QString::fromLatin1(config));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

// The timeout applies to each wait separately, so the whole call can take longer than timeoutMs.
bool SingleInstance::handOver(const QString &argument, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Resolved here because the running copy may have another current directory; an empty argument
    // stays empty and is sent as a bare newline.
    const QString absolute = argument.isEmpty() ? QString() : QDir::current().absoluteFilePath(argument);
    socket.write(absolute.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running copy answers once it has the argument; a copy that hangs is not waited for long.
    while (socket.bytesAvailable() < kAck.size()) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
    }
    return true;
}

bool SingleInstance::listen()
{
    const QString name = serverName();
    if (m_server.listen(name))
        return true;
    if (m_server.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // A socket file outlives a crashed process and also gives AddressInUseError, so only a
    // connection attempt tells a live copy from a leftover that may be removed.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500))
        return false; // another copy answers
    QLocalServer::removeServer(name);
    return m_server.listen(name);
}

void SingleInstance::accept()
{
    // One newConnection signal can stand for several waiting connections.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line stays buffered until a later readyRead completes it.
            if (!socket->canReadLine())
                return;
            const QString argument = QString::fromUtf8(socket->readLine()).chopped(1);
            socket->write(kAck);
            socket->flush();
            socket->disconnectFromServer();
            emit handedOver(argument);
        });
    }
}

} // namespace orv::gui
