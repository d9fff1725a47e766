/*
 * Runs the command-line program: creates the Qt application, gathers the command list, splits the
 * arguments into global options, command name and the command's own arguments, and runs the
 * matching command. Global options are stored in the context handed to the command, whose return
 * value becomes the exit code. The position of the command name matters, since --help, --version,
 * --user and unknown options can be treated differently before and after it.
 */
#include "CliContext.h"
#include "app/SystemFacts.h"

#include <QGuiApplication>
#include <memory>

using namespace orv::cli;

namespace {

// Whether the command (the first argument that is not an option or an option's value) paints:
// painting text needs the font system of a GUI application, without any display.
bool paintsReports(int argc, char **argv)
{
    // In '--user ann report' the value ann is skipped and report is found; '--user=ann' carries
    // its own value and is passed over as a single option.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--database" || a == "--user")
            ++i;
        else if (!a.startsWith('-'))
            return a == "report";
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    std::unique_ptr<QCoreApplication> application;
    if (paintsReports(argc, argv)) {
        // This must come before the constructor below, in which Qt picks its platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen"); // never a window, so no display is needed
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("orvane-cli"));

    QList<Command> commands;
    addBaseCommands(commands);
    addAdminCommands(commands);
    addFlowCommands(commands);
    addMessageCommands(commands);
    addToolCommands(commands);
    addBackupCommands(commands);
    addReportCommands(commands);
    addEditorCommands(commands);
    addMigrateCommands(commands);

    Context ctx;
    // Set before the arguments are read, so a global --user option replaces the value from the
    // environment.
    ctx.user = qEnvironmentVariable("ORVANE_USER");
    QString commandName;
    bool helpWanted = false;
    const QStringList argsIn = app.arguments().mid(1);
    // After its name, a command that has an option of a global option's name takes it (events --user).
    auto commandTakesOption = [&](const QString &option) {
        // The name must stand at the start of a line in the options text and be followed by a
        // space, so command entries have to keep that layout. Until a command name is known the
        // answer is false, and --user is global.
        for (const auto &c : commands)
            if (!commandName.isEmpty() && c.name == commandName)
                return c.options.startsWith(option + QLatin1Char(' ')) || c.options.contains(QLatin1Char('\n') + option + QLatin1Char(' '));
        return false;
    };
    for (int i = 0; i < argsIn.size(); ++i) {
        const QString &a = argsIn.at(i);
        auto takeValue = [&](const QString &name) -> std::optional<QString> {
            // Both spellings are taken. '--user=' yields an empty text, which still counts as a
            // value, while '--user' as the last argument yields nullopt. The separate form
            // advances i, so the loop does not meet the value again.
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
            if (commandName.isEmpty()) {
                ctx.print(programHelpText(commands));
                return ExitOk;
            }
            // Only noted here, so the remaining arguments are still checked; after the loop the
            // help is printed instead of running the command.
            helpWanted = true;
        } else if (a == QLatin1String("--version") && commandName.isEmpty()) {
            ctx.print(QStringLiteral("orvane-cli " ORVANE_VERSION_TEXT "\n") + orv::app::licenceNotice());
            return ExitOk;
        } else if (a == QLatin1String("--database") || a.startsWith(QLatin1String("--database="))) {
            auto v = takeValue(QStringLiteral("--database"));
            if (!v)
                return ctx.usage(QStringLiteral("Option --database needs a value."));
            if (!isArgumentLocation(*v))
                return ctx.usage(passwordInArgumentText());
            ctx.database = *v;
        } else if ((a == QLatin1String("--user") || a.startsWith(QLatin1String("--user=")))
                   && !commandTakesOption(QStringLiteral("--user"))) {
            auto v = takeValue(QStringLiteral("--user"));
            if (!v)
                return ctx.usage(QStringLiteral("Option --user needs a value."));
            ctx.user = *v;
        } else if (commandName.isEmpty() && a.startsWith(QLatin1Char('-'))) {
            ctx.usage(QStringLiteral("Unknown option '%1'.").arg(a));
            return ctx.usage(programUsageLine());
        } else if (commandName.isEmpty()) {
            commandName = a;
        } else {
            ctx.args << a;
        }
    }
    if (commandName.isEmpty())
        return ctx.usage(programHelpText(commands));
    for (const auto &c : commands) {
        if (c.name != commandName)
            continue;
        if (helpWanted) {
            ctx.print(c.helpText());
            return ExitOk;
        }
        return c.run(ctx);
    }
    ctx.usage(QStringLiteral("Unknown command '%1'.").arg(commandName));
    return ctx.usage(programHelpText(commands));
}
