#pragma once

#include "Interaction.h"

#include <QList>
#include <QStringList>

namespace orv {

// Records every text and answers prompts from a script; used by tests of both programs.
class ScriptedInteraction : public Interaction
{
public:
    enum class Kind { Inform, Warn, Error, Confirm, Retry, Status };
    struct Entry
    {
        Kind kind;
        QString text;
    };

    void inform(const QString &text) override { record(Kind::Inform, text); }
    void warn(const QString &text) override { record(Kind::Warn, text); }
    void error(const QString &text) override { record(Kind::Error, text); }
    bool confirm(const QString &text) override;
    bool retry(const QString &text) override;
    void status(const QString &text) override { record(Kind::Status, text); }
    void progress(qint64 position, qint64 maximum) override;

    // Answers for the next confirm/retry calls, in order; when they run out the defaults apply.
    void answer(bool yes) { m_answers.append(yes); }
    void setDefaultConfirm(bool yes) { m_defaultConfirm = yes; }
    void setDefaultRetry(bool again) { m_defaultRetry = again; }

    const QList<Entry> &entries() const { return m_entries; }
    QStringList texts(Kind kind) const;
    QStringList boxes() const; // every text but status lines
    bool has(Kind kind, const QString &text) const { return texts(kind).contains(text); }
    void clear() { m_entries.clear(); }
    QList<QPair<qint64, qint64>> progressSteps;

private:
    void record(Kind kind, const QString &text) { m_entries.append({kind, text}); }
    bool next(bool fallback);

    QList<Entry> m_entries;
    QList<bool> m_answers;
    bool m_defaultConfirm = false;
    bool m_defaultRetry = false;
};

} // namespace orv
