#pragma once

#include "Rows.h"

#include <QByteArray>
#include <QString>

namespace orv::db {

// The system's 32-bit digest of a password, over its Latin-1 bytes.
qint32 passwordDigest(const QByteArray &bytes);
qint32 passwordDigest(const QString &text);

// Whether every character of a password has a Latin-1 byte, the only form the digest knows.
bool isPasswordText(const QString &text);
// The refusal of a password that is not: names the characters allowed.
QString passwordCharactersText();

// Whether a typed password matches the stored pair. A text of one to six characters must match
// both values (the digest and the check value stored with a short password); the empty text
// matches an account without password; a text with a character outside Latin-1 never matches.
// A short password stored with a random second value (older versions) no longer passes: such a
// pair cannot be told from the first six characters of a longer password.
bool checkPassword(const QString &typed, qint32 password1, qint32 password2);

// Sets Password1/Password2 for a new password (which must pass isPasswordText); the empty
// password and off clear both.
void storePassword(db::UserRow &row, const QString &password);
void storePasswordOff(db::UserRow &row);

} // namespace orv::db
