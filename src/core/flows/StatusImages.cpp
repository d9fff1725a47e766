/*
 * Converts colours between their six-digit stored text and Rgb, and picks the colour of a status
 * image from the user's fields or a fixed fallback.
 */
#include "StatusImages.h"

namespace orv::flows {

std::optional<Rgb> parseColourField(const QString &field)
{
    const QString t = field.trimmed();
    if (t.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // The lowest byte is red, so "FF8000" gives red 0, green 128, blue 255.
    return Rgb {int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff)};
}

QString colourField(const Rgb &colour)
{
    const uint v = uint(colour.blue) << 16 | uint(colour.green) << 8 | uint(colour.red);
    // Padded to six digits, as the parser demands: pure red becomes "0000FF".
    return QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')).toUpper();
}

Rgb statusImageColour(const db::UserRow &user, int image)
{
    const db::UserRow defaults; // the colours of a new account
    struct Field
    {
        const QString *own;
        const char *fallback;
    };
    const Field fields[] = {{&user.Colour4, "FF8000"}, {&user.Colour2, "00FFFF"}, {&user.Colour1, "008000"}, {&user.Colour3, "0000FF"}};
    // Out-of-range numbers are clamped: -1 uses entry 0, 7 uses entry 3.
    const Field &f = fields[qBound(0, image, 3)];
    if (auto c = parseColourField(*f.own))
        return *c;
    // Dereferenced untested because all four fallbacks are valid six-digit texts.
    return *parseColourField(QString::fromLatin1(f.fallback));
}

} // namespace orv::flows
