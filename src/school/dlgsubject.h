#pragma once
// The company's subjects "科目管理": a modal list with add, modify and delete.

#include "school/setuplist.h"

#include <QString>

#include <functional>

struct SubjectRec;

// Runs the name entry (new or modify) on name; true with the typed name after OK.
using SubjectNameRunner = std::function<bool(bool isNew, QString& name, QWidget* parent)>;

class CDlgSubjectManage : public CSetupListDialog {
    Q_OBJECT

public:
    explicit CDlgSubjectManage(QWidget* parent = nullptr);

    void SetNameRunner(SubjectNameRunner runner) { m_runName = std::move(runner); }
    void OnAdd() override;
    void OnModify() override;
    void OnDelete() override;

private:
    void Adopt(const UmEvent& e) override;
    void Fill() override;
    SubjectRec* SelectedSubject(const QString& noneText);

    SubjectNameRunner m_runName;
};

// Command subjectManage (1020), modal.
void RunSubjectManage(QWidget* parent);
