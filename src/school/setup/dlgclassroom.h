#pragma once
// The branch's classrooms: the list page "教室管理" and the editor "教室编辑".

#include "data/records/records_school.h"
#include "ui/setuplistpage.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class BranchCache;
class QLineEdit;

class CDlgClassRoomEdit : public QDialog {
    Q_OBJECT

public:
    // The fields start from room (a new room: NewClassroomDefaults).
    explicit CDlgClassRoomEdit(const ClassroomRec& room, QWidget* parent = nullptr);

    // The form's values after OK.
    const ClassroomRec& Values() const { return m_room; }
    void accept() override;

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* LinkerEdit() const { return m_linker; }
    QLineEdit* PhoneEdit() const { return m_phone; }
    QLineEdit* AreaEdit() const { return m_area; }
    QLineEdit* SeatsEdit() const { return m_seats; }

private:
    ClassroomRec m_room;
    QLineEdit* m_name;
    QLineEdit* m_area;
    QLineEdit* m_seats;
    QLineEdit* m_linker;
    QLineEdit* m_phone;
    QLineEdit* m_addr;
    QLineEdit* m_memo;
};

// Runs the editor on room; true with the edited values in room after OK.
using ClassroomEditorRunner = std::function<bool(ClassroomRec& room, QWidget* parent)>;

class CDlgClassRoomManage : public CSetupListPage<ClassroomRec> {
    Q_OBJECT

public:
    explicit CDlgClassRoomManage(QWidget* parent = nullptr);

    void SetEditorRunner(ClassroomEditorRunner runner) { m_runEditor = std::move(runner); }
    void OnRefresh();

private:
    static SetupListDescription<ClassroomRec> Describe(CDlgClassRoomManage* self);
    ClassroomRec* Add();
    bool Modify(ClassroomRec& room);
    bool Remove(ClassroomRec& room);
    // The branch the page opened on: its map is the one loaded and changed.
    const BranchCache* Branch() const;

    int m_branchId = 0;
    ClassroomEditorRunner m_runEditor;
};

std::unique_ptr<QWidget> CreateClassroomsPage(QWidget* parent);
