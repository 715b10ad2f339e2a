#pragma once
// "图书购买": the price agreed for one copy, from the copy's or the buyer's card type's
// discount, or typed; OK stores it in the copy record.

#include <QDialog>

class QLineEdit;
struct CardTypeRec;
struct LibBookRec;

class CDlgBookSaleSet : public QDialog {
    Q_OBJECT

public:
    // The discount comes from the copy, else from the current card's type (its own branch's).
    CDlgBookSaleSet(LibBookRec* copy, QWidget* parent = nullptr);

    QLineEdit* DiscountEdit() const { return m_editDiscount; }
    QLineEdit* TotalEdit() const { return m_editTotal; }

    void accept() override;

private:
    void OnDiscountEdited(const QString& text);
    void ShowTotal(float total);

    LibBookRec* m_copy;
    QLineEdit* m_editDiscount = nullptr; // 1019
    QLineEdit* m_editTotal = nullptr;    // 1020
    QString m_lastDiscount;
    QString m_lastTotal;
};
