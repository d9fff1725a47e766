// Text to binary: a recursive-descent parser over the tokens of a text form that hands every
// object, property and value to the binary writer.

#include "TextParser.h"

#include "BinaryWriter.h"
#include "FormCodes.h"
#include "Lexer.h"

#include <cmath>
#include <limits>
#include <optional>

namespace orv::editor::form {

namespace {

// Decides each step from a single token of lookahead. The constructor loads the first token, so a
// parsing method starts with its first token in m_token and leaves the token after its construct
// there. Bytes go to m_out in step with the parsing, so the order of the calls on m_out is the
// order of the binary. run() parses the root object, demands the end of the text and only then
// asks m_out for the result. A fault leaves through an exception, and no bytes are returned.
class TextParser
{
public:
    explicit TextParser(QStringView text)
        : m_lexer(text)
    {
        advance();
    }

    QByteArray run()
    {
        const QString rootClass = object(0);
        if (m_token.kind != Token::End)
            fail(QStringLiteral("text after the last 'end'"));
        return m_out.finish(rootClass);
    }

private:
    void advance()
    {
        // Keeps the line of the token being left, since failBefore() reports on a name that has
        // already been consumed.
        m_lastLine = m_token.line;
        m_token = m_lexer.next();
    }
    // A fault of the token at hand, or of the one before it.
    [[noreturn]] void fail(const QString &what) const { Lexer::failAt(m_token.line, what); }
    [[noreturn]] void failBefore(const QString &what) const { Lexer::failAt(m_lastLine, what); }
    bool isSymbol(char16_t c) const { return m_token.kind == Token::Symbol && m_token.text == QChar(c); }
    // Keywords reach the parser as plain identifiers and count only where they are asked for, in
    // any letter case: "END" closes an object, and a property may be called "item".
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
        // TextWriter reads names back as Latin-1, one byte a character, so a code above 255 would
        // have no byte to go into.
        for (QChar c : s)
            if (c.unicode() > 255)
                failBefore(QStringLiteral("character outside Latin-1 in a name"));
        m_out.shortString(s);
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
        // Whether the first identifier is the name or the class shows only at the colon: "object
        // Button1: TButton" gives name Button1 and class TButton, while "object TButton" leaves
        // the name empty.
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
        // The binary wants flags and position first, then class, then name, which is not the order
        // of the text; so nothing is written until the whole heading has been parsed.
        m_out.objectPrefix(flags, position ? &*position : nullptr);
        shortString(cls);
        shortString(name);
        // Properties come before child objects. Once a child has been read, only another object or
        // 'end' is accepted. At the end of the text property() fails, so the loop cannot run on.
        while (!objectKeyword() && !isKeyword(u"end"))
            property(depth + 1);
        // This zero reads back as an empty property name and ends the properties; the one after
        // 'end' closes the list of children. Both are written even when the lists are empty.
        m_out.code(0);
        while (objectKeyword())
            object(depth + 1);
        if (!isKeyword(u"end"))
            fail(QStringLiteral("'end' expected"));
        advance();
        m_out.code(0);
        return cls;
    }

    // A property whose value sits at depth.
    void property(int depth)
    {
        shortString(expectIdent(QStringLiteral("property name")));
        expectSymbol(u'=');
        value(depth);
    }

    // Depth counts every nesting as the text writer does: a child object, a list's items, a
    // collection's items and their properties each one level down.
    void value(int depth)
    {
        if (depth > MaxDepth)
            fail(QStringLiteral("values nested too deep"));
        switch (m_token.kind) {
        case Token::Integer:
            m_out.integer(m_token.integer);
            advance();
            return;
        case Token::Float:
            real();
            return;
        case Token::String: {
            QString s = m_token.text;
            advance();
            // Joins the pieces a long string was split into and writes them as one value: 100
            // characters laid out as 64 + 36 come out as a single string of 100.
            while (isSymbol(u'+')) {
                advance();
                if (m_token.kind != Token::String)
                    fail(QStringLiteral("string expected after '+'"));
                s += m_token.text;
                advance();
            }
            m_out.string(s);
            return;
        }
        case Token::Binary:
            m_out.binary(m_token.bytes);
            advance();
            return;
        case Token::Ident: {
            // w refers into m_token, so advance() has to wait until the name has been written.
            const QString &w = m_token.text;
            if (w.compare(u"True", Qt::CaseInsensitive) == 0)
                m_out.code(vaTrue);
            else if (w.compare(u"False", Qt::CaseInsensitive) == 0)
                m_out.code(vaFalse);
            else if (w.compare(u"nil", Qt::CaseInsensitive) == 0)
                m_out.code(vaNil);
            else if (w.compare(u"Null", Qt::CaseInsensitive) == 0)
                m_out.code(vaNull);
            else {
                m_out.code(vaIdent);
                shortString(w);
            }
            advance();
            return;
        }
        case Token::Symbol:
            if (isSymbol(u'[')) {
                advance();
                m_out.code(vaSet);
                if (!isSymbol(u']')) {
                    while (true) {
                        const QString element = expectIdent(QStringLiteral("set element"));
                        // An empty name is what ends a set in the binary, so an empty element
                        // would cut the set short.
                        if (element.isEmpty())
                            fail(QStringLiteral("empty set element"));
                        shortString(element);
                        if (!isSymbol(u','))
                            break;
                        advance();
                    }
                }
                expectSymbol(u']');
                m_out.code(0);
                return;
            }
            if (isSymbol(u'(')) {
                advance();
                m_out.code(vaList);
                while (!isSymbol(u')')) {
                    // A zero byte ends a list, and Null is stored as that same zero, so the reader
                    // would take it for the end of the items.
                    if (isKeyword(u"Null"))
                        fail(QStringLiteral("Null cannot be a list item"));
                    value(depth + 1);
                }
                advance();
                m_out.code(0);
                return;
            }
            if (isSymbol(u'<')) {
                advance();
                m_out.code(vaCollection);
                while (isKeyword(u"item")) {
                    advance();
                    // The index is optional and goes before the item's vaList: "item [3]" writes
                    // the integer 3, then vaList, while a bare "item" writes vaList at once. The
                    // reader tells the two apart by that first code.
                    if (isSymbol(u'[')) {
                        advance();
                        if (m_token.kind != Token::Integer)
                            fail(QStringLiteral("item index expected"));
                        m_out.integer(m_token.integer);
                        advance();
                        expectSymbol(u']');
                    }
                    m_out.code(vaList);
                    while (!isKeyword(u"end"))
                        property(depth + 2);
                    advance();
                    m_out.code(0);
                }
                expectSymbol(u'>');
                m_out.code(0);
                return;
            }
            break;
        case Token::End:
            break;
        }
        fail(QStringLiteral("value expected"));
    }

    // A number narrowed to a type that cannot hold it is refused: it would not read back.
    void real()
    {
        const long double v = m_token.real;
        // The test is written as a negated <= because comparisons with NaN are false: NaN is
        // refused along with infinity and numbers that are too large, such as 1e39 with suffix
        // 's'.
        auto within = [&](long double max) {
            if (!(std::fabs(v) <= max))
                fail(QStringLiteral("number out of range"));
        };
        switch (m_token.suffix) {
        case 's':
            within(std::numeric_limits<float>::max());
            m_out.single(float(v));
            break;
        case 'c':
            // The bound lies just under 2^63, about 9.22e18, so the rounded value always fits a
            // qint64. The number is not scaled, only rounded to a whole: 12.6c is stored as 13.
            if (!(std::fabs(v) < 9.2e18L))
                fail(QStringLiteral("currency out of range"));
            m_out.currency(qint64(std::llround(v)));
            break;
        case 'd':
            within(std::numeric_limits<double>::max());
            m_out.date(double(v));
            break;
        default:
            within(std::numeric_limits<long double>::max());
            m_out.extended(v);
        }
        advance();
    }

    Lexer m_lexer;
    Token m_token;
    // Starts at 1 and is set again by each advance().
    int m_lastLine = 1;
    BinaryWriter m_out;
};

} // namespace

QByteArray textToBinary(QStringView text)
{
    return TextParser(text).run();
}

} // namespace orv::editor::form
