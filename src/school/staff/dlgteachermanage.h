#pragma once
// The teachers page "教工管理": the company's staff accounts of the cache's teacher map,
// their add, edit, delete, lock, unlock and password reset.

#include "school/staff/teacherlogic.h"
#include "ui/setuplistpage.h"

#include <QWidget>

class QMenu;

// Runs the editor on an account (null: a new one); true with the form after OK.
using TeacherEditorRunner = std::function<bool(const TeacherRec* rec, TeacherForm& form, QWidget* parent)>;

class CDlgTeacherManage : public CSetupListPage<TeacherRec> {
    Q_OBJECT

public:
    explicit CDlgTeacherManage(QWidget* parent = nullptr);
    ~CDlgTeacherManage() override;

    void SetEditorRunner(TeacherEditorRunner runner) { m_runEditor = std::move(runner); }

    void OnEdit() { OnModify(); }
    void OnOp(TeacherOp op);
    void OnRefresh();

    bool IsLoading() const { return m_loading; }
    QMenu* ContextMenu() const { return m_menu; }
    // The grid row of an account, or -1.
    int RowOf(int teacherId) const { return RowOfId(teacherId); }

protected:
    bool event(QEvent* e) override;

private:
    static SetupListDescription<TeacherRec> Describe(CDlgTeacherManage* self);
    void StartLoad();
    TeacherRec* Add();
    bool Edit(TeacherRec& rec);
    bool Remove(TeacherRec& rec);

    bool m_loading = false;
    QMenu* m_menu;
    TeacherEditorRunner m_runEditor;
    WindowRegistration m_registration{this};
};

std::unique_ptr<QWidget> CreateTeacherPage(QWidget* parent);
