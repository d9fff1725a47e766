// Binary to text: walks the object stream and writes each object, property and value the way the
// form designer lays out its text.

#include "TextWriter.h"

#include "BinaryReader.h"
#include "FloatText.h"

#include <bit>
#include <cmath>

namespace orv::editor::form {

namespace {

// Reads the stream once from front to back and builds the text as it goes. An object's heading is
// followed by its properties and then, by recursion, its children; values are laid out by their
// type code, with lists and collections recursing in turn. Text gathers in m_out until line()
// finds a full piece and has handOn() check the limit and the progress callback before the sink
// gets it. A fault, the limit or a cancel leaves by exception, and pieces handed on earlier stay
// with the sink.
constexpr int StringLineChars = 64;
constexpr int BinaryLineBytes = 32;
// The text is handed on in pieces of about this many characters; progress is told about as often.
constexpr qsizetype PieceChars = 64 * 1024;

// Good for one run(): the reader's position and the count of characters only move forward.
class TextWriter
{
public:
    TextWriter(QByteArrayView stream, const FormTextOutput &out)
        : m_in(stream, Signature.size())
        , m_sink(out)
    {
        // A piece is checked only where a line starts, so it outgrows PieceChars by the line that
        // crosses the mark; the double room spares most reallocations.
        m_out.reserve(2 * PieceChars);
    }

    void run()
    {
        writeObject(0);
        // Hands on the remainder, which line() has not passed on, and puts it through the same
        // limit and cancel checks.
        handOn();
    }

private:
    static QString latin(QByteArrayView b) { return QString::fromLatin1(b); }

    // Every line starts here, so a piece handed on ends before a line break, never inside one.
    void line(int level)
    {
        if (m_out.size() >= PieceChars)
            handOn();
        m_out += QLatin1StringView("\r\n");
        m_out.resize(m_out.size() + 2 * level, u' ');
    }

    void handOn()
    {
        // The piece at hand is counted before it is written, so the sink never receives more than
        // limit characters in total.
        m_written += m_out.size();
        if (m_written > m_sink.limit)
            throw ConvertError {formTextTooLargeText(), FormTextTooLarge};
        if (m_sink.progress && !m_sink.progress(m_in.pos(), m_in.size()))
            throw ConvertError {QStringLiteral("The conversion was cancelled."), FormTextCancelled};
        m_sink.write(m_out);
        m_out.resize(0); // keeps its room for the next piece
    }

    void writeObject(int level)
    {
        if (level > MaxDepth)
            m_in.fail(QStringLiteral("Objects nested too deep"));
        quint8 flags = 0;
        qint64 position = -1;
        // The prefix is optional and known by its high four bits: 0xF2 is a prefix with flags 2,
        // while 0x07 is already the length of a class name and must stay unread, hence peek().
        if ((m_in.peek() & 0xF0) == 0xF0) {
            flags = m_in.byte() & 0x0F;
            if (flags & ~(ffInherited | ffChildPos | ffInline))
                m_in.fail(QStringLiteral("Unknown object flags"));
            if (flags & ffChildPos)
                position = m_in.typedInteger(m_in.byte());
        }
        const QString cls = latin(m_in.shortString());
        const QString name = latin(m_in.shortString());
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
            // Children follow until a zero byte. Any other byte is the start of the next child and
            // is left for writeObject() to read.
            if (m_in.peek() == 0) {
                m_in.byte();
                break;
            }
            // writeObject() writes its own indent, so only the break goes here; line() would
            // indent the child twice.
            m_out += QStringLiteral("\r\n");
            writeObject(level + 1);
        }
        line(level);
        m_out += QStringLiteral("end");
        // No further line() follows the root's 'end', so its line break is added here.
        if (level == 0)
            m_out += QStringLiteral("\r\n");
    }

    // Properties up to and including the empty name that ends them, each on a line at level.
    void writeProperties(int level)
    {
        while (true) {
            const QByteArrayView name = m_in.shortString();
            if (name.isEmpty())
                return;
            line(level);
            m_out += latin(name) + QStringLiteral(" = ");
            writeValue(m_in.byte(), level);
        }
    }

    // A value whose line starts at level; continuation lines go one level deeper.
    void writeValue(quint8 code, int level)
    {
        // Levels grow just as the parser's depth does, one for a list item and two for an item's
        // property, so text written within this limit is not too deep to read back.
        if (level > MaxDepth)
            m_in.fail(QStringLiteral("Values nested too deep"));
        switch (code) {
        case vaNull:
            m_out += QStringLiteral("Null");
            return;
        case vaList: {
            m_out += u'(';
            // Each item's code is read here because zero means the end of the list. The closing
            // bracket follows the last item on its line.
            while (quint8 c = m_in.byte()) {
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
            m_out += QString::number(m_in.typedInteger(code));
            return;
        case vaExtended:
        case vaDouble: {
            const long double v
                = code == vaExtended ? fromExtended(reinterpret_cast<const uchar *>(m_in.bytes(10).data())) : m_in.number<double>();
            // Infinity and NaN are refused since the parser would not take them back.
            if (!std::isfinite(v))
                m_in.fail(QStringLiteral("A number that is not finite"));
            m_out += QString::fromLatin1(fixedText(v));
            return;
        }
        case vaSingle: {
            const float f = std::bit_cast<float>(m_in.number<quint32>());
            if (!std::isfinite(f))
                m_in.fail(QStringLiteral("A number that is not finite"));
            // The suffix carries the type: with 's' the parser writes a single again, and without
            // a suffix it writes an extended.
            m_out += QString::fromLatin1(generalText(f, 15)) + u's';
            return;
        }
        case vaCurrency:
            m_out += QString::number(m_in.number<qint64>()) + u'c';
            return;
        case vaDate: {
            const double d = m_in.number<double>();
            if (!std::isfinite(d))
                m_in.fail(QStringLiteral("A number that is not finite"));
            m_out += QString::fromLatin1(generalText(d, 15)) + u'd';
            return;
        }
        case vaString:
            writeString(latin(m_in.shortString()), level);
            return;
        case vaLString:
            writeString(latin(m_in.bytes(m_in.number<quint32>())), level);
            return;
        case vaWString: {
            // Held in 64 bits so that doubling cannot overflow: 3,000,000,000 units make
            // 6,000,000,000 bytes, more than 32 bits can count.
            const qint64 units = m_in.number<quint32>();
            const QByteArrayView raw = m_in.bytes(2 * units);
            QString s(units, Qt::Uninitialized);
            for (qint64 i = 0; i < units; ++i)
                s[i] = QChar(qFromLittleEndian<quint16>(raw.data() + 2 * i));
            writeString(s, level);
            return;
        }
        case vaUTF8String:
            writeString(QString::fromUtf8(m_in.bytes(m_in.number<quint32>())), level);
            return;
        case vaIdent:
            m_out += latin(m_in.shortString());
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
            writeBinary(m_in.bytes(m_in.number<quint32>()), level);
            return;
        case vaSet: {
            m_out += u'[';
            bool first = true;
            while (true) {
                const QByteArrayView element = m_in.shortString();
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
            while (quint8 c = m_in.byte()) {
                line(level + 1);
                m_out += QStringLiteral("item");
                // An item opens either with vaList or with the type code of its index, in which
                // case vaList must come after the index.
                if (c != vaList) {
                    m_out += QStringLiteral(" [%1]").arg(m_in.typedInteger(c));
                    if (m_in.byte() != vaList)
                        m_in.fail(QStringLiteral("Collection item expected"));
                }
                writeProperties(level + 2);
                line(level + 1);
                m_out += QStringLiteral("end");
            }
            m_out += u'>';
            return;
        }
        default:
            // The caller has already consumed the code, so the reader steps back onto it before
            // failing.
            m_in.unread();
            m_in.fail(QStringLiteral("Unknown value type %1").arg(code));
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
            // With 130 characters, breaks fall before characters 64 and 128, giving pieces of 64,
            // 64 and 2; exactly 64 characters need none. An open quote is closed before the plus
            // sign, and quoted is reset so the next piece opens its own.
            if (i > 0 && i % StringLineChars == 0) {
                if (quoted)
                    m_out += u'\'';
                quoted = false;
                m_out += QStringLiteral(" +");
                line(level + 1);
            }
            const char16_t c = s[i].unicode();
            const bool plain = c >= 0x20 && c <= 0x7F && c != u'\'';
            // A quote is written only where plain and escaped characters meet: It's becomes
            // 'It'#39's'. The apostrophe counts as not plain, so it never has to be doubled inside
            // quotes.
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
        // Up to 31 bytes stay on the property's line, and no bytes give {}. From 32 on, the digits
        // start on a new line: 70 bytes make lines of 32, 32 and 6.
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

    BinaryReader m_in;
    // Only a reference, so the caller's output must outlive the writer.
    const FormTextOutput &m_sink;
    QString m_out; // the piece being made
    qint64 m_written = 0;
};

// The object stream inside a binary form; fails on a header that does not fit the data.

} // namespace

void streamToText(QByteArrayView stream, const FormTextOutput &out)
{
    TextWriter(stream, out).run();
}

} // namespace orv::editor::form
