/*
 * Deletes private copies and copies single ones out to another directory. Deletion asks once for
 * the whole batch, then handles each name by itself and records it as done or skipped. Copying
 * folds every failure, from a bad path to a failed transfer, into one flag and one message.
 */
#include "PrivateFiles.h"

#include "archive/Attributes.h"
#include "archive/FileError.h"
#include "archive/FileNames.h"
#include "archive/Transfer.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace orv::flows {

QString deletePrivateQuestion()
{
    return QStringLiteral("Are you sure you want to permanantly delete\nthe selected file(s) from the private directory?\n\n"
                          "This operation does not effect the project\ndatabase, it simply deletes the selected file(s).\n\n"
                          "It CAN NOT be undone.");
}

QString copyToDesktopFailedText()
{
    return QStringLiteral("Unable to copy to desktop.");
}

BatchResult deletePrivateFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    BatchResult result;
    if (!ui.confirm(deletePrivateQuestion())) {
        result.aborted = true;
        return result;
    }
    for (const QString &fileName : fileNames) {
        const auto path = ws.privatePath(fileName);
        // A name that gives no path is reported and skipped before anything is done on disk.
        if (!path) {
            ui.error(ws.badNameText(fileName));
            result.add(fileName, FileResult::Skipped);
            continue;
        }
        (void)archive::makeArchive(*path);
        // The error number must be read before another call can overwrite it. A file that is
        // already gone also fails here and counts as skipped.
        if (::unlink(QFile::encodeName(*path).constData()) != 0) {
            archive::reportFileError(*path, errno, ui, ws.events());
            result.add(fileName, FileResult::Skipped);
            continue;
        }
        result.add(fileName, FileResult::Done);
    }
    return result;
}

bool copyToDirectory(const Workspace &ws, const QString &fileName, const QString &directory, Interaction &ui)
{
    const auto source = ws.privatePath(fileName);
    const auto destination = archive::joinPath(directory, fileName);
    // Both paths are dereferenced only once this is true. An empty directory counts as a failure.
    bool copied = source && destination && !directory.isEmpty();
    if (copied) {
        // The result of preparing an existing target is ignored, because the transfer that follows
        // decides whether the copy succeeded.
        if (QFileInfo::exists(*destination))
            (void)archive::makeArchive(*destination);
        copied = bool(archive::transferFile(*source, *destination, false, archive::TagMode::None));
    }
    if (!copied)
        ui.error(copyToDesktopFailedText());
    return copied;
}

} // namespace orv::flows
