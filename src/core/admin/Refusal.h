#pragma once

#include "Interaction.h"
#include "Result.h"

namespace orv::admin {

// Why a maintenance step stopped. A refused check has already shown its error box and a declined
// question was answered No; both name the box to focus (the objectName of the window's control,
// empty when none). A failure (the engine, the file system, a lock not obtained) has not been
// shown: the caller reports it.
struct Refusal
{
    enum class Kind { Refused, Declined, Failed };
    Kind kind = Kind::Failed;
    QString field;
    QString text;

    bool shown() const { return kind != Kind::Failed; }
};

template<class T = void>
using Outcome = tl::expected<T, Refusal>;

// Shows the error box and returns the refusal.
inline tl::unexpected<Refusal> refuse(Interaction &ui, const QString &field, const QString &text)
{
    ui.error(text);
    return tl::unexpected<Refusal>(Refusal {Refusal::Kind::Refused, field, text});
}

// Asks the question; an empty result means Yes, else the declined refusal to return.
inline std::optional<tl::unexpected<Refusal>> ask(Interaction &ui, const QString &field, const QString &question)
{
    if (ui.confirm(question))
        return std::nullopt;
    return tl::unexpected<Refusal>(Refusal {Refusal::Kind::Declined, field, question});
}

// The error text of a field that is longer than its column allows.
inline QString tooLongText(const QString &what, int width)
{
    return QStringLiteral("The %1 you have specified can be\nat most %2 characters long.").arg(what).arg(width);
}

inline tl::unexpected<Refusal> failed(const Error &e)
{
    return tl::unexpected<Refusal>(Refusal {Refusal::Kind::Failed, QString(), e.text});
}

} // namespace orv::admin

// Returns a failed engine result from a function that returns an Outcome.
#define ORV_TRY_DB(expr)                                                                                                                   \
    do {                                                                                                                                   \
        auto &&orvTryDb_ = (expr);                                                                                                         \
        if (!orvTryDb_)                                                                                                                    \
            return ::orv::admin::failed(orvTryDb_.error());                                                                                \
    } while (false)

// Returns the refusal of a failed Outcome from a function that returns an Outcome.
#define ORV_TRY_STEP(expr)                                                                                                                 \
    do {                                                                                                                                   \
        auto &&orvTryStep_ = (expr);                                                                                                       \
        if (!orvTryStep_)                                                                                                                  \
            return ::tl::unexpected(orvTryStep_.error());                                                                                  \
    } while (false)
