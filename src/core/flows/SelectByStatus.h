#pragma once

#include "CommandRule.h"

namespace orv::flows {

// The master view's "Select" items, by their numbers.
enum class SelectBy { All = 0, Available = 1, ChangedNew = 2, CheckedOutByYou = 3, CheckedOutByOther = 4 };

// Whether the item selects an entry; every other entry is deselected. Decided on the first four
// characters of the status text and the whole "Last edit".
bool selectedBy(SelectBy item, const MasterEntry &entry, const QString &currentUser);

} // namespace orv::flows
