// The tokens of a text form: identifiers, numbers, strings, binary data and symbols, each with
// the line it starts on.

#include "Lexer.h"

#include "FormCodes.h"

#include <charconv>
#include <limits>

namespace orv::editor::form {

// Only a view of the text is kept, so the text must outlive the lexer. A leading byte order mark
// is stepped over, as next() would refuse it as a character.
Lexer::Lexer(QStringView text)
    : m_text(text)
{
    if (m_text.startsWith(QChar(0xFEFF)))
        m_pos = 1;
}

// The first character decides the kind of token, and the helper for that kind moves m_pos past it.
// The line is taken after the white space and before the token, so binary data over several lines
// carries its first one. At the end of the text the token comes back with nothing but its line
// set.
Token Lexer::next()
{
    skipSpace();
    Token t;
    t.line = m_line;
    if (m_pos >= m_text.size())
        return t;
    const QChar c = m_text[m_pos];
    if (c.isLetter() || c == u'_') {
        t.kind = Token::Ident;
        t.text = identifier();
    } else if (c.isDigit() || c == u'-' || c == u'$') {
        // A minus is never a symbol: without a digit or '$' after it, number() fails.
        number(t);
    } else if (c == u'\'' || c == u'#') {
        t.kind = Token::String;
        t.text = string();
    } else if (c == u'{') {
        t.kind = Token::Binary;
        t.bytes = binary();
    } else if (QStringView(u"=:[](),<>+").contains(c)) {
        t.kind = Token::Symbol;
        t.text = c;
        ++m_pos;
    } else {
        fail(QStringLiteral("unexpected character '%1'").arg(c));
    }
    return t;
}

void Lexer::skipSpace()
{
    while (more() && (at() == u' ' || at() == u'\t' || at() == u'\r' || at() == u'\n')) {
        // Only '\n' counts, so a CRLF is one line.
        if (at() == u'\n')
            ++m_line;
        ++m_pos;
    }
}

QString Lexer::identifier()
{
    const qsizetype start = m_pos;
    // A dot belongs to the name only when a letter or underscore follows it. "Font.Name" is one
    // identifier, while "Font.1" ends before the dot.
    while (
        more()
        && (identChar(at()) || (at() == u'.' && m_pos + 1 < m_text.size() && (m_text[m_pos + 1].isLetter() || m_text[m_pos + 1] == u'_'))))
        ++m_pos;
    return m_text.sliced(start, m_pos - start).toString();
}

// Reads an optional minus, then either '$' with hexadecimal digits or a decimal number. A
// fraction, an exponent or a suffix makes the decimal number a Float; otherwise it is an Integer.
void Lexer::number(Token &t)
{
    const qsizetype start = m_pos;
    bool negative = false;
    if (at() == u'-') {
        negative = true;
        ++m_pos;
    }
    if (at() == u'$') {
        ++m_pos;
        const qsizetype digits = m_pos;
        while (more() && isxdigit(at().toLatin1()))
            ++m_pos;
        bool ok = false;
        const quint64 v = m_text.sliced(digits, m_pos - digits).toULongLong(&ok, 16);
        // The conversion also fails when no digit follows the '$' or the value needs more than 64
        // bits.
        if (!ok || identChar(at()))
            fail(QStringLiteral("bad hexadecimal number"));
        // Down to the lowest 64-bit number; an unsigned reading of 64 bits is out of range.
        if (v > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
            fail(QStringLiteral("integer out of range"));
        t.kind = Token::Integer;
        // Negated while still unsigned, as -$8000000000000000 is the lowest qint64 and its
        // positive counterpart does not fit that type.
        t.integer = negative ? qint64(0 - v) : qint64(v);
        return;
    }
    bool isFloat = false;
    // Tells whether it found a digit. The whole part and the exponent insist on one; after the dot
    // the answer is ignored, so "1." is accepted.
    auto digits = [&] {
        const qsizetype from = m_pos;
        while (more() && at().isDigit() && at().unicode() < 128)
            ++m_pos;
        return m_pos > from;
    };
    if (!digits())
        fail(QStringLiteral("number expected"));
    if (at() == u'.') {
        isFloat = true;
        ++m_pos;
        digits();
    }
    if (at() == u'e' || at() == u'E') {
        isFloat = true;
        ++m_pos;
        if (at() == u'+' || at() == u'-')
            ++m_pos;
        if (!digits())
            fail(QStringLiteral("bad exponent"));
    }
    // Taken before the suffix is read, so that the conversion below sees the number alone. "12S"
    // becomes a Float of 12 with the suffix 's'.
    const QByteArray body = m_text.sliced(start, m_pos - start).toLatin1();
    const QChar s = at().toLower();
    if (s == u's' || s == u'c' || s == u'd') {
        t.suffix = char(s.unicode());
        isFloat = true;
        ++m_pos;
    }
    if (identChar(at()))
        fail(QStringLiteral("bad number"));
    if (isFloat) {
        t.kind = Token::Float;
        // from_chars does not depend on the locale, so the decimal separator is a dot everywhere.
        // It stops quietly at what it cannot read, hence the check that it reached the end.
        const auto r = std::from_chars(body.data(), body.data() + body.size(), t.real);
        if (r.ec == std::errc::result_out_of_range)
            fail(QStringLiteral("number out of range"));
        if (r.ec != std::errc() || r.ptr != body.data() + body.size())
            fail(QStringLiteral("bad number"));
    } else {
        t.kind = Token::Integer;
        const auto r = std::from_chars(body.data(), body.data() + body.size(), t.integer);
        if (r.ec != std::errc())
            fail(QStringLiteral("integer out of range"));
    }
}

// Quoted runs ('' inside stands for one apostrophe), #n and #$hh, with nothing between them.
QString Lexer::string()
{
    // The pieces are joined until something other than an apostrophe or '#' follows: 'a'#13'b'
    // gives three characters, but a space between the pieces would end the token.
    QString s;
    while (more()) {
        if (at() == u'\'') {
            ++m_pos;
            while (true) {
                if (!more() || at() == u'\n' || at() == u'\r')
                    fail(QStringLiteral("unterminated string"));
                if (at() == u'\'') {
                    // Looks one character ahead to tell a doubled apostrophe from the closing one,
                    // so '''' gives a single apostrophe.
                    if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\'') {
                        s += u'\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                s += at();
                ++m_pos;
            }
        } else if (at() == u'#') {
            ++m_pos;
            int base = 10;
            if (at() == u'$') {
                base = 16;
                ++m_pos;
            }
            const qsizetype from = m_pos;
            while (more() && at().unicode() < 128 && isxdigit(at().toLatin1()) && (base == 16 || at().isDigit()))
                ++m_pos;
            bool ok = false;
            // No digits at all fail here too. A code is one UTF-16 unit, so a character above
            // U+FFFF has to be written as two codes.
            const uint code = m_text.sliced(from, m_pos - from).toUInt(&ok, base);
            if (!ok || code > 0xFFFF)
                fail(QStringLiteral("bad character code"));
            s += QChar(char16_t(code));
        } else {
            break;
        }
    }
    return s;
}

// Starts on the '{' and ends past the '}'. White space may stand anywhere, even between the two
// digits of a byte: {0 A} is the one byte 0x0A. Line breaks are counted here because skipSpace()
// does not see them.
QByteArray Lexer::binary()
{
    ++m_pos;
    QByteArray hex;
    while (true) {
        if (!more())
            fail(QStringLiteral("'}' expected"));
        const QChar c = at();
        ++m_pos;
        if (c == u'}')
            break;
        if (c == u'\n')
            ++m_line;
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        if (c.unicode() >= 128 || !isxdigit(c.toLatin1()))
            fail(QStringLiteral("bad hexadecimal digit"));
        hex += c.toLatin1();
    }
    // fromHex() reports no errors, so the digits and their even number must be checked before it
    // is called.
    if (hex.size() % 2)
        fail(QStringLiteral("odd number of hexadecimal digits"));
    return QByteArray::fromHex(hex);
}

// The line comes from the caller, so an error can name the line of a token that the lexer has
// already passed.
void Lexer::failAt(int line, const QString &what)
{
    throw ConvertError {QStringLiteral("Line %1: %2.").arg(line).arg(what)};
}

} // namespace orv::editor::form
