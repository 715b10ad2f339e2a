#pragma once
// What the roles page does when a role is added, changed or deleted: rights, checks,
// store calls and messages; the session's roles follow. No widgets here.

#include "data/records/records_staff.h"

#include <functional>
#include <memory>

class CDBRemote;

class RoleActions {
public:
    // Edits the role in place; false on Cancel. The role given to a new-role run is empty.
    using Editor = std::function<bool(RoleRec& role, bool isNew)>;
    // The connection the acts run on; empty: the admin service's own.
    using StoreOpener = std::function<std::unique_ptr<CDBRemote>()>;

    RoleActions(int companyId, Editor editor, StoreOpener openStore = {});

    // Right 78. The stored role, now cached by the session, or null.
    RoleRec* Add();
    // Right 79. True when the editor's values were taken (the list entry shows the new name).
    bool Change(RoleRec* role);
    // Right 80. True when the role left the session's roles (the record is freed).
    bool Delete(const RoleRec* role);

private:
    int m_companyId;
    Editor m_editor;
    StoreOpener m_openStore;
};

// The entry to select after a deletion at that row: the same row, the first when the last
// one went, -1 when none is left.
int RowAfterDelete(int removedRow, int remaining);
