#pragma once
// The entry of one voucher with a typed code ("代金券添加") and the batch generation
// ("代金券生成"), which stores the batch whole and hands it out as a workbook.

#include "members/money/couponlogic.h"

#include <QDialog>

#include <memory>

class QDateEdit;
class QLineEdit;
class QPushButton;

class CDlgCouponAdd : public QDialog {
    Q_OBJECT

public:
    explicit CDlgCouponAdd(QWidget* parent = nullptr);

    QString Code() const;
    CouponIssue Issue(int companyId) const;

    QLineEdit* CodeEdit() const { return m_code; }
    QLineEdit* ValueEdit() const { return m_value; }
    QDateEdit* LastDayEdit() const { return m_lastDay; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

private:
    QLineEdit* m_code;
    QLineEdit* m_value;
    QDateEdit* m_firstDay;
    QDateEdit* m_lastDay;
    QLineEdit* m_remark;
    QPushButton* m_ok;
};

class CDlgCouponCreate : public QDialog {
    Q_OBJECT

public:
    explicit CDlgCouponCreate(int companyId, QWidget* parent = nullptr);
    ~CDlgCouponCreate() override;

    // Tests: the numbers the codes are made of.
    void SetNumberSource(CouponNumberSource source) { m_draw = std::move(source); }
    // The vouchers of the last stored batch.
    const std::vector<CouponRec>& Batch() const { return m_batch; }

    QLineEdit* PrefixEdit() const { return m_prefix; }
    QLineEdit* CountEdit() const { return m_count; }
    QLineEdit* ValueEdit() const { return m_value; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

private:
    int m_companyId;
    QLineEdit* m_prefix;
    QLineEdit* m_count;
    QLineEdit* m_value;
    QDateEdit* m_firstDay;
    QDateEdit* m_lastDay;
    QLineEdit* m_remark;
    QPushButton* m_ok;
    CouponNumberSource m_draw = SecureCouponNumber;
    std::vector<CouponRec> m_batch;
};
