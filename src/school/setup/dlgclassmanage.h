#pragma once
// The class list page "班级管理": the current branch's cached classes, with add, modify and
// delete under their rights; a class and its time bands are saved in one transaction.

#include "school/setup/dlgclassedit.h"

#include <QWidget>

#include <functional>
#include <memory>

class BranchCache;
class CFilterBarGridCtrl;

// Runs the class editor (cls null: a new class); true with its result after OK.
using ClassEditorRunner = std::function<bool(const ClassRec* cls, ClassEditResult& result, QWidget* parent)>;

class CDlgClassManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgClassManage(QWidget* parent = nullptr);

    void SetEditorRunner(ClassEditorRunner runner) { m_runEditor = std::move(runner); }
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnRefresh();
    CFilterBarGridCtrl* Grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Fill();
    void ShowRow(int row, const ClassRec& cls);
    const ClassRec* SelectedClass(const QString& noneText);
    const BranchCache* Branch();

    int m_companyId = 0;
    int m_branchId = 0;
    CFilterBarGridCtrl* m_grid;
    CRecordRows<ClassRec> m_rows;
    ClassEditorRunner m_runEditor;
};

std::unique_ptr<QWidget> CreateClassesPage(QWidget* parent);
