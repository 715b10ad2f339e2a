#pragma once
// The arrival list "当前未到": today's arrival rows of the current branch, class by class, and
// the marks the desk sets on a student who has not come.

#include "data/records/records_school.h"
#include "platform/messages.h"
#include "ui/recordrows.h"

#include <QWidget>

#include <memory>
#include <vector>

class CFilterBarGridCtrl;
class QCheckBox;
class QPushButton;

class CDlgArrive : public QWidget {
    Q_OBJECT

public:
    explicit CDlgArrive(QWidget* parent = nullptr);
    ~CDlgArrive() override;

    void Load();
    // Refills the grid from the records in memory, as the option says.
    void FillGrid();
    // The menu's marks on the selected row.
    void Mark(int newStatus);

    bool Loading() const { return m_bLoading; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QCheckBox* HideArrivedBox() const { return m_chkHideArrived; }
    const std::vector<std::unique_ptr<ClassMemberRec>>& Records() const { return m_records; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void AddRow(ClassMemberRec& rec);
    void ShowRow(int row, const ClassMemberRec& rec);

    bool m_bLoading = false;
    int m_nGeneration = 0;
    std::vector<std::unique_ptr<ClassMemberRec>> m_records;
    QPushButton* m_btnRefresh;
    QCheckBox* m_chkHideArrived;
    CFilterBarGridCtrl* m_grid;
    std::unique_ptr<CRecordRows<ClassMemberRec>> m_rows;
    WindowRegistration m_reg{this};
};
