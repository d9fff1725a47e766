/*
 * Finds the guide as a Markdown file on disk and shows it in a dialog that does not block its
 * caller. With no guide at either place, an error box names the installed path only.
 */
#include "UserGuide.h"

#include "common/MessageBoxes.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace orv::gui {

namespace {

QString installedGuidePath()
{
    const QString docDir = QStringLiteral(ORVANE_DOC_DIR);
    // A relative ORVANE_DOC_DIR counts from the parent of the program's directory: share/doc with
    // a program in /usr/bin becomes /usr/bin/../share/doc, and cleanPath makes the result
    // /usr/share/doc/guide.md.
    const QString dir = QDir::isAbsolutePath(docDir) ? docDir : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../") + docDir);
    return QDir::cleanPath(QDir(dir).filePath(QStringLiteral("guide.md")));
}

} // namespace

QString userGuidePath()
{
    for (const QString &path : {installedGuidePath(), QStringLiteral(ORVANE_SOURCE_DOCS "/guide.md")})
        if (QFileInfo(path).isFile())
            return path;
    return {};
}

QString userGuideMissingText(const QString &installedPath)
{
    return QStringLiteral("The user guide is not installed.\n\nIt was looked for at\n%1").arg(installedPath);
}

void showUserGuide(QWidget *parent)
{
    const QString path = userGuidePath();
    if (path.isEmpty()) {
        MessageBoxes::error(parent, userGuideMissingText(installedGuidePath()));
        return;
    }
    // An open guide is found by its object name among the parent's children; without a parent,
    // each call makes a new window.
    auto *window = parent ? parent->findChild<QDialog *>(QStringLiteral("TfrmORVANEHelp")) : nullptr;
    if (!window) {
        window = new QDialog(parent);
        window->setObjectName(QStringLiteral("TfrmORVANEHelp"));
        // Closing deletes the window, so the next call finds none and loads the file afresh.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Orvane User Guide"));
        auto *text = new QTextBrowser(window);
        text->setObjectName(QStringLiteral("txtGUIDE"));
        text->setOpenExternalLinks(true);
        text->setSource(QUrl::fromLocalFile(path), QTextDocument::MarkdownResource);
        (new QVBoxLayout(window))->addWidget(text);
        window->resize(760, 600);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace orv::gui
