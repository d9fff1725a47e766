#pragma once

// What the benchmark programs share: checking their arguments and opening a session and workspace,
// with the same messages and exit codes (2 usage, 1 failure) in each.

#include "Session.h"
#include "flows/Workspace.h"

#include <initializer_list>
#include <memory>
#include <optional>

namespace orv::bench {

// Prints "usage: <usage>" on standard error and returns 2, for `return usageError(...)`.
int usageError(const char *usage);
// Whether argc is one of counts; otherwise prints the usage (the caller returns 2).
bool argumentsFit(int argc, std::initializer_list<int> counts, const char *usage);

// Prints text on standard error and returns 1, for `return failWith(...)`.
int failWith(const QString &text);

// The shared data location opened as user, without the logon checks; null when it cannot be.
std::unique_ptr<Session> openAs(const QString &location, const QString &user);
// As openAs, saying "cannot open the database" on standard error when it fails.
std::unique_ptr<Session> openSession(const char *location, const char *user);

// The user's workspace on the session, or nothing after saying why on standard error.
std::optional<flows::Workspace> loadWorkspace(Session &session);

// A memory figure of this process in KiB from /proc/self/status ("VmRSS:" now, "VmHWM:" at its
// peak), -1 when it cannot be read.
long statusKiB(const char *field);
// Processor seconds this process has spent so far, in all its threads, user and system together.
double cpuSeconds();

} // namespace orv::bench
