#pragma once

// The tokens of a text form.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace orv::editor::form {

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

// Splits a text form into tokens; a byte-order mark at the start is skipped. Throws
// ConvertError naming the line on a malformed token.
class Lexer
{
public:
    explicit Lexer(QStringView text);

    Token next();

    [[noreturn]] void fail(const QString &what) const { failAt(m_line, what); }
    [[noreturn]] static void failAt(int line, const QString &what);

private:
    bool more() const { return m_pos < m_text.size(); }
    QChar at() const { return more() ? m_text[m_pos] : QChar(); }
    static bool identChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    void skipSpace();
    QString identifier();
    void number(Token &t);
    QString string();
    QByteArray binary();

    QStringView m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
};

} // namespace orv::editor::form
