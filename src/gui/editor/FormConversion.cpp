/*
 * Runs editor::formToText on a worker thread while a local event loop keeps the calling thread
 * responsive. Progress goes to the dialog as queued calls, and Cancel goes back as the return
 * value of the progress callback. The text and the result belong to the worker until it has ended;
 * the cancel flag is used by both threads meanwhile and so is atomic.
 */
#include "FormConversion.h"

#include "editor/FormFile.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <memory>

namespace orv::gui {

namespace {
constexpr int ProgressSteps = 1000;
constexpr int ShowAfterMs = 500;
} // namespace

Result<QString> convertFormToText(const QByteArray &data, QWidget *parent)
{
    QProgressDialog progress(QStringLiteral("Converting the form to text ..."), QStringLiteral("&Cancel"), 0, ProgressSteps, parent);
    progress.setObjectName(QStringLiteral("dlgFORMCONVERT"));
    progress.setWindowTitle(QStringLiteral("Object"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(ShowAfterMs);
    // Otherwise reaching the last step would reset and hide the dialog while the worker may still
    // be busy.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);

    std::atomic<bool> cancel {false};
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&cancel] { cancel = true; });
    QString text;
    Result<QString> result = fail(QString());
    editor::FormTextOutput out;
    out.write = [&text](QStringView piece) { text += piece; };
    // Called on the worker: the dialog is updated on its own thread, and not at all once it is gone.
    out.progress = [&progress, &cancel](qint64 done, qint64 total) {
        // With 250 of 2000 done the step is 125; a total of zero gives 0 instead of a division by
        // zero.
        const int step = total > 0 ? int(done * ProgressSteps / total) : 0;
        QMetaObject::invokeMethod(
            &progress, [&progress, step] { progress.setValue(step); }, Qt::QueuedConnection);
        return !cancel.load();
    };
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const auto written = editor::formToText(data, out);
        result = written ? Result<QString>(std::move(text)) : Result<QString>(fail(written.error()));
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // The worker writes to locals of this function, so it must have ended before they go.
    worker->wait();
    return result;
}

} // namespace orv::gui
