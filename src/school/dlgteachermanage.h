#pragma once
// The teachers page "教工管理": the company's staff accounts of the cache's teacher map,
// their add, edit, delete, lock, unlock and password reset.

#include "school/teacherlogic.h"

#include <QWidget>

class CFilterBarGridCtrl;
class QMenu;
class QPushButton;

// Runs the editor on an account (null: a new one); true with the form after OK.
using TeacherEditorRunner = std::function<bool(const TeacherRec* rec, TeacherForm& form, QWidget* parent)>;

class CDlgTeacherManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgTeacherManage(QWidget* parent = nullptr);
    ~CDlgTeacherManage() override;

    void SetEditorRunner(TeacherEditorRunner runner) { m_runEditor = std::move(runner); }

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnOp(TeacherOp op);
    void OnRefresh();

    bool IsLoading() const { return m_loading; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QMenu* ContextMenu() const { return m_menu; }
    // The grid row of an account, or -1.
    int RowOf(int teacherId) const;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartLoad();
    void FillList();
    void ShowRow(int row, const TeacherRec& rec);
    void UpdateButtons();
    TeacherRec* RowTeacher(int row) const;

    bool m_loading = false;
    CFilterBarGridCtrl* m_grid;
    QMenu* m_menu;
    std::vector<QPushButton*> m_rowButtons; // enabled only while a row is selected
    TeacherEditorRunner m_runEditor;
    WindowRegistration m_registration{this};
};

std::unique_ptr<QWidget> CreateTeacherPage(QWidget* parent);
