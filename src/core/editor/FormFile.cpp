#include "FormFile.h"

#include "archive/AtomicFile.h"
#include "archive/Attributes.h"

#include <QFileInfo>

#include <QtEndian>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace orv::editor {

namespace {

enum ValueCode : quint8 {
    vaNull = 0,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String,
    vaDouble,
};

enum ObjectFlag : quint8 { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

constexpr QByteArrayView Signature("TPF0");
constexpr int MaxDepth = 64;
constexpr int StringLineChars = 64;
constexpr int BinaryLineBytes = 32;
constexpr quint16 ResourceType = 0x000A;
constexpr quint16 ResourceFlags = 0x1030;

// Failures inside the converters unwind to their entry points, which turn them into results.
struct ConvertError
{
    QString text;
};

// ---------------------------------------------------------------------------------------------
// Numbers in text

struct Decimal
{
    bool negative = false;
    QByteArray digits; // significant digits, no leading zero unless the value is zero
    int exponent = 0; // of the first digit
};

// The value rounded to `digits` significant digits.
Decimal toDecimal(long double v, int digits)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    const QByteArray s(buf, r.ptr - buf);
    Decimal d;
    qsizetype i = 0;
    if (s.startsWith('-')) {
        d.negative = true;
        ++i;
    }
    const qsizetype e = s.indexOf('e');
    for (; i < e; ++i)
        if (s[i] != '.')
            d.digits += s[i];
    d.exponent = s.mid(e + 1).toInt();
    return d;
}

QByteArray exponentText(const Decimal &d)
{
    QByteArray m = d.digits;
    while (m.size() > 1 && m.endsWith('0'))
        m.chop(1);
    QByteArray out = d.negative ? "-" : "";
    out += m.left(1);
    if (m.size() > 1)
        out += '.' + m.mid(1);
    return out + 'E' + QByteArray::number(d.exponent);
}

// Short general format: up to `digits` significant digits, no trailing zeros.
QByteArray generalText(long double v, int digits)
{
    if (v == 0)
        return "0";
    const Decimal d = toDecimal(v, digits);
    if (d.exponent >= digits || d.exponent < -5)
        return exponentText(d);
    QByteArray m = d.digits;
    while (m.size() > 1 && m.endsWith('0'))
        m.chop(1);
    QByteArray out = d.negative ? "-" : "";
    if (d.exponent < 0) {
        out += "0." + QByteArray(-d.exponent - 1, '0') + m;
    } else if (m.size() <= d.exponent + 1) {
        out += m + QByteArray(d.exponent + 1 - m.size(), '0');
    } else {
        out += m.left(d.exponent + 1) + '.' + m.mid(d.exponent + 1);
    }
    return out;
}

// Fixed notation with 18 decimals, 16 significant digits and zeros after them. Values whose
// digits fixed notation cannot hold are written with an exponent.
QByteArray fixedText(long double v)
{
    constexpr int Decimals = 18;
    constexpr int Significant = 16;
    if (v == 0)
        return "0." + QByteArray(Decimals, '0');
    const Decimal d = toDecimal(v, Significant);
    if (d.exponent >= Significant || d.exponent < Significant - Decimals - 1)
        return exponentText(d);
    QByteArray out = d.negative ? "-" : "";
    if (d.exponent < 0) {
        QByteArray frac = QByteArray(-d.exponent - 1, '0') + d.digits;
        out += "0." + frac + QByteArray(Decimals - frac.size(), '0');
    } else {
        const QByteArray frac = d.digits.mid(d.exponent + 1);
        out += d.digits.left(d.exponent + 1) + '.' + frac + QByteArray(Decimals - frac.size(), '0');
    }
    return out;
}

// x87 80-bit extended: 64-bit mantissa with explicit integer bit, 15-bit exponent, sign.
long double fromExtended(const uchar *p)
{
    const quint64 mantissa = qFromLittleEndian<quint64>(p);
    const quint16 se = qFromLittleEndian<quint16>(p + 8);
    const bool negative = se & 0x8000;
    const int exponent = se & 0x7FFF;
    long double v;
    if (exponent == 0x7FFF)
        v = (mantissa << 1) ? std::numeric_limits<long double>::quiet_NaN() : std::numeric_limits<long double>::infinity();
    else
        v = std::ldexp(static_cast<long double>(mantissa), (exponent ? exponent : 1) - 16383 - 63);
    return negative ? -v : v;
}

QByteArray toExtended(long double v)
{
    uchar p[10] = {};
    quint64 mantissa = 0;
    int exponent = 0;
    const bool negative = std::signbit(v);
    v = std::fabs(v);
    if (v != 0) {
        int e = 0;
        const long double m = std::frexp(v, &e); // v = m * 2^e, m in [0.5, 1)
        exponent = e - 1 + 16383;
        int shift = 64;
        if (exponent <= 0) { // subnormal
            shift += exponent - 1;
            exponent = 0;
        }
        mantissa = static_cast<quint64>(std::ldexp(m, shift));
    }
    qToLittleEndian<quint64>(mantissa, p);
    qToLittleEndian<quint16>(quint16(exponent | (negative ? 0x8000 : 0)), p + 8);
    return QByteArray(reinterpret_cast<const char *>(p), 10);
}

// ---------------------------------------------------------------------------------------------
// Binary to text

class TextWriter
{
public:
    explicit TextWriter(QByteArrayView stream)
        : m_data(stream)
    { }

    QString run()
    {
        m_pos = Signature.size();
        writeObject(0);
        return m_out;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw ConvertError {QStringLiteral("%1 at stream offset %2.").arg(what).arg(m_pos)};
    }

    void need(qint64 n) const
    {
        if (n < 0 || n > m_data.size() - m_pos)
            fail(QStringLiteral("Data ends early"));
    }
    quint8 byte()
    {
        need(1);
        return quint8(m_data[m_pos++]);
    }
    template<class T>
    T number()
    {
        need(sizeof(T));
        const T v = qFromLittleEndian<T>(m_data.data() + m_pos);
        m_pos += sizeof(T);
        return v;
    }
    QByteArrayView bytes(qint64 n)
    {
        need(n);
        const QByteArrayView v = m_data.sliced(m_pos, n);
        m_pos += n;
        return v;
    }
    QByteArrayView shortString() { return bytes(byte()); }
    static QString latin(QByteArrayView b) { return QString::fromLatin1(b); }

    void line(int level) { m_out += QStringLiteral("\r\n") + QString(2 * level, u' '); }

    qint64 typedInteger(quint8 code)
    {
        switch (code) {
        case vaInt8:
            return number<qint8>();
        case vaInt16:
            return number<qint16>();
        case vaInt32:
            return number<qint32>();
        case vaInt64:
            return number<qint64>();
        default:
            fail(QStringLiteral("Integer expected"));
        }
    }

    void writeObject(int level)
    {
        if (level > MaxDepth)
            fail(QStringLiteral("Objects nested too deep"));
        quint8 flags = 0;
        qint64 position = -1;
        need(1);
        if ((quint8(m_data[m_pos]) & 0xF0) == 0xF0) {
            flags = byte() & 0x0F;
            if (flags & ~(ffInherited | ffChildPos | ffInline))
                fail(QStringLiteral("Unknown object flags"));
            if (flags & ffChildPos)
                position = typedInteger(byte());
        }
        const QString cls = latin(shortString());
        const QString name = latin(shortString());
        m_out += QString(2 * level, u' ');
        m_out += (flags & ffInherited) ? QStringLiteral("inherited ")
            : (flags & ffInline)       ? QStringLiteral("inline ")
                                       : QStringLiteral("object ");
        if (!name.isEmpty())
            m_out += name + QStringLiteral(": ");
        m_out += cls;
        if (flags & ffChildPos)
            m_out += QStringLiteral(" [%1]").arg(position);
        writeProperties(level + 1);
        while (true) {
            need(1);
            if (m_data[m_pos] == 0) {
                ++m_pos;
                break;
            }
            m_out += QStringLiteral("\r\n");
            writeObject(level + 1);
        }
        line(level);
        m_out += QStringLiteral("end");
        if (level == 0)
            m_out += QStringLiteral("\r\n");
    }

    // Properties up to and including the empty name that ends them, each on a line at level.
    void writeProperties(int level)
    {
        while (true) {
            const QByteArrayView name = shortString();
            if (name.isEmpty())
                return;
            line(level);
            m_out += latin(name) + QStringLiteral(" = ");
            writeValue(byte(), level);
        }
    }

    // A value whose line starts at level; continuation lines go one level deeper.
    void writeValue(quint8 code, int level)
    {
        if (level > MaxDepth)
            fail(QStringLiteral("Values nested too deep"));
        switch (code) {
        case vaNull:
            m_out += QStringLiteral("Null");
            return;
        case vaList: {
            m_out += u'(';
            while (quint8 c = byte()) {
                line(level + 1);
                writeValue(c, level + 1);
            }
            m_out += u')';
            return;
        }
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            m_out += QString::number(typedInteger(code));
            return;
        case vaExtended:
        case vaDouble: {
            const long double v = code == vaExtended ? fromExtended(reinterpret_cast<const uchar *>(bytes(10).data())) : number<double>();
            if (!std::isfinite(v))
                fail(QStringLiteral("A number that is not finite"));
            m_out += QString::fromLatin1(fixedText(v));
            return;
        }
        case vaSingle: {
            const float f = std::bit_cast<float>(number<quint32>());
            if (!std::isfinite(f))
                fail(QStringLiteral("A number that is not finite"));
            m_out += QString::fromLatin1(generalText(f, 15)) + u's';
            return;
        }
        case vaCurrency:
            m_out += QString::number(number<qint64>()) + u'c';
            return;
        case vaDate: {
            const double d = number<double>();
            if (!std::isfinite(d))
                fail(QStringLiteral("A number that is not finite"));
            m_out += QString::fromLatin1(generalText(d, 15)) + u'd';
            return;
        }
        case vaString:
            writeString(latin(shortString()), level);
            return;
        case vaLString:
            writeString(latin(bytes(number<quint32>())), level);
            return;
        case vaWString: {
            const qint64 units = number<quint32>();
            const QByteArrayView raw = bytes(2 * units);
            QString s(units, Qt::Uninitialized);
            for (qint64 i = 0; i < units; ++i)
                s[i] = QChar(qFromLittleEndian<quint16>(raw.data() + 2 * i));
            writeString(s, level);
            return;
        }
        case vaUTF8String:
            writeString(QString::fromUtf8(bytes(number<quint32>())), level);
            return;
        case vaIdent:
            m_out += latin(shortString());
            return;
        case vaFalse:
            m_out += QStringLiteral("False");
            return;
        case vaTrue:
            m_out += QStringLiteral("True");
            return;
        case vaNil:
            m_out += QStringLiteral("nil");
            return;
        case vaBinary:
            writeBinary(bytes(number<quint32>()), level);
            return;
        case vaSet: {
            m_out += u'[';
            bool first = true;
            while (true) {
                const QByteArrayView element = shortString();
                if (element.isEmpty())
                    break;
                if (!first)
                    m_out += QStringLiteral(", ");
                m_out += latin(element);
                first = false;
            }
            m_out += u']';
            return;
        }
        case vaCollection: {
            m_out += u'<';
            while (quint8 c = byte()) {
                line(level + 1);
                m_out += QStringLiteral("item");
                if (c != vaList) {
                    m_out += QStringLiteral(" [%1]").arg(typedInteger(c));
                    if (byte() != vaList)
                        fail(QStringLiteral("Collection item expected"));
                }
                writeProperties(level + 2);
                line(level + 1);
                m_out += QStringLiteral("end");
            }
            m_out += u'>';
            return;
        }
        default:
            --m_pos;
            fail(QStringLiteral("Unknown value type %1").arg(code));
        }
    }

    // Plain runs quoted, any other character as #n; after every 64 characters, if more follow,
    // " +" and a new line. A string over 64 characters starts on a line of its own.
    void writeString(const QString &s, int level)
    {
        if (s.isEmpty()) {
            m_out += QStringLiteral("''");
            return;
        }
        if (s.size() > StringLineChars)
            line(level + 1);
        bool quoted = false;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (i > 0 && i % StringLineChars == 0) {
                if (quoted)
                    m_out += u'\'';
                quoted = false;
                m_out += QStringLiteral(" +");
                line(level + 1);
            }
            const char16_t c = s[i].unicode();
            const bool plain = c >= 0x20 && c <= 0x7F && c != u'\'';
            if (plain != quoted)
                m_out += u'\'';
            quoted = plain;
            if (plain)
                m_out += QChar(c);
            else
                m_out += u'#' + QString::number(c);
        }
        if (quoted)
            m_out += u'\'';
    }

    void writeBinary(QByteArrayView b, int level)
    {
        m_out += u'{';
        if (b.size() < BinaryLineBytes) {
            m_out += QString::fromLatin1(QByteArray(b.data(), b.size()).toHex().toUpper());
        } else {
            for (qsizetype i = 0; i < b.size(); i += BinaryLineBytes) {
                line(level + 1);
                m_out
                    += QString::fromLatin1(b.sliced(i, std::min<qsizetype>(BinaryLineBytes, b.size() - i)).toByteArray().toHex().toUpper());
            }
        }
        m_out += u'}';
    }

    QByteArrayView m_data;
    qint64 m_pos = 0;
    QString m_out;
};

// The object stream inside a binary form; fails on a header that does not fit the data.
QByteArrayView objectStream(QByteArrayView data)
{
    if (data.startsWith(Signature))
        return data;
    auto bad = [](const QString &what) { throw ConvertError {what}; };
    if (data.size() < 3 || quint8(data[0]) != 0xFF || qFromLittleEndian<quint16>(data.data() + 1) != ResourceType)
        bad(QStringLiteral("Not a form resource."));
    const qsizetype nameEnd = data.indexOf('\0', 3);
    if (nameEnd < 0 || data.size() - (nameEnd + 1) < 6)
        bad(QStringLiteral("The resource header is cut off."));
    const qsizetype start = nameEnd + 7;
    const quint32 size = qFromLittleEndian<quint32>(data.data() + nameEnd + 3);
    if (size > quint64(data.size() - start))
        bad(QStringLiteral("The resource announces %1 bytes but holds %2.").arg(size).arg(data.size() - start));
    const QByteArrayView stream = data.sliced(start, size);
    if (!stream.startsWith(Signature))
        bad(QStringLiteral("The object stream signature is missing."));
    return stream;
}

// ---------------------------------------------------------------------------------------------
// Text to binary

struct Token
{
    enum Kind { End, Ident, Integer, Float, String, Binary, Symbol } kind = End;
    QString text; // identifier, string value or symbol
    qint64 integer = 0; // Integer
    long double real = 0; // Float
    char suffix = 0; // Float: 0, 's', 'c' or 'd'
    QByteArray bytes; // Binary
    int line = 1;
};

class Lexer
{
public:
    explicit Lexer(QStringView text)
        : m_text(text)
    {
        if (m_text.startsWith(QChar(0xFEFF)))
            m_pos = 1;
    }

    Token next()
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

    [[noreturn]] void fail(const QString &what) const { failAt(m_line, what); }
    [[noreturn]] static void failAt(int line, const QString &what)
    {
        throw ConvertError {QStringLiteral("Line %1: %2.").arg(line).arg(what)};
    }

private:
    bool more() const { return m_pos < m_text.size(); }
    QChar at() const { return more() ? m_text[m_pos] : QChar(); }
    static bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    void skipSpace()
    {
        while (more() && (at() == u' ' || at() == u'\t' || at() == u'\r' || at() == u'\n')) {
            if (at() == u'\n')
                ++m_line;
            ++m_pos;
        }
    }

    QString identifier()
    {
        const qsizetype start = m_pos;
        while (more()
               && (identChar(at())
                   || (at() == u'.' && m_pos + 1 < m_text.size() && (m_text[m_pos + 1].isLetter() || m_text[m_pos + 1] == u'_'))))
            ++m_pos;
        return m_text.sliced(start, m_pos - start).toString();
    }

    void number(Token &t)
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
            if (!ok || identChar(at()))
                fail(QStringLiteral("bad hexadecimal number"));
            t.kind = Token::Integer;
            t.integer = negative ? -qint64(v) : qint64(v);
            return;
        }
        bool isFloat = false;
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
            const auto r = std::from_chars(body.data(), body.data() + body.size(), t.real);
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
    QString string()
    {
        QString s;
        while (more()) {
            if (at() == u'\'') {
                ++m_pos;
                while (true) {
                    if (!more() || at() == u'\n' || at() == u'\r')
                        fail(QStringLiteral("unterminated string"));
                    if (at() == u'\'') {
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

    QByteArray binary()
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
        if (hex.size() % 2)
            fail(QStringLiteral("odd number of hexadecimal digits"));
        return QByteArray::fromHex(hex);
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
};

class BinaryWriter
{
public:
    explicit BinaryWriter(QStringView text)
        : m_lexer(text)
    {
        advance();
    }

    QByteArray run()
    {
        m_out = QByteArray(Signature.data(), Signature.size());
        const QString rootClass = object(0);
        if (m_token.kind != Token::End)
            fail(QStringLiteral("text after the last 'end'"));
        QByteArray file;
        file += char(0xFF);
        appendNumber<quint16>(file, ResourceType);
        file += rootClass.toLatin1().toUpper() + '\0';
        appendNumber<quint16>(file, ResourceFlags);
        appendNumber<quint32>(file, quint32(m_out.size()));
        return file + m_out;
    }

private:
    template<class T>
    static void appendNumber(QByteArray &to, T v)
    {
        char b[sizeof(T)];
        qToLittleEndian<T>(v, b);
        to.append(b, sizeof b);
    }
    template<class T>
    void put(T v)
    {
        appendNumber<T>(m_out, v);
    }
    void code(quint8 c) { m_out += char(c); }

    void advance()
    {
        m_lastLine = m_token.line;
        m_token = m_lexer.next();
    }
    // A fault of the token at hand, or of the one before it.
    [[noreturn]] void fail(const QString &what) const { Lexer::failAt(m_token.line, what); }
    [[noreturn]] void failBefore(const QString &what) const { Lexer::failAt(m_lastLine, what); }
    bool isSymbol(char16_t c) const { return m_token.kind == Token::Symbol && m_token.text == QChar(c); }
    bool isKeyword(QStringView word) const { return m_token.kind == Token::Ident && m_token.text.compare(word, Qt::CaseInsensitive) == 0; }
    void expectSymbol(char16_t c)
    {
        if (!isSymbol(c))
            fail(QStringLiteral("'%1' expected").arg(QChar(c)));
        advance();
    }
    QString expectIdent(const QString &what)
    {
        if (m_token.kind != Token::Ident)
            fail(QStringLiteral("%1 expected").arg(what));
        QString s = m_token.text;
        advance();
        return s;
    }
    void shortString(const QString &s)
    {
        if (s.size() > 255)
            failBefore(QStringLiteral("name longer than 255 characters"));
        for (QChar c : s)
            if (c.unicode() > 255)
                failBefore(QStringLiteral("character outside Latin-1 in a name"));
        m_out += char(s.size());
        m_out += s.toLatin1();
    }
    void integer(qint64 v)
    {
        if (v >= -128 && v <= 127) {
            code(vaInt8);
            put<qint8>(qint8(v));
        } else if (v >= -32768 && v <= 32767) {
            code(vaInt16);
            put<qint16>(qint16(v));
        } else if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
            code(vaInt32);
            put<qint32>(qint32(v));
        } else {
            code(vaInt64);
            put<qint64>(v);
        }
    }
    bool objectKeyword() const { return isKeyword(u"object") || isKeyword(u"inherited") || isKeyword(u"inline"); }

    // Returns the object's class.
    QString object(int depth)
    {
        if (depth > MaxDepth)
            fail(QStringLiteral("objects nested too deep"));
        if (!objectKeyword())
            fail(QStringLiteral("'object' expected"));
        quint8 flags = isKeyword(u"inherited") ? ffInherited : isKeyword(u"inline") ? ffInline : 0;
        advance();
        QString name;
        QString cls = expectIdent(QStringLiteral("class name"));
        if (isSymbol(u':')) {
            advance();
            name = cls;
            cls = expectIdent(QStringLiteral("class name"));
        }
        std::optional<qint64> position;
        if (isSymbol(u'[')) {
            advance();
            if (m_token.kind != Token::Integer)
                fail(QStringLiteral("position expected"));
            position = m_token.integer;
            flags |= ffChildPos;
            advance();
            expectSymbol(u']');
        }
        if (flags)
            code(0xF0 | flags);
        if (position)
            integer(*position);
        shortString(cls);
        shortString(name);
        while (!objectKeyword() && !isKeyword(u"end"))
            property();
        code(0);
        while (objectKeyword())
            object(depth + 1);
        if (!isKeyword(u"end"))
            fail(QStringLiteral("'end' expected"));
        advance();
        code(0);
        return cls;
    }

    void property()
    {
        shortString(expectIdent(QStringLiteral("property name")));
        expectSymbol(u'=');
        value(0);
    }

    void value(int depth)
    {
        if (depth > MaxDepth)
            fail(QStringLiteral("values nested too deep"));
        switch (m_token.kind) {
        case Token::Integer:
            integer(m_token.integer);
            advance();
            return;
        case Token::Float:
            real();
            return;
        case Token::String: {
            QString s = m_token.text;
            advance();
            while (isSymbol(u'+')) {
                advance();
                if (m_token.kind != Token::String)
                    fail(QStringLiteral("string expected after '+'"));
                s += m_token.text;
                advance();
            }
            string(s);
            return;
        }
        case Token::Binary:
            code(vaBinary);
            put<quint32>(quint32(m_token.bytes.size()));
            m_out += m_token.bytes;
            advance();
            return;
        case Token::Ident: {
            const QString &w = m_token.text;
            if (w.compare(u"True", Qt::CaseInsensitive) == 0)
                code(vaTrue);
            else if (w.compare(u"False", Qt::CaseInsensitive) == 0)
                code(vaFalse);
            else if (w.compare(u"nil", Qt::CaseInsensitive) == 0)
                code(vaNil);
            else if (w.compare(u"Null", Qt::CaseInsensitive) == 0)
                code(vaNull);
            else {
                code(vaIdent);
                shortString(w);
            }
            advance();
            return;
        }
        case Token::Symbol:
            if (isSymbol(u'[')) {
                advance();
                code(vaSet);
                if (!isSymbol(u']')) {
                    while (true) {
                        const QString element = expectIdent(QStringLiteral("set element"));
                        if (element.isEmpty())
                            fail(QStringLiteral("empty set element"));
                        shortString(element);
                        if (!isSymbol(u','))
                            break;
                        advance();
                    }
                }
                expectSymbol(u']');
                code(0);
                return;
            }
            if (isSymbol(u'(')) {
                advance();
                code(vaList);
                while (!isSymbol(u')')) {
                    if (isKeyword(u"Null"))
                        fail(QStringLiteral("Null cannot be a list item"));
                    value(depth + 1);
                }
                advance();
                code(0);
                return;
            }
            if (isSymbol(u'<')) {
                advance();
                code(vaCollection);
                while (isKeyword(u"item")) {
                    advance();
                    if (isSymbol(u'[')) {
                        advance();
                        if (m_token.kind != Token::Integer)
                            fail(QStringLiteral("item index expected"));
                        integer(m_token.integer);
                        advance();
                        expectSymbol(u']');
                    }
                    code(vaList);
                    while (!isKeyword(u"end"))
                        property();
                    advance();
                    code(0);
                }
                expectSymbol(u'>');
                code(0);
                return;
            }
            break;
        case Token::End:
            break;
        }
        fail(QStringLiteral("value expected"));
    }

    void real()
    {
        const long double v = m_token.real;
        switch (m_token.suffix) {
        case 's':
            code(vaSingle);
            put<quint32>(std::bit_cast<quint32>(float(v)));
            break;
        case 'c':
            if (!(std::fabs(v) < 9.2e18L))
                fail(QStringLiteral("currency out of range"));
            code(vaCurrency);
            put<qint64>(qint64(std::llround(v)));
            break;
        case 'd':
            code(vaDate);
            put<quint64>(std::bit_cast<quint64>(double(v)));
            break;
        default:
            if (!std::isfinite(v))
                fail(QStringLiteral("number out of range"));
            code(vaExtended);
            m_out += toExtended(v);
        }
        advance();
    }

    void string(const QString &s)
    {
        bool narrow = true;
        for (QChar c : s)
            narrow = narrow && c.unicode() <= 0xFF;
        if (narrow) {
            if (s.size() <= 255) {
                code(vaString);
                m_out += char(s.size());
            } else {
                code(vaLString);
                put<quint32>(quint32(s.size()));
            }
            m_out += s.toLatin1();
            return;
        }
        const QByteArray utf8 = s.toUtf8();
        if (utf8.size() < 2 * s.size()) {
            code(vaUTF8String);
            put<quint32>(quint32(utf8.size()));
            m_out += utf8;
        } else {
            code(vaWString);
            put<quint32>(quint32(s.size()));
            for (QChar c : s)
                put<quint16>(c.unicode());
        }
    }

    Lexer m_lexer;
    Token m_token;
    int m_lastLine = 1;
    QByteArray m_out;
};

} // namespace

Result<QString> formToText(QByteArrayView data)
{
    try {
        return TextWriter(objectStream(data)).run();
    } catch (const ConvertError &e) {
        return fail(e.text);
    }
}

Result<QByteArray> formToBinary(QStringView text)
{
    try {
        return BinaryWriter(text).run();
    } catch (const ConvertError &e) {
        return fail(e.text);
    }
}

Status writeFormFile(const QString &path, const QByteArray &binary)
{
    if (QFileInfo::exists(path))
        ORV_TRY(archive::makeArchive(path));
    auto file = archive::AtomicFile::create(path);
    if (!file)
        return fail(file.error());
    ORV_TRY(file->write(binary));
    return file->commit();
}

QString formDecodeFailedText()
{
    return QStringLiteral("File appeared to be a Borland form.\n\nUnable to decode object.");
}

QString formSyntaxErrorText()
{
    return QStringLiteral("Syntax error encountered while\ncompiling form.");
}

QString formSaveFailedText(const QString &path)
{
    return QStringLiteral("Failed to compile/save form.\n\n'%1'.").arg(path);
}

} // namespace orv::editor
