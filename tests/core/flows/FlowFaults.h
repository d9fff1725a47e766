#pragma once

#include "ScriptedInteraction.h"
#include "db/Database.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace orv::test {

// A commit whose connection broke once the server had decided: committed, or rolled back.
struct LostCommit
{
    const char *name;
    db::Database::CommitLoss loss;
    bool stored;
};
inline QList<LostCommit> lostCommits()
{
    return {{"the server committed", db::Database::CommitLoss::Committed, true},
            {"the server rolled back", db::Database::CommitLoss::RolledBack, false}};
}

// Makes every write past `bytes` into a file fail (EFBIG) while it lives, for the superuser too:
// an upload that cannot complete, on a real file system.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

// A person who, when the lock box comes up, lets something happen (another user finishing) and
// then asks to try again, once.
class RetryAfter : public ScriptedInteraction
{
public:
    std::function<void()> meanwhile;
    bool retry(const QString &text) override
    {
        ScriptedInteraction::retry(text);
        if (!meanwhile)
            return false;
        std::exchange(meanwhile, nullptr)();
        return true;
    }
};

} // namespace orv::test
