/*
 * Helps tests that need a server of their own, by finding a port for it and by running the script
 * that controls it.
 */
#include "TestServer.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orv::test {

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back;
    // a failed step gives -1.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound ? ntohs(addr.sin_port) : -1;
}

bool pgTestServer(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList {QDir::cleanPath(QStringLiteral(ORVANE_TEST_DATA "/../../scripts/pg-test-server.sh"))} + args);
    // The wait comes first: it is false when bash can't start or runs past 120 seconds.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << args.join(QLatin1Char(' ')).toStdString() << ": " << p.readAllStandardError().toStdString();
    return ok;
}

} // namespace orv::test
