/*
 * Decides whether a master list entry belongs to a "Select" item from the start of its status
 * text; for checked-out files, lastEdit separates your own from those of others.
 */
#include "SelectByStatus.h"

namespace orv::flows {

bool selectedBy(SelectBy item, const MasterEntry &entry, const QString &currentUser)
{
    const QString head = entry.statusText.left(4);
    const bool out = head == QLatin1String("Chec");
    switch (item) {
    case SelectBy::All:
        return true;
    case SelectBy::Available:
        return head == QLatin1String("Avai");
    case SelectBy::ChangedNew:
        // The space belongs to the test: a status text of just "New" does not match.
        return head == QLatin1String("Chan") || head == QLatin1String("New ");
    case SelectBy::CheckedOutByYou:
        return out && entry.lastEdit == currentUser;
    case SelectBy::CheckedOutByOther:
        return out && entry.lastEdit != currentUser;
    }
    return false;
}

} // namespace orv::flows
