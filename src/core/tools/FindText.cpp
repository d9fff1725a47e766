/*
 * Turns the text of a find or replace field into the bytes it stands for. Both converters work
 * alike: typed marks the first character not yet written, and a special byte first flushes that
 * run as UTF-8, then goes out as it is.
 */
#include "FindText.h"

#include <algorithm>
#include <cctype>

namespace orv::tools {

namespace {
// Bytes 128-255 put in by their code: U+F780-U+F7FF.
constexpr char16_t ByteCharBase = 0xF700;
} // namespace

QChar byteChar(quint8 byte)
{
    return QChar(char16_t(byte < 0x80 ? byte : ByteCharBase + byte));
}

// 'a', U+F7E9, 'b' gives the bytes 61 E9 62, since byteChar(0xE9) is 0xF700 + 0xE9.
QByteArray findTextBytes(QStringView text)
{
    QByteArray out;
    qsizetype typed = 0; // start of the typed run not yet written
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < ByteCharBase + 0x80 || c > ByteCharBase + 0xFF)
            continue;
        out += text.sliced(typed, i - typed).toUtf8();
        out += char(c - ByteCharBase);
        typed = i + 1;
    }
    out += text.sliced(typed).toUtf8();
    return out;
}

// For a\xE9b it writes a, then the byte E9, and goes on at index 5. An \xE at the end is too short
// for a byte and gives the error.
Result<QByteArray> escapedTextBytes(QStringView text)
{
    auto hex = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.toLatin1()); };
    QByteArray out;
    qsizetype typed = 0; // start of the typed run not yet written
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'\\') {
            ++i;
            continue;
        }
        out += text.sliced(typed, i - typed).toUtf8();
        if (i + 1 < text.size() && text[i + 1] == u'\\') {
            out += '\\';
            i += 2;
        } else if (i + 3 < text.size() && text[i + 1] == u'x' && hex(text[i + 2]) && hex(text[i + 3])) {
            out += char(text.sliced(i + 2, 2).toUInt(nullptr, 16));
            i += 4;
        } else {
            return fail(QStringLiteral("Bad escape '%1': use \\xNN for a byte and \\\\ for a backslash.")
                            .arg(text.sliced(i, std::min<qsizetype>(4, text.size() - i))));
        }
        typed = i;
    }
    out += text.sliced(typed).toUtf8();
    return out;
}

} // namespace orv::tools
