#include "app/OrvaneApplication.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "app/SystemFacts.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Answered before the application object exists: no display is needed for them.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("orvane " ORVANE_VERSION_TEXT);
        std::puts(orv::app::licenceNotice().toUtf8().constData());
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts(
            "usage: orvane [FILE]\n       orvane --version\n\nStarts the desktop program, or hands FILE to the copy already running.");
        return 0;
    }
    orv::gui::OrvaneApplication app(argc, argv);
    // The window hides in the tray; the program ends at the log-off.
    app.setQuitOnLastWindowClosed(false);
    orv::gui::Startup startup;
    switch (startup.start(app.arguments().mid(1))) {
    case orv::gui::Startup::Outcome::HandedOver:
        return 0;
    case orv::gui::Startup::Outcome::Ended:
        return 1;
    case orv::gui::Startup::Outcome::Running:
        break;
    }
    QObject::connect(startup.mainWindow(), &orv::gui::MainWindow::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
