#pragma once

#include <QString>
#include <tl/expected.hpp>

namespace orv {

// What went wrong, in words a user can read; code is the system's error number where there is one.
struct Error
{
    QString text;
    int code = 0;
};

template<class T>
using Result = tl::expected<T, Error>;
using Status = tl::expected<void, Error>;

inline tl::unexpected<Error> fail(QString text, int code = 0)
{
    return tl::unexpected<Error>(Error {std::move(text), code});
}

inline tl::unexpected<Error> fail(Error e)
{
    return tl::unexpected<Error>(std::move(e));
}

} // namespace orv

// Returns the error of a failed result from the enclosing function.
#define ORV_TRY(expr)                                                                                                                      \
    do {                                                                                                                                   \
        auto orvTryResult_ = (expr);                                                                                                       \
        if (!orvTryResult_)                                                                                                                \
            return ::orv::fail(orvTryResult_.error());                                                                                     \
    } while (false)
