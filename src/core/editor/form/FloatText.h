#pragma once

// Floating-point numbers of the form files: their text and the 80-bit extended format.

#include <QByteArray>

namespace orv::editor::form {

// Both texts round as the form designer does: a 5 after the last digit kept rounds up.

// Short general format: up to `digits` significant digits, no trailing zeros.
QByteArray generalText(long double v, int digits);

// Fixed notation with 18 decimals: up to 16 significant digits, as many as the decimals hold,
// then zeros. Values of 10^16 and more, and values below the last decimal, are written with an
// exponent.
QByteArray fixedText(long double v);

// x87 80-bit extended: 64-bit mantissa with explicit integer bit, 15-bit exponent, sign.
long double fromExtended(const uchar *p);
QByteArray toExtended(long double v);

} // namespace orv::editor::form
