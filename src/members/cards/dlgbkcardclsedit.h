#pragma once
// The card-type editor "书卡类型编辑": a new type (null record) or the cached record in place.

#include "data/records/records_members.h"

#include <QDialog>


class QCheckBox;
class QComboBox;
class QLineEdit;

class CDlgBKCardClsEdit : public QDialog {
    Q_OBJECT

public:
    CDlgBKCardClsEdit(CardTypeRec* rec, QWidget* parent = nullptr);
    ~CDlgBKCardClsEdit() override;

    // IDOK when the type was saved.
    int DoModal();
    void accept() override;

    // A new type after a successful add; the cache owns it.
    CardTypeRec* Saved() const { return m_saved; }

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* TimesEdit() const { return m_times; }
    QLineEdit* CountEdit() const { return m_count; }
    QLineEdit* MonthsEdit() const { return m_months; }
    QLineEdit* DiscountEdit() const { return m_discount; }
    QComboBox* ModeList() const { return m_mode; }

private:
    bool ReadForm(CardTypeRec& out);

    CardTypeRec* m_rec;
    CardTypeRec* m_saved = nullptr;
    QLineEdit* m_name;
    QLineEdit* m_months;
    QLineEdit* m_deposit;
    QLineEdit* m_fee;
    QComboBox* m_mode;
    QLineEdit* m_rent;
    QLineEdit* m_times;
    QLineEdit* m_surcharge;
    QLineEdit* m_count;
    QLineEdit* m_renew;
    QLineEdit* m_days;
    QLineEdit* m_fine;
    QCheckBox* m_holiday;
    QLineEdit* m_discount;
};
