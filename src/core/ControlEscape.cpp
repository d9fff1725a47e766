/*
 * Rewrites control characters as visible escapes and leaves other characters as they are. One
 * range test, isControlCharacter, serves both the quick check and the per-character loop, so the
 * two cannot disagree.
 */
#include "ControlEscape.h"

#include <algorithm>

namespace orv {

namespace {

// Expects a control character, since the last branch writes just two hex digits. Newline (10)
// picks letters[3], which is n; DEL (127) gives the octal digits 1, 7, 7; 0x9B gives 9 and b.
void appendEscape(QString &out, char16_t c)
{
    static const char letters[] = "abtnvfr"; // 7 to 13
    out += QLatin1Char('\\');
    if (c >= 7 && c <= 13) {
        out += QLatin1Char(letters[c - 7]);
    } else if (c < 0x80) {
        out += QLatin1Char(char('0' + (c >> 6)));
        out += QLatin1Char(char('0' + ((c >> 3) & 7)));
        out += QLatin1Char(char('0' + (c & 7)));
    } else {
        static const char hex[] = "0123456789abcdef";
        out += QLatin1String("u00");
        out += QLatin1Char(hex[c >> 4]);
        out += QLatin1Char(hex[c & 15]);
    }
}

} // namespace

bool isControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

bool hasControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), isControlCharacter);
}

void appendEscaped(QString &out, QStringView text, bool keepLayout)
{
    if (!hasControlCharacter(text)) {
        out += text;
        return;
    }
    for (const QChar c : text) {
        if (!isControlCharacter(c) || (keepLayout && (c == u'\n' || c == u'\t')))
            out += c;
        else
            appendEscape(out, c.unicode());
    }
}

QString escapeControls(QStringView text, bool keepLayout)
{
    QString out;
    appendEscaped(out, text, keepLayout);
    return out;
}

} // namespace orv
