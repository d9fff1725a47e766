#include "CliContext.h"

#include <QCoreApplication>
#include <cstdio>

using namespace orv::cli;

namespace {

void printUsage(const QList<Command> &commands)
{
    QString text = QStringLiteral("usage: orvane-cli [--database DIR|URI] [--user INITS] [--json] [--yes] COMMAND [ARGS]\n\ncommands:\n");
    for (const auto &c : commands)
        text += QStringLiteral("  ") + c.synopsis + QLatin1Char('\n');
    text += QStringLiteral("\nThe password comes from $ORVANE_PASSWORD, else a prompt on a terminal.\n");
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-cli"));

    QList<Command> commands;
    addBaseCommands(commands);
    addAdminCommands(commands);
    addFlowCommands(commands);
    addMessageCommands(commands);
    addToolCommands(commands);

    Context ctx;
    ctx.user = qEnvironmentVariable("ORVANE_USER");
    QString commandName;
    const QStringList argsIn = app.arguments().mid(1);
    for (int i = 0; i < argsIn.size(); ++i) {
        const QString &a = argsIn.at(i);
        auto takeValue = [&](const QString &name) -> std::optional<QString> {
            if (a.startsWith(name + QLatin1Char('=')))
                return a.mid(name.size() + 1);
            if (a == name && i + 1 < argsIn.size())
                return argsIn.at(++i);
            return std::nullopt;
        };
        if (a == QLatin1String("--json")) {
            ctx.json = true;
        } else if (a == QLatin1String("--yes")) {
            ctx.ui.assumeYes = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            printUsage(commands);
            return ExitOk;
        } else if (a == QLatin1String("--database") || a.startsWith(QLatin1String("--database="))) {
            auto v = takeValue(QStringLiteral("--database"));
            if (!v)
                return ctx.usage(QStringLiteral("Option --database needs a value."));
            if (!isArgumentLocation(*v))
                return ctx.usage(passwordInArgumentText());
            ctx.database = *v;
        } else if (a == QLatin1String("--user") || a.startsWith(QLatin1String("--user="))) {
            auto v = takeValue(QStringLiteral("--user"));
            if (!v)
                return ctx.usage(QStringLiteral("Option --user needs a value."));
            ctx.user = *v;
        } else if (commandName.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            commandName = a;
        } else {
            ctx.args << a;
        }
    }
    if (commandName.isEmpty()) {
        printUsage(commands);
        return ExitUsage;
    }
    for (const auto &c : commands)
        if (c.name == commandName)
            return c.run(ctx);
    ctx.usage(QStringLiteral("Unknown command '%1'.").arg(commandName));
    printUsage(commands);
    return ExitUsage;
}
