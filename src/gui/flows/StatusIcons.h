#pragma once

#include "db/Rows.h"

#include <QIcon>
#include <QList>

namespace orv::gui {

// The master list's four status images from the user's colours, by image number: each a filled
// circle from (2,2) to (14,14) on a 16 x 16 image (and twice that for large icons).
QList<QIcon> buildStatusImages(const db::UserRow &user);

} // namespace orv::gui
