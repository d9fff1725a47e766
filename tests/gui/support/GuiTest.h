#pragma once

#include "Session.h"
#include "app/OrvaneApplication.h"
#include "common/MessageBoxes.h"
#include "db/Rows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace orv::gui {
class Startup;
class MainWindow;
} // namespace orv::gui

namespace orv::test {

// A private configuration (engine alias, settings, runtime directory) and a shared data
// directory for one test; the environment is restored afterwards.
class GuiEnvironment
{
public:
    GuiEnvironment();
    ~GuiEnvironment();

    QString dataDir() const { return m_data.path(); }
    QString configDir() const { return m_config.path(); }
    // Sets the data directory up (tables, default accounts) and registers the alias.
    void setUpDatabase();
    // Opens a session on the data directory without logging anyone on.
    std::unique_ptr<Session> openSession();

    std::optional<db::UserRow> user(const QString &inits);
    void addUser(const QString &inits, const QString &password, bool enabled = true, bool loggedOn = false);
    void setUserField(const QString &inits, const QString &field, const QVariant &value);
    void addProject(int code, const QString &description, int logging = 2);
    void setActive(const QString &inits, int code, const QString &dir);
    QStringList eventTexts();
    // Runs the program logged on as ADM through the automatic logon, up to the end of its first
    // idle moment; null when it does not get there.
    std::unique_ptr<gui::Startup> startProgram();

private:
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QTemporaryDir m_data;
    QByteArray m_oldConfig, m_oldRuntime, m_oldDatabase;
    std::unique_ptr<Session> m_admin; // for the helpers' reads and writes
};

// What a test of the whole program holds: its environment, the scripted boxes and the running
// program. A test class derives from it beside QObject, offers the tray in init() and ends the
// run in cleanup().
class ProgramFixture
{
protected:
    ProgramFixture();
    ~ProgramFixture();
    // The tray is offered as in a desktop session, so that closing the window hides it.
    static void offerTray();
    // (Re)starts the program as m_env->startProgram() does, with boxes scripted; null when it
    // does not get to its first idle moment.
    gui::MainWindow *runProgram();
    // Ends the program, then its boxes and environment, in that order, and withdraws the tray.
    void endProgram();

    std::unique_ptr<GuiEnvironment> m_env;
    std::unique_ptr<gui::BoxScript> m_boxes;
    std::unique_ptr<gui::Startup> m_startup;
};

// Runs action on the modal window of type T once it is the active modal widget; when required,
// fails the running test if none appears within the time.
template<class T>
void whenModal(std::function<void(T *)> action, int timeoutMs = 10000, bool required = true)
{
    auto *timer = new QTimer(qApp); // a watch that never fires is freed with the application
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, action, timeoutMs, required] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(w);
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (required)
                QTest::qFail(qPrintable(QStringLiteral("no modal %1 appeared").arg(QString::fromLatin1(T::staticMetaObject.className()))),
                             __FILE__, __LINE__);
        }
    });
    timer->start();
}

template<class T = QWidget>
T *child(QObject *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}

// The error boxes user AB meets on opening a window that the administrator alone may open.
inline QStringList errorsOpeningAsNonAdministrator(const std::function<void(Session &)> &open)
{
    GuiEnvironment env;
    env.setUpDatabase();
    env.addUser(QStringLiteral("AB"), QString());
    auto s = env.openSession();
    if (!s || !s->begin(QStringLiteral("AB")))
        return {QStringLiteral("no session")};
    gui::BoxScript boxes;
    open(*s);
    return boxes.texts(gui::MessageBoxes::Kind::Error);
}

// The texts of a list widget's items, in order (none when there is no such list).
inline QStringList listTexts(const QObject &parent, const char *name)
{
    QStringList out;
    const auto *list = parent.findChild<QListWidget *>(QString::fromLatin1(name));
    for (int i = 0; list && i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace orv::test

// A test program whose application is the program's own (its error handling included).
#define ORVANE_GUI_TEST_MAIN(TestClass)                                                                                                    \
    int main(int argc, char **argv)                                                                                                        \
    {                                                                                                                                      \
        orv::gui::OrvaneApplication app(argc, argv);                                                                                       \
        app.setQuitOnLastWindowClosed(false);                                                                                              \
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));                                                             \
        TestClass test;                                                                                                                    \
        return QTest::qExec(&test, argc, argv);                                                                                            \
    }
