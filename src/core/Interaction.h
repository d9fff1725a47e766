#pragma once

#include <QString>

namespace orv {

// How the core talks to a person: boxes, the lock box, status text and progress.
// Texts use '\n' for a line break.
class Interaction
{
public:
    virtual ~Interaction() = default;

    virtual void inform(const QString &text) = 0;
    virtual void warn(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
    // Yes/No question; true is Yes.
    virtual bool confirm(const QString &text) = 0;
    // The lock box; true asks to try again, false gives up (only non-interactive callers do).
    virtual bool retry(const QString &text) = 0;
    virtual void status(const QString &) { }
    virtual void progress(qint64 /*position*/, qint64 /*maximum*/) { }
    virtual void pumpEvents() { }
};

// Answers nothing and shows nothing: for work that must not ask (background steps).
class SilentInteraction : public Interaction
{
public:
    void inform(const QString &) override { }
    void warn(const QString &) override { }
    void error(const QString &) override { }
    bool confirm(const QString &) override { return false; }
    bool retry(const QString &) override { return false; }
};

} // namespace orv
