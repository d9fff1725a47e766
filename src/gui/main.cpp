#include "app/OrvaneApplication.h"
#include "app/Startup.h"
#include "app/TfrmORVANEMain.h"

int main(int argc, char **argv)
{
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
    QObject::connect(startup.mainWindow(), &orv::gui::TfrmORVANEMain::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
