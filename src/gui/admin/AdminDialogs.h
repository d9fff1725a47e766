#pragma once

#include <QDialog>
#include <optional>

namespace orv {
class Session;
}

namespace orv::gui {

// The maintenance windows, shown modally; each returns the dialog's result.
int runUsersDialog(Session &session, QWidget *parent);
// Positioned on the project with code when given.
int runProjectsDialog(Session &session, QWidget *parent, std::optional<int> code = std::nullopt);
// Accepted when the user's active project or private directory was set.
int runActiveDialog(Session &session, QWidget *parent);
int runCategoriesDialog(Session &session, QWidget *parent);

} // namespace orv::gui
