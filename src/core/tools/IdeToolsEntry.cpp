/*
 * Adds a program to the external tools in an IDE's XML options file. addToLazarusTools() parses
 * the whole file, adds one numbered entry in memory and then replaces the file, so the other
 * settings in it are carried along. It has three outcomes: an error, false when there is no
 * options file, and true when the entry was written; the two text functions serve the last two.
 */
#include "IdeToolsEntry.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orv::tools {

namespace {

constexpr int kMostTools = 100000; // a bound far past any real list, so a number never wraps

// QDom elements are handles to nodes of the document, so a parent passed by value still changes
// doc.
QDomElement childElement(QDomDocument &doc, QDomElement parent, const QString &name)
{
    QDomElement e = parent.firstChildElement(name);
    if (e.isNull())
        e = parent.appendChild(doc.createElement(name)).toElement();
    return e;
}

void addValue(QDomDocument &doc, QDomElement parent, const QString &name, const QString &value)
{
    QDomElement e = doc.createElement(name);
    e.setAttribute(QStringLiteral("Value"), value);
    parent.appendChild(e);
}

} // namespace

QString lazarusOptionsFile(const QString &home)
{
    return QDir(home).filePath(QStringLiteral(".lazarus/environmentoptions.xml"));
}

Result<bool> addToLazarusTools(const QString &optionsFile, const QString &program)
{
    // A missing file is no error: false lets the caller tell an IDE not yet set up from a file
    // that cannot be read.
    if (!QFileInfo(optionsFile).isFile())
        return false;
    QFile in(optionsFile);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Unable to read '%1': %2").arg(optionsFile, in.errorString()));
    QDomDocument doc;
    QString parseError;
    if (!doc.setContent(&in, &parseError))
        return fail(QStringLiteral("'%1' is not a valid options file: %2").arg(optionsFile, parseError));
    in.close();

    QDomElement root = doc.documentElement();
    if (root.isNull())
        return fail(QStringLiteral("'%1' is not a valid options file.").arg(optionsFile));
    QDomElement tools = childElement(doc, childElement(doc, root, QStringLiteral("EnvironmentOptions")), QStringLiteral("ExternalTools"));
    // The count attribute may be missing, stale or absurd: the entries themselves say which
    // numbers are taken, and the new one follows the highest.
    int highest = 0;
    // With Tool1, Tool3 and ToolX present, ToolX does not convert and is passed over, highest
    // becomes 3 and the new entry is Tool4. The gap at 2 is not filled.
    for (QDomElement e = tools.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!e.tagName().startsWith(QLatin1String("Tool")))
            continue;
        bool ok = false;
        const int n = e.tagName().mid(4).toInt(&ok);
        if (ok && n > highest)
            highest = n;
    }
    if (highest >= kMostTools)
        return fail(QStringLiteral("'%1' already holds the most external tools the IDE takes.").arg(optionsFile));
    const int count = highest + 1; // the IDE numbers its tools from 1
    const QString name = QStringLiteral("Tool%1").arg(count);
    QDomElement tool = tools.appendChild(doc.createElement(name)).toElement();
    QDomElement format = doc.createElement(QStringLiteral("Format"));
    format.setAttribute(QStringLiteral("Version"), QStringLiteral("2"));
    tool.appendChild(format);
    const QFileInfo exe(program);
    addValue(doc, tool, QStringLiteral("Title"), QStringLiteral("&Orvane System"));
    addValue(doc, tool, QStringLiteral("Filename"), exe.absoluteFilePath());
    addValue(doc, tool, QStringLiteral("CmdLineParams"), QStringLiteral("$(EdFile)"));
    addValue(doc, tool, QStringLiteral("WorkingDirectory"), exe.absolutePath() + QLatin1Char('/'));
    // Set to the new entry's number, not to how many entries there are: 4 for a list of Tool1,
    // Tool3 and Tool4.
    tools.setAttribute(QStringLiteral("Count"), count);

    // QSaveFile writes to a temporary file and puts it in place of the options file in commit(),
    // so a failed open, write or commit leaves the old settings whole.
    QSaveFile out(optionsFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(doc.toByteArray(2)) < 0 || !out.commit())
        return fail(QStringLiteral("Unable to write '%1': %2").arg(optionsFile, out.errorString()));
    return true;
}

QString ideToolsAddedText()
{
    return QStringLiteral("Successfully added 'Orvane System'\nto the Lazarus Tools menu.");
}

QString ideNotFoundText(const QString &optionsFile)
{
    return QStringLiteral("The Lazarus IDE is not set up for this account:\n%1 does not exist.\n\n"
                          "Start Lazarus once, then add Orvane again.")
        .arg(optionsFile);
}

} // namespace orv::tools
