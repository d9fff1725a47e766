// Floating-point text of the form files and the 80-bit extended format.

#include "FloatText.h"

#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orv::editor::form {

namespace {

struct Decimal
{
    bool negative = false;
    QByteArray digits; // significant digits, no leading zero unless the value is zero
    int exponent = 0; // of the first digit
};

// The designer's rounding: the value to 18 significant digits first (to nearest, as its
// conversion to decimal does), then those digits to `digits` with a 5 or more after them
// rounding up. So a tie of the exact value rounds away from zero, not to even.
constexpr int FirstDigits = 18;

Decimal roundedTo(Decimal d, int digits)
{
    if (digits >= d.digits.size())
        return d;
    const bool up = d.digits[digits] >= '5';
    d.digits.truncate(digits);
    for (qsizetype i = digits - 1; up && i >= 0; --i) {
        if (d.digits[i] != '9') {
            d.digits[i] = char(d.digits[i] + 1);
            return d;
        }
        d.digits[i] = '0';
    }
    if (up) { // every digit was 9
        d.digits = '1' + QByteArray(digits - 1, '0');
        ++d.exponent;
    }
    return d;
}

Decimal toDecimal(long double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, FirstDigits - 1);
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

} // namespace

QByteArray generalText(long double v, int digits)
{
    if (v == 0)
        return "0";
    const Decimal d = roundedTo(toDecimal(v), digits);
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

QByteArray fixedText(long double v)
{
    constexpr int Decimals = 18;
    constexpr int Significant = 16;
    if (v == 0)
        return "0." + QByteArray(Decimals, '0');
    const Decimal exact = toDecimal(v);
    // The digits the 18 decimals hold, at most 16; a value too small for any of them keeps its
    // exponent rather than becoming zero.
    const int held = std::min(Significant, exact.exponent + Decimals + 1);
    const Decimal d = held > 0 ? roundedTo(exact, held) : Decimal {};
    if (held <= 0 || d.exponent >= Significant)
        return exponentText(roundedTo(exact, Significant));
    QByteArray out = d.negative ? "-" : "";
    if (d.exponent < 0) {
        const QByteArray frac = QByteArray(-d.exponent - 1, '0') + d.digits;
        out += "0." + frac + QByteArray(Decimals - frac.size(), '0');
    } else {
        const QByteArray whole = d.digits.left(d.exponent + 1);
        const QByteArray frac = d.digits.mid(d.exponent + 1);
        out += whole + QByteArray(d.exponent + 1 - whole.size(), '0') + '.' + frac + QByteArray(Decimals - frac.size(), '0');
    }
    return out;
}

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
} // namespace orv::editor::form
