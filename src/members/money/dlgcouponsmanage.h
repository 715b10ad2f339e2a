#pragma once
// The voucher page ("代金券管理"): the company's vouchers, one added by hand, a batch generated.

#include "data/records/records_money.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CFilterBarGridCtrl;
class CDlgCouponAdd;
class CDlgCouponCreate;
class QPushButton;

class CDlgCouponsManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgCouponsManage(QWidget* parent = nullptr);
    ~CDlgCouponsManage() override;

    void OnRefresh();
    void OnAdd();
    void OnCreate();
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    // Tests: run in place of the modal dialogs; return their result.
    void SetAddRunner(std::function<int(CDlgCouponAdd&)> runner) { m_runAdd = std::move(runner); }
    void SetCreateRunner(std::function<int(CDlgCouponCreate&)> runner) { m_runCreate = std::move(runner); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void AddGridRow(const CouponRec& rec);

    int m_companyId = 0;
    QPushButton* m_btnAdd;
    QPushButton* m_btnCreate;
    QPushButton* m_btnRefresh;
    CFilterBarGridCtrl* m_grid;
    std::vector<std::unique_ptr<CouponRec>> m_list; // the rows' records
    std::function<int(CDlgCouponAdd&)> m_runAdd;
    std::function<int(CDlgCouponCreate&)> m_runCreate;
};

std::unique_ptr<QWidget> CreateCouponsPage(QWidget* parent);
