/*
 * Lets the user pick a directory from a tree that shows one place at a time, a place being the
 * file system root, the home directory or a mounted volume. The path field m_dir holds the result:
 * the tree, the place list and setDirectory all write to it, and directory() reads it back. m_root
 * remembers the last place that could be opened. The two free functions at the end connect the
 * dialog to a line edit of another window.
 */
#include "DirectorySelectDialog.h"

#include "common/DialogButtons.h"
#include "common/MessageBoxes.h"
#include "db/Setup.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>

namespace orv::gui {

namespace {

// The root and home directories come first and are always listed. Volumes follow if they are
// ready, not listed yet and not under a system path; the test is on the start of the path, so
// /run/media/disk is left out as well.
QStringList placeRoots()
{
    QStringList roots {QDir::rootPath(), QDir::homePath()};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (volume.isValid() && volume.isReady() && !roots.contains(root) && !root.startsWith(QLatin1String("/proc"))
            && !root.startsWith(QLatin1String("/sys")) && !root.startsWith(QLatin1String("/dev"))
            && !root.startsWith(QLatin1String("/run")))
            roots << root;
    }
    return roots;
}

} // namespace

DirectorySelectDialog::DirectorySelectDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmORVANEDirSelect"));
    setWindowTitle(QStringLiteral("Select a Directory "));
    resize(420, 440);

    m_places = new QComboBox(this);
    m_places->setObjectName(QStringLiteral("drvLOOKIN"));
    auto *placesLabel = new QLabel(QStringLiteral("&Look In:"), this);
    placesLabel->setBuddy(m_places);

    m_model = new QFileSystemModel(this);
    // Directories only, hidden ones included, as data may be kept in one.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setReadOnly(true);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("dirLOOKIN"));
    m_tree->setModel(m_model);
    // Column 0 is the name; the model's other columns say little about directories.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->header()->hide();
    // The tree's context menu is made of the actions added to it below.
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_dir = new QLineEdit(this);
    m_dir->setObjectName(QStringLiteral("dedDIR"));
    m_dir->setReadOnly(true);

    auto *refreshAction = new QAction(QStringLiteral("Refresh"), this);
    refreshAction->setObjectName(QStringLiteral("mniREFRESH"));
    refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works while the focus is in a widget the action was added to or in one of its children;
    // adding it to the dialog as well covers the other controls.
    refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto *exploreAction = new QAction(QStringLiteral("Explore"), this);
    exploreAction->setObjectName(QStringLiteral("mniEXPLORE"));
    m_tree->addAction(refreshAction);
    m_tree->addAction(exploreAction);
    addAction(refreshAction);

    const auto [buttons, ok, close] = okCloseButtons(this);
    // Buttons with the action role neither accept nor reject, so the dialog stays open.
    auto *refresh = buttons->addButton(QStringLiteral("&Refresh"), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("btnREFRESH"));
    auto *explore = buttons->addButton(QStringLiteral("&Explore ..."), QDialogButtonBox::ActionRole);
    explore->setObjectName(QStringLiteral("btnEXPLORE"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(placesLabel, 0, 0);
    grid->addWidget(m_places, 0, 1);
    grid->addWidget(m_tree, 1, 0, 1, 2);
    grid->addWidget(m_dir, 2, 0, 1, 2);
    grid->addWidget(buttons, 3, 0, 1, 2);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(refresh, &QPushButton::clicked, this, &DirectorySelectDialog::refresh);
    connect(refreshAction, &QAction::triggered, this, &DirectorySelectDialog::refresh);
    connect(explore, &QPushButton::clicked, this, &DirectorySelectDialog::explore);
    connect(exploreAction, &QAction::triggered, this, &DirectorySelectDialog::explore);
    // The selection model exists only since setModel, so this connection must come after it.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &DirectorySelectDialog::treeChanged);
    // The tree is read in the background: the chosen directory comes into view once its parents are.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this] {
        if (m_tree->currentIndex().isValid())
            m_tree->scrollTo(m_tree->currentIndex());
    });

    m_places->addItems(placeRoots());
    // activated comes from a choice by the user, not from setCurrentText, so the code below can
    // set the place without running choosePlace again.
    connect(m_places, &QComboBox::activated, this, &DirectorySelectDialog::placeChosen);
    setDirectory(QDir::homePath());
}

void DirectorySelectDialog::setDirectory(const QString &dir)
{
    const QFileInfo info(dir);
    // A path that is not an existing directory falls back to the home directory.
    const QString target = info.isDir() ? info.absoluteFilePath() : QDir::homePath();
    // The place is the longest root that holds the directory.
    QString best = QDir::rootPath();
    for (int i = 0; i < m_places->count(); ++i) {
        const QString root = m_places->itemText(i);
        // The slash keeps the match to whole names: /mnt/data holds /mnt/data/x but not
        // /mnt/data2.
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if ((target == root || target.startsWith(prefix)) && root.size() > best.size())
            best = root;
    }
    m_places->setCurrentText(best);
    m_root = best;
    // The model must have its root before the index of the target is asked for, and the tree shows
    // only what lies below that root.
    m_tree->setRootIndex(m_model->setRootPath(best));
    const QModelIndex index = m_model->index(target);
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    // Set last and directly, so the field has the target even if the model gives no valid index
    // for it.
    m_dir->setText(target);
}

QString DirectorySelectDialog::directory() const
{
    return m_dir->text();
}

// Moves the tree to another place and makes that place the chosen directory. An unreadable place
// changes neither the tree nor the path, and the result is false.
bool DirectorySelectDialog::choosePlace(const QString &root)
{
    const QFileInfo info(root);
    if (!info.isDir() || !info.isReadable() || !QDir(root).isReadable()) {
        MessageBoxes::error(this, QStringLiteral("The selected drive is not available.\n\nPlease check it and try again."));
        // The list already shows the user's choice by now, so it is put back to the place still in
        // the tree.
        m_places->setCurrentText(m_root);
        return false;
    }
    m_root = root;
    m_places->setCurrentText(root);
    const QModelIndex rootIndex = m_model->setRootPath(root);
    m_tree->setRootIndex(rootIndex);
    m_tree->setCurrentIndex(rootIndex);
    m_dir->setText(QDir::cleanPath(root));
    return true;
}

void DirectorySelectDialog::placeChosen(int index)
{
    choosePlace(m_places->itemText(index));
}

void DirectorySelectDialog::treeChanged()
{
    const QModelIndex current = m_tree->currentIndex();
    // Without a current item the path stays as it was, so directory() does not become empty.
    if (current.isValid())
        m_dir->setText(m_model->filePath(current));
}

void DirectorySelectDialog::refresh()
{
    // The path is saved before the model is reset. setDirectory then works out the place anew:
    // with / as the place and a path below the home directory, the list changes to the home
    // directory. If the directory has gone in the meantime, the home directory is chosen.
    const QString keep = directory();
    // Setting the root afresh makes the model read the tree again.
    m_model->setRootPath(QString());
    setDirectory(keep);
}

void DirectorySelectDialog::explore()
{
    // Only a failure to start xdg-open is noticed here; what it does afterwards is not.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {directory()}))
        MessageBoxes::information(this, QStringLiteral("Unable to spawn explorer."));
}

void normaliseDirectoryField(QLineEdit *field)
{
    const QString normal = db::normaliseDirectory(field->text());
    // An unchanged text is not set again, since setText would move the cursor and clear the undo
    // history.
    if (normal != field->text())
        field->setText(normal);
}

bool browseForDirectory(QLineEdit *field, QWidget *parent)
{
    DirectorySelectDialog chooser(parent);
    // With an empty field the chooser stays at the home directory its constructor has set.
    if (!field->text().trimmed().isEmpty())
        chooser.setDirectory(field->text().trimmed());
    // On cancel the field keeps its text.
    if (chooser.exec() != QDialog::Accepted)
        return false;
    field->setText(chooser.directory());
    // setText does not emit editingFinished, so the new path is normalised here.
    normaliseDirectoryField(field);
    return true;
}

} // namespace orv::gui
