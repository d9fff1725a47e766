#pragma once

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QTreeView;

namespace orv::gui {

// The directory chooser: a place list (the mounted file systems and the home directory, where a
// Windows machine has drives), a directory tree of the chosen place and the chosen directory in
// dedDIR, which the caller reads after OK.
class DirectorySelectDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DirectorySelectDialog(QWidget *parent = nullptr);

    // Shows dir in the tree (its place chosen in the list); a missing dir leaves the home directory.
    void setDirectory(const QString &dir);
    QString directory() const;

    // Switches the tree to a place; refused with a box when it cannot be read.
    bool choosePlace(const QString &root);

private:
    void placeChosen(int index);
    void treeChanged();
    void refresh();
    void explore();

    QComboBox *m_places;
    QTreeView *m_tree;
    QFileSystemModel *m_model;
    QLineEdit *m_dir;
    QString m_root;
};

// A directory field's leave rule: trimmed, no trailing separator, made absolute.
void normaliseDirectoryField(QLineEdit *field);
// The "..." beside a directory field: the chooser opens on the field's directory; on OK the field
// takes the chosen one and its leave rule runs. Returns whether a directory was chosen.
bool browseForDirectory(QLineEdit *field, QWidget *parent);

} // namespace orv::gui
