#include "db/EngineConfig.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Orvane %1\nShared data: %2")
                     .arg(QStringLiteral(ORVANE_VERSION_TEXT), orv::db::EngineConfig::aliasLocation()));
    label.setWindowTitle(QStringLiteral("Orvane %1").arg(QStringLiteral(ORVANE_VERSION_TEXT)));
    label.setMargin(24);
    label.show();
    return app.exec();
}
