#pragma once

#include "GuiTest.h"

#include "ScriptedInteraction.h"
#include "app/AutoLogOn.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "app/UserSettings.h"
#include "archive/Attributes.h"
#include "archive/Store.h"
#include "db/TableAccess.h"
#include "flows/AddFiles.h"
#include "flows/FileListView.h"
#include "flows/NavigatorModel.h"
#include "flows/MasterListWindow.h"
#include "flows/NavigatorWindow.h"
#include "flows/PrivateListWindow.h"
#include "flows/WorkViews.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTreeView>

namespace orv::test {

// A project "Widgets" (code 1, filters *.c and *.txt, history kept) with the categories "Source"
// and "Docs", worked on by ADM and by AB ("AB Person"), each with a private directory of their
// own; ADM's program runs on it with its three views. Files are put in place through the core
// before the program starts.
class ViewsFixture
{
public:
    static constexpr int kProject = 1;

    // With databaseStore the project keeps its stored files in the database.
    explicit ViewsFixture(bool databaseStore = false)
    {
        m_env.setUpDatabase();
        m_env.addUser(QStringLiteral("AB"), QString());
        m_admin = m_env.openSession();
        db::ProjectRow p;
        p.Code = kProject;
        p.Description = QStringLiteral("Widgets");
        p.MasterDir = databaseStore ? archive::databaseStoreMarker() : dir(QStringLiteral("master"));
        p.Filter1 = QStringLiteral("*.c");
        p.Filter2 = QStringLiteral("*.txt");
        p.EventLogging = 2;
        p.VControl = true;
        table<db::ProjectRow>().insert(p);
        table<db::CatRow>().insert(db::CatRow {kProject, QStringLiteral("Source"), 1});
        table<db::CatRow>().insert(db::CatRow {kProject, QStringLiteral("Docs"), 2});
        for (const QString &u : {QStringLiteral("ADM"), QStringLiteral("AB")})
            m_env.setActive(u, kProject, dir(QStringLiteral("private-") + u));
    }

    ~ViewsFixture()
    {
        m_startup.reset();
        m_boxes.reset();
        gui::MainWindow::setTrayAvailableForTesting(std::nullopt);
    }

    GuiEnvironment &env() { return m_env; }

    template<class Row>
    db::Table<Row> table()
    {
        return db::Table<Row>(m_admin->db());
    }

    QString dir(const QString &name) const
    {
        const QString path = QDir(m_env.dataDir()).filePath(name);
        QDir().mkpath(path);
        return path;
    }
    QString privatePath(const QString &name, const QString &user = QStringLiteral("ADM")) const
    {
        return QDir(dir(QStringLiteral("private-") + user)).filePath(name);
    }
    QString masterPath(const QString &name) const { return QDir(dir(QStringLiteral("master"))).filePath(name); }

    static void write(const QString &path, const QByteArray &bytes)
    {
        if (QFileInfo::exists(path))
            (void)archive::makeArchive(path);
        QDir().mkpath(QFileInfo(path).path()); // a file in a folder
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
        f.write(bytes);
    }

    // A session of a user with the tables open, as a running copy has.
    std::unique_ptr<Session> session(const QString &inits)
    {
        auto s = m_env.openSession();
        if (!s || !s->begin(inits))
            return nullptr;
        s->setTablesOpen(true);
        return s;
    }

    // Writes ADM's private copies and adds them to a category through the core.
    void addFiles(const QStringList &names, const QString &category = QStringLiteral("Source"))
    {
        QList<QPair<QString, QByteArray>> files;
        for (const QString &n : names)
            files.append({n, "contents of " + n.toUtf8() + '\n'});
        addFileContents(files, category);
    }
    // The same with the contents given.
    void addFileContents(const QList<QPair<QString, QByteArray>> &files, const QString &category = QStringLiteral("Source"))
    {
        QStringList names;
        for (const auto &[n, bytes] : files) {
            write(privatePath(n), bytes);
            names << n;
        }
        auto s = session(QStringLiteral("ADM"));
        QVERIFY(s);
        auto ws = flows::Workspace::load(*s);
        QVERIFY(ws);
        ScriptedInteraction quiet;
        const auto done = flows::addFiles(*ws, names, flows::addAllTo(category, QString()), quiet);
        QVERIFY2(done.done == names, qPrintable(quiet.boxes().join(QLatin1Char('|'))));
    }

    void setRow(const QString &name, const QList<QPair<QString, QVariant>> &fields)
    {
        QVERIFY(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("ProjCode"), kProject).eq(QStringLiteral("Filename"), name),
                                                 fields));
    }
    db::FileRow row(const QString &name)
    {
        auto r = table<db::FileRow>().first(db::Where().eq(QStringLiteral("ProjCode"), kProject).eq(QStringLiteral("Filename"), name));
        return r && *r ? **r : db::FileRow {};
    }
    bool underControl(const QString &name)
    {
        auto n = table<db::FileRow>().count(db::Where().eq(QStringLiteral("Filename"), name));
        return n && *n > 0;
    }

    // Starts ADM's program (automatic logon) and waits until its views are connected.
    gui::MainWindow *start()
    {
        gui::MainWindow::setTrayAvailableForTesting(true);
        m_boxes = std::make_unique<gui::BoxScript>();
        m_startup = m_env.startProgram();
        gui::MainWindow *main = m_startup ? m_startup->mainWindow() : nullptr;
        if (!main || !main->systemReady())
            return nullptr;
        main->resize(1000, 700);
        return main;
    }

    gui::BoxScript &boxes() { return *m_boxes; }
    gui::MainWindow *main() const { return m_startup ? m_startup->mainWindow() : nullptr; }
    gui::WorkViews *views() const { return main()->views(); }
    gui::MasterListWindow *master() const { return views()->masterDir(); }
    gui::PrivateListWindow *privateView() const { return views()->privateDir(); }
    gui::NavigatorWindow *navigator() const { return views()->navigator(); }

    // A list's file names (column 0) in list order, and one cell of a file's row.
    static QStringList names(gui::FileListView *list)
    {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out << list->model()->index(r, 0).data().toString();
        return out;
    }
    static QString cell(gui::FileListView *list, const QString &name, int column)
    {
        const int r = int(names(list).indexOf(name));
        return r < 0 ? QStringLiteral("<not listed>") : list->model()->index(r, column).data().toString();
    }
    static void select(gui::FileListView *list, const QStringList &wanted)
    {
        const QStringList all = names(list);
        list->selectRows([&](int r) { return wanted.contains(all.at(r)); });
    }

    // A node of the navigator by its texts from the top ("Widgets", "Source", "2 File(s)", ...).
    QModelIndex node(const QStringList &path) const
    {
        const QAbstractItemModel *m = navigator()->tree()->model();
        QModelIndex at;
        for (const QString &text : path) {
            QModelIndex found;
            for (int r = 0; r < m->rowCount(at); ++r)
                if (m->index(r, 0, at).data().toString() == text)
                    found = m->index(r, 0, at);
            if (!found.isValid())
                return {};
            at = found;
        }
        return at;
    }
    QStringList childTexts(const QModelIndex &parent) const
    {
        QStringList out;
        const QAbstractItemModel *m = navigator()->tree()->model();
        for (int r = 0; r < m->rowCount(parent); ++r)
            out << m->index(r, 0, parent).data().toString();
        return out;
    }
    // Selects a node and waits until the master list follows.
    void chooseNode(const QStringList &path, const QString &category)
    {
        navigator()->selectNode(node(path));
        QTRY_COMPARE(views()->currentCategory(), category);
    }

    // Drops the selected rows of one list on a point of a view's viewport; whether it was taken.
    static bool drop(gui::FileListView *from, QWidget *viewport, const QPoint &at)
    {
        QModelIndexList rows;
        for (const QModelIndex &i : from->selectionModel()->selectedRows())
            rows << i;
        std::unique_ptr<QMimeData> data(from->model()->mimeData(rows));
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &dropped);
        return dropped.isAccepted();
    }

private:
    GuiEnvironment m_env;
    std::unique_ptr<Session> m_admin;
    std::unique_ptr<gui::BoxScript> m_boxes;
    std::unique_ptr<gui::Startup> m_startup;
};

} // namespace orv::test
