#pragma once

#include <QDialog>
#include <optional>

class QComboBox;

namespace orv::gui {

// Asks where the files of a category that is being deleted go.
class CategoryAllocateDialog : public QDialog
{
    Q_OBJECT
public:
    CategoryAllocateDialog(int fileCount, const QStringList &targets, QWidget *parent = nullptr);
    QString chosen() const;

    // The chosen category, or nothing when aborted.
    static std::optional<QString> choose(int fileCount, const QStringList &targets, QWidget *parent);

private:
    QComboBox *m_cats;
};

} // namespace orv::gui
