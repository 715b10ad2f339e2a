#pragma once
// The company's subjects "科目管理": a modal list with add, modify and delete.

#include "platform/messages.h"

#include <QDialog>
#include <QString>

#include <functional>

class CFilterBarGridCtrl;
struct SubjectRec;

// Runs the name entry (new or modify) on name; true with the typed name after OK.
using SubjectNameRunner = std::function<bool(bool isNew, QString& name, QWidget* parent)>;

class CDlgSubjectManage : public QDialog {
    Q_OBJECT

public:
    explicit CDlgSubjectManage(QWidget* parent = nullptr);

    void SetNameRunner(SubjectNameRunner runner) { m_runName = std::move(runner); }
    void OnAdd();
    void OnModify();
    void OnDelete();
    CFilterBarGridCtrl* Grid() const { return m_grid; }

protected:
    bool event(QEvent* e) override;

private:
    void Fill();
    SubjectRec* SelectedSubject(const QString& noneText);

    WindowRegistration m_reg{this};
    int m_companyId = 0;
    CFilterBarGridCtrl* m_grid;
    SubjectNameRunner m_runName;
};

// Command subjectManage (1020), modal.
void RunSubjectManage(QWidget* parent);
