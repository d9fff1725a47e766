#pragma once

#include "Refusal.h"
#include "Session.h"
#include "db/Edit.h"
#include "db/Rows.h"

#include <optional>

namespace orv::admin {

// The current user's choice of active project and private directory: the user's ACTIVE row,
// taken for editing when it exists (held until accept or cancel), else a new row.
class ActiveEdit
{
public:
    static Outcome<ActiveEdit> begin(Session &session, Interaction &ui);

    // The row as stored, or a new one for the current user.
    const db::ActiveRow &stored() const;
    bool hasRow() const { return m_edit.has_value(); }
    bool open() const { return m_open; }

    // The checks in order (project chosen, directory given, not the master directory, write
    // test), then the post. code is empty when no project is chosen.
    Outcome<db::ActiveRow> accept(std::optional<int> code, const QString &privateDir, Interaction &ui);
    void cancel();

private:
    ActiveEdit(Session &session, std::optional<db::Edit<db::ActiveRow>> edit);
    Session *m_session;
    std::optional<db::Edit<db::ActiveRow>> m_edit;
    db::ActiveRow m_new;
    bool m_open = true;
};

QString noProjectChosenText();
QString noPrivateDirText();
QString privateIsMasterText();

} // namespace orv::admin
