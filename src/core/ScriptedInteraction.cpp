/*
 * Answers questions from a prepared list and records the texts shown, so that they can be looked
 * up afterwards by kind.
 */
#include "ScriptedInteraction.h"

namespace orv {

bool ScriptedInteraction::next(bool fallback)
{
    // Confirm and retry draw on the same list, so answers must stand in the order of the
    // questions; once it is empty, each uses its own default.
    return m_answers.isEmpty() ? fallback : m_answers.takeFirst();
}

bool ScriptedInteraction::confirm(const QString &text)
{
    record(Kind::Confirm, text);
    return next(m_defaultConfirm);
}

bool ScriptedInteraction::retry(const QString &text)
{
    record(Kind::Retry, text);
    return next(m_defaultRetry);
}

void ScriptedInteraction::progress(qint64 position, qint64 maximum)
{
    progressSteps.append({position, maximum});
}

QStringList ScriptedInteraction::texts(Kind kind) const
{
    QStringList out;
    for (const auto &e : m_entries)
        if (e.kind == kind)
            out << e.text;
    return out;
}

QStringList ScriptedInteraction::boxes() const
{
    QStringList out;
    for (const auto &e : m_entries)
        if (e.kind != Kind::Status)
            out << e.text;
    return out;
}

} // namespace orv
