#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

class QWidget;

namespace orv::gui {

// The text form of a binary form, made on a worker thread while the window stays live; a
// progress dialog with Cancel shows when it takes a moment. The error's code tells a text past
// the limit or a cancel (editor::FormTextStop) from a form that cannot be decoded.
Result<QString> convertFormToText(const QByteArray &data, QWidget *parent);

} // namespace orv::gui
