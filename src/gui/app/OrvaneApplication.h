#pragma once

#include <QApplication>
#include <functional>

namespace orv::gui {

// The application: an exception escaping an event handler is caught here and handed to the
// error handler (AppErrorHandler once someone is logged on; until then a plain error box with
// the error's own message), and the program goes on.
class OrvaneApplication : public QApplication
{
    Q_OBJECT
public:
    OrvaneApplication(int &argc, char **argv);
    ~OrvaneApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    using ErrorHandler = std::function<void(const QString &message)>;
    // Replaces the handler; an empty one restores the plain error box.
    static void setErrorHandler(ErrorHandler handler);
    // Reports an error no one handled, as an escaped exception would be.
    static void reportUnhandled(const QString &message);
};

} // namespace orv::gui
