// Floating-point text of the form files and the 80-bit extended format.

#include "FloatText.h"

#include <QtEndian>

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

} // namespace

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
