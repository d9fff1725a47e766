#pragma once

#include "db/Rows.h"

#include <QByteArray>
#include <QString>

namespace orv::admin {

// The system's 32-bit digest of a password, over its Latin-1 bytes.
qint32 passwordDigest(const QByteArray &bytes);
qint32 passwordDigest(const QString &text);

// Whether a typed password matches the stored pair.
bool checkPassword(const QString &typed, qint32 password1, qint32 password2);

// Sets Password1/Password2 for a new password; off clears both.
void storePassword(db::UserRow &row, const QString &password);
void storePasswordOff(db::UserRow &row);

} // namespace orv::admin
