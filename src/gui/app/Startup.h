#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

namespace orv {
class Session;
}

namespace orv::gui {

class SingleInstance;
class MainWindow;
class UnixSignals;

// The program's start, in order: hand the argument to a running copy and end; make sure the
// database alias exists (the alias dialog); open the shared data; log on automatically or through
// the logon dialog; then the main window, its tray and its first idle initialisation.
class Startup : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Running, HandedOver, Ended };

    Startup();
    ~Startup() override;

    // arguments: the command line without the program name; the first is the jump file.
    Outcome start(const QStringList &arguments);

    MainWindow *mainWindow() const { return m_main.get(); }
    Session *session() const { return m_session.get(); }
    SingleInstance *instance() const { return m_instance.get(); }

    static QString engineFailedText();
    static QString compulsoryFileText();

private:
    void initialised();

    std::unique_ptr<Session> m_session;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<UnixSignals> m_signals;
    std::unique_ptr<MainWindow> m_main; // destroyed first: it logs off through the session
    QString m_jump;
};

} // namespace orv::gui
