#include "FlowCli.h"

#include <QDir>
#include <QFileInfo>

namespace orv::cli {

namespace {

bool sameDirectory(const QString &a, const QString &b)
{
    if (QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath()))
        return true;
    const QString ca = QDir(a).canonicalPath();
    return !ca.isEmpty() && ca == QDir(b).canonicalPath();
}

} // namespace

std::optional<flows::Workspace> openWorkspace(Context &c, int &rc)
{
    if ((rc = c.logOn()) != ExitOk)
        return std::nullopt;
    auto ws = flows::Workspace::load(*c.session);
    if (!ws) {
        rc = c.refuse(ws.error().text % QStringLiteral("\n\nSet one with 'orvane-cli use PROJECT --private DIR'."));
        return std::nullopt;
    }
    return *ws;
}

QStringList fileNamesOf(Context &c, const flows::Workspace &ws, const QStringList &args, int &refused)
{
    QStringList names;
    for (const QString &arg : args) {
        if (!arg.contains(QLatin1Char('/'))) {
            names << arg;
            continue;
        }
        const QFileInfo info(arg);
        if (!info.fileName().isEmpty() && sameDirectory(info.absolutePath(), ws.localDir)) {
            names << info.fileName();
            continue;
        }
        c.ui.error(QStringLiteral("'%1' is not a file of the private directory '%2'.").arg(arg, ws.localDir));
        ++refused;
    }
    return names;
}

int printRefusals(Context &c, const QStringList &texts)
{
    for (const QString &t : texts)
        c.ui.error(t);
    return int(texts.size());
}

} // namespace orv::cli
