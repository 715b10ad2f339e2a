#pragma once
// The branches page: the company's branches from the session's cache, added, changed and
// deleted on the server, and reloaded from it.

#include "data/records/records_org.h"
#include "platform/messages.h"
#include "ui/recordrows.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CFilterBarGridCtrl;
class QLineEdit;
class QPushButton;
class QTimer;

// The form's complaints about the required texts, in the order they are checked; empty
// when the form may close.
QString CheckBranchForm(const BranchRec& rec);

// Limits the five branch fields (name, short name, contact, phone, address) to their
// columns; the branch form and the system parameters page share them.
void LimitBranchFields(QLineEdit* name, QLineEdit* shortName, QLineEdit* linker, QLineEdit* phone, QLineEdit* addr);

// Stores the form's record; false (after telling the user why) keeps the form open.
using BranchSave = std::function<bool(BranchRec& rec)>;

// The branch form: name, short name, contact, phone, address.
class CDlgLibAdd : public QDialog {
    Q_OBJECT

public:
    explicit CDlgLibAdd(QWidget* parent = nullptr);

    void SetValues(const BranchRec& rec);
    // Copies the five texts into rec.
    void GetValues(BranchRec& rec) const;
    // "确定" closes the form only once the save has stored the texts (over a copy of rec).
    void SetSave(const BranchRec& rec, BranchSave save);

    void accept() override;
    void reject() override;

private:
    QLineEdit* m_name;
    QLineEdit* m_shortName;
    QLineEdit* m_linker;
    QLineEdit* m_phone;
    QLineEdit* m_addr;
    BranchRec m_rec;
    BranchSave m_save;
};

// Runs the form over rec's five texts until save stores them or the user cancels; true
// (and rec as stored) when the save succeeded.
using BranchFormRunner = std::function<bool(BranchRec& rec, QWidget* parent, const BranchSave& save)>;

// The cached record of a branch, or null.
const BranchRec* CachedBranchRecord(int branchId);

class CDlgLibManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgLibManage(QWidget* parent = nullptr);
    ~CDlgLibManage() override;

    // Tests run the form without a screen.
    void SetFormRunner(BranchFormRunner runner) { m_runForm = std::move(runner); }

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnRefresh();
    void FillGrid();

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    bool IsReloading() const { return m_reloading; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ShowRow(int row, const BranchRec& rec);
    void OnDoubleClick(int row);

    WindowRegistration m_reg{this};
    int m_companyId = 0;
    bool m_reloading = false;
    QPushButton* m_btnAdd;
    QPushButton* m_btnModify;
    QPushButton* m_btnDelete;
    QPushButton* m_btnRefresh;
    CFilterBarGridCtrl* m_grid;
    CRecordRows<const BranchRec> m_rows{*m_grid, {}, {[](const BranchRec& b) { return b.lb_uId; }, CachedBranchRecord}};
    QTimer* m_timer;
    BranchFormRunner m_runForm;
};

// The page of command libManage (1410), tab "校区管理".
std::unique_ptr<QWidget> CreateBranchesPage(QWidget* parent);
