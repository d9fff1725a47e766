/*
 * Turns a file's bytes into text with '\n' line ends and back again. decode() tries UTF-8, falls
 * back to Windows-1252, and records the encoding, BOM, line end and the original bytes; load() is
 * decode() over a file's content. encode() reverses those steps from the recorded state, and
 * save() puts its result in place through an atomic file.
 */
#include "TextFile.h"

#include "archive/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace orv::editor {

namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes stand for the control characters of the
// same number, so every byte has a character and back.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Cannot fail, as each byte yields exactly one character: 0x80 becomes U+20AC through the table,
// 0xE9 stays U+00E9.
QString fromCp1252(QByteArrayView bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        s[i] = QChar(c >= 0x80 && c < 0xA0 ? cp1252High[c - 0x80] : char16_t(c));
    }
    return s;
}

std::optional<QByteArray> toCp1252(const QString &s)
{
    QByteArray out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out[i] = char(c);
            continue;
        }
        // The index in the table gives the byte: U+20AC is at 0 and becomes 0x80, U+0160 is at 10
        // and becomes 0x8A. U+0080 is not in the table, so it is refused like a character above it
        // that has no byte.
        const auto *hit = std::find(std::begin(cp1252High), std::end(cp1252High), c);
        if (hit == std::end(cp1252High))
            return std::nullopt;
        out[i] = char(0x80 + (hit - std::begin(cp1252High)));
    }
    return out;
}

} // namespace

TextFile TextFile::decode(const QByteArray &bytes)
{
    TextFile f;
    f.m_original = bytes;
    QByteArrayView body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) {
        f.m_bom = true;
        body = body.sliced(3);
    }
    // Stateless makes a sequence cut off at the end count as an error. ConvertInitialBom keeps a
    // second U+FEFF as text, since the file's own BOM is removed above.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(body);
    if (utf8.hasError()) {
        f.m_utf8 = false;
        f.m_bom = false;
        // Decodes all the bytes, not body, so the three BOM bytes become ordinary characters and
        // encode() can write them back.
        text = fromCp1252(bytes);
    }
    // Line ends: the most frequent of CRLF, LF and CR is used for lines added by an edit. Text
    // without a CR has LF only, and is left as it is.
    if (text.contains(u'\r')) {
        // Each CRLF also counts as one CR and one LF, so the pairs are taken off both. CRLF wins a
        // tie with either, and LF wins a tie with CR.
        const qsizetype crlf = text.count(QStringLiteral("\r\n"));
        const qsizetype cr = text.count(u'\r') - crlf;
        const qsizetype lf = text.count(u'\n') - crlf;
        f.m_lineEnd = crlf >= lf && crlf >= cr && crlf > 0 ? "\r\n" : cr > lf ? "\r" : "\n";
        // The pairs go first; replacing lone CRs before them would turn each CRLF into two line
        // breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    f.m_text = std::move(text);
    return f;
}

Result<TextFile> TextFile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    return decode(file.readAll());
}

Result<QByteArray> TextFile::encode(const QString &text) const
{
    // Mixed line ends survive only this way, as m_lineEnd remembers just one kind.
    if (text == m_text)
        return m_original;
    QString out = text;
    if (m_lineEnd != "\n")
        out.replace(u'\n', QString::fromLatin1(m_lineEnd));
    if (m_utf8)
        return (m_bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + out.toUtf8();
    if (auto bytes = toCp1252(out))
        return *bytes;
    return fail(QStringLiteral("The text holds a character that Windows-1252 cannot store."));
}

Status TextFile::save(const QString &path, const QString &text) const
{
    // Encoding comes before the file is created, so text that cannot be encoded fails without
    // involving the target.
    const auto bytes = encode(text);
    if (!bytes)
        return fail(bytes.error());
    auto file = archive::AtomicFile::create(path);
    if (!file)
        return fail(file.error());
    ORV_TRY(file->write(*bytes));
    return file->commit();
}

QString asciiSaveFailedText(const QString &path)
{
    return QStringLiteral("Failed to save ASCII file.\n\n'%1'.").arg(path);
}

} // namespace orv::editor
