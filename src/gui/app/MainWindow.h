#pragma once

#include "Result.h"
#include "app/JumpFile.h"
#include "common/GuiInteraction.h"
#include "db/Rows.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <optional>

class QActionGroup;
class QDockWidget;
class QLabel;
class QMdiArea;
class QPlainTextEdit;
class QProgressBar;
class QTimer;

namespace orv {
class Session;
}

namespace orv::editor {
struct VersionCompare;
}

namespace orv::gui {

class WorkViews;

// The main window: an MDI frame with the main menu, the status bar, the "Description" tool
// window, the poll timer and the tray icon. It owns the logged-on session's life from the first
// idle moment to the log-off.
//
// Later windows hook in through action(name) (every menu item by its objectName), runModal(),
// and the hook functions below.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(Session &session, const db::UserRow &user, QWidget *parent = nullptr);
    ~MainWindow() override;

    Session &session() { return m_session; }
    GuiInteraction &ui() { return m_ui; }

    // A menu item of the main menu or of the tray menu by objectName; null when there is none.
    QAction *action(const QString &objectName) const;
    QMenu *trayMenu() const { return m_trayMenu; }
    QMdiArea *mdiArea() const { return m_mdi; }
    QTimer *reqTimer() const { return m_reqTimer; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusPanel(int index) const { return m_panels.value(index); }
    QDockWidget *descriptionWindow() const { return m_description; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    void setDescriptionText(const QString &text);
    // The first panel's own text (the active view's summary): a menu or control hint shows over
    // it and it comes back when the hint ends.
    void setSummary(const QString &text);

    bool initPending() const { return m_initPending; }
    bool systemReady() const { return m_systemReady; }
    bool exitRequested() const { return m_exitRequested; }
    bool remoteLogOff() const { return m_remoteLogOff; }
    bool loggedOff() const { return m_loggedOff; }
    void setStartHidden(bool hidden) { m_startHidden = hidden; }
    // 0 large icons, 1 small icons, 2 list, 3 details.
    int viewStyle() const { return m_viewStyle; }
    bool gridLines() const;

    // Whether the desktop offers a tray; tests may decide instead.
    static bool trayAvailable();
    static void setTrayAvailableForTesting(std::optional<bool> available);

    // Runs a modal dialog opened from the menu with the poll stopped, and resumes the poll after
    // when it was running.
    void runModal(const std::function<void()> &dialog);

    // Hooks of the views built elsewhere.
    std::function<void()> createChildViews; // when the user has an active project
    std::function<void()> refreshViews; // ConnectActiveProject's rebuild of the lists
    std::function<void()> refreshAll; // View/Refresh All
    std::function<void(const app::JumpTarget &)> selectJumpFiles; // the master list selects the files
    std::function<void()> loadWindowSettings;
    std::function<void()> saveWindowSettings;
    std::function<void()> createMessageWindow; // the received-message window, at the first idle moment
    // A file window on a file; source 0 private list, 1 master list, 2 external file, 3 archived version.
    std::function<void(const QString &path, int source)> openFileWindow;
    // A file window on an archived version's temporary copy, under the caption given.
    std::function<void(const QString &path, const QString &caption)> openArchivedWindow;
    // A file window showing a compare of two versions of a file.
    std::function<void(const editor::VersionCompare &compare)> openCompareWindow;

    // The navigator, the master and the private view.
    WorkViews *views() const { return m_views; }

    void firstIdleInit();
    void connectActiveProject();
    void enableProjectMenus();
    void toggleMainWindow();
    // The application-wide error handler.
    void appErrorHandler(const QString &message);
    // A file handed over by a second start (or given to this one): show the window and select
    // the file's namesakes in the master list when it lies in the private directory. One that
    // arrives before the first idle moment is taken up at its end.
    void jumpFileHandOver(const QString &path);
    // The administrator's log-off order, noticed by the poll.
    void logOffRemotely();
    // The tray's "&Exit".
    void requestExit();
    // SIGTERM/SIGHUP: log off without asking anything and end.
    void terminate();
    // The log-off steps, once; interactive shows the boxes (remote notice, errors).
    void logOff(bool interactive);

    // System/Set Active Project: after OK the child views, the project menus and the connection follow.
    void setActiveProject();
    void openEventViewer();
    void confirmEventReport();
    void showAbout();

signals:
    void initialised();
    // The log-off is done; the program ends.
    void ended();
    void viewStyleChanged(int style);
    void gridLinesChanged(bool on);
    void projectConnected();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMenus();
    void buildStatusBar();
    void buildTray();
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption, const QString &hint = {}, const QKeySequence &shortcut = {},
                     bool enabled = true);
    QMenu *addMenu(QMenu *parent, const QString &name, const QString &caption);
    void chooseViewStyle(int style);
    void applyViewStyle();
    void arrange(Qt::Orientation orientation);
    void updateShowCaption();
    void updateSelectAll();
    void reportStatus(const Status &status);

    Session &m_session;
    db::UserRow m_user;
    GuiInteraction m_ui;
    QHash<QString, QAction *> m_actions;
    QMdiArea *m_mdi = nullptr;
    QTimer *m_reqTimer = nullptr;
    QProgressBar *m_progress = nullptr;
    QList<QLabel *> m_panels;
    QString m_summary;
    QDockWidget *m_description = nullptr;
    QPlainTextEdit *m_descriptionText = nullptr;
    QActionGroup *m_styles = nullptr;
    QMenu *m_trayMenu = nullptr;
    QPointer<QSystemTrayIcon> m_tray;
    WorkViews *m_views = nullptr;
    std::optional<QString> m_pendingJump;
    int m_viewStyle = 3;
    bool m_initPending = true;
    bool m_systemReady = false;
    bool m_exitRequested = false;
    bool m_remoteLogOff = false;
    bool m_startHidden = false;
    bool m_loggedOff = false;
};

} // namespace orv::gui
