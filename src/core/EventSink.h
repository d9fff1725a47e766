#pragma once

#include <QString>
#include <functional>

namespace orv {

// Where a routine sends the events it writes (text, important). The session's event log fills it.
using EventSink = std::function<void(const QString &text, bool important)>;

} // namespace orv
