#include "CliContext.h"

#include "editor/FormFile.h"
#include "editor/TextFile.h"

#include <QFile>
#include <QJsonDocument>

namespace orv::cli {

namespace {

void printObject(const Context &c, const QJsonObject &o)
{
    c.print(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

int formText(Context &c)
{
    const QString usageText = QStringLiteral("usage: orvane-cli form-text FILE [--json]");
    auto a = Args::parse(c.args, {}, {});
    if (!a || a->positional.size() != 1)
        return c.usage(usageText);
    const QString path = a->positional.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return c.refuse(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    const auto text = editor::formToText(file.readAll());
    if (!text)
        return c.refuse(editor::formDecodeFailedText() + QStringLiteral("\n") + text.error().text);
    QString shown = *text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (c.json)
        printObject(c, {{QStringLiteral("file"), path}, {QStringLiteral("text"), shown}});
    else
        c.printPart(shown);
    return ExitOk;
}

int formBinary(Context &c)
{
    const QString usageText = QStringLiteral("usage: orvane-cli form-binary TEXTFILE OUT [--json]");
    auto a = Args::parse(c.args, {}, {});
    if (!a || a->positional.size() != 2)
        return c.usage(usageText);
    const QString source = a->positional[0];
    const QString out = a->positional[1];
    const auto text = editor::TextFile::load(source);
    if (!text)
        return c.refuse(QStringLiteral("Cannot read '%1': %2").arg(source, text.error().text));
    const auto binary = editor::formToBinary(text->text());
    if (!binary)
        return c.refuse(editor::formSyntaxErrorText() + QStringLiteral("\n") + binary.error().text);
    if (const auto written = editor::writeFormFile(out, *binary); !written)
        return c.refuse(editor::formSaveFailedText(out) + QStringLiteral("\n") + written.error().text);
    if (c.json)
        printObject(c, {{QStringLiteral("file"), out}, {QStringLiteral("size"), binary->size()}});
    else
        c.print(QStringLiteral("Wrote %1 bytes to '%2'.").arg(binary->size()).arg(out));
    return ExitOk;
}

} // namespace

void addEditorCommands(QList<Command> &commands)
{
    commands << Command {QStringLiteral("form-text"), QStringLiteral("form-text FILE         print the text form of a binary form file"),
                         formText, QStringLiteral("--json  the file name and its text as one object")}
             << Command {QStringLiteral("form-binary"),
                         QStringLiteral("form-binary TEXTFILE OUT  write the binary form of a text form file"), formBinary,
                         QStringLiteral("--json  the file written and its size as one object")};
}

} // namespace orv::cli
