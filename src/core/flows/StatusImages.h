#pragma once

#include "db/Rows.h"

#include <QString>
#include <optional>

namespace orv::flows {

struct Rgb
{
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb &) const = default;
};

// A colour field of USERS: six hexadecimal digits in the order blue, green, red ("008000" is
// green). Nothing when the text is not that.
std::optional<Rgb> parseColourField(const QString &field);
// The field text of a colour, as the settings write it.
QString colourField(const Rgb &colour);

// The colour of status image 0 (checked out by you: Colour4), 1 (changed or new: Colour2),
// 2 (available: Colour1) or 3 (checked out by another user: Colour3). A malformed field gives the
// colour a new account starts with.
Rgb statusImageColour(const db::UserRow &user, int image);

} // namespace orv::flows
