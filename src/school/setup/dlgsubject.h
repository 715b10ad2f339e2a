#pragma once
// The company's subjects "科目管理": a modal list with add, modify and delete.

#include "school/setup/setuplist.h"

#include <QString>

#include <functional>

#include "data/records/records_school.h"

// Runs the name entry (new or modify) on name; true with the typed name after OK.
using SubjectNameRunner = std::function<bool(bool isNew, QString& name, QWidget* parent)>;

class CDlgSubjectManage : public CSetupListDialog<SubjectRec> {
    Q_OBJECT

public:
    explicit CDlgSubjectManage(QWidget* parent = nullptr);

    void SetNameRunner(SubjectNameRunner runner) { m_runName = std::move(runner); }

private:
    void Adopt(const UmEvent& e) override;
    SubjectRec* Add();
    bool Modify(SubjectRec& subject);
    bool Remove(SubjectRec& subject);

    SubjectNameRunner m_runName;
};

// Command subjectManage (1020), modal.
void RunSubjectManage(QWidget* parent);
