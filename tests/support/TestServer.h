#pragma once

#include <QString>
#include <QStringList>

namespace orv::test {

// A TCP port on the loopback address that nobody listens on at the moment of asking.
int freePort();

// Runs scripts/pg-test-server.sh with args (start DIR PORT [PWFILE], stop DIR, halt DIR, resume DIR);
// false with the script's error added as a test failure.
bool pgTestServer(const QStringList &args);

} // namespace orv::test
