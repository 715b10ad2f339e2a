#pragma once
// The cancellation dialog "书卡注销" and the card list's cancel command, which checks the
// right and the books still out, runs the dialog and reloads an open deposit page.

#include "members/cards/cardcancel.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
struct DepositRec;

class CDlgBKCardLogout : public QDialog {
    Q_OBJECT

public:
    // card: the cached card, which changes only after the commit. The deposit row is read when
    // the dialog opens; the cancellation's act pays back only a row still held.
    CDlgBKCardLogout(MemberCardRec* card, QWidget* parent = nullptr);
    ~CDlgBKCardLogout() override;

    // IDOK when the cancellation was committed.
    int DoModal();

    QLabel* DepositLabel() const { return m_deposit; }
    QSpinBox* RefundSpin() const { return m_refund; }
    QLineEdit* RemarkEdit() const { return m_remark; }
    QCheckBox* HandedBackCheck() const { return m_handedBack; }
    QPushButton* OkButton() const { return m_ok; }

public slots:
    void accept() override;

private:
    MemberCardRec* m_card;
    std::unique_ptr<DepositRec> m_depositRow;
    QLabel* m_deposit = nullptr;
    QSpinBox* m_refund = nullptr;
    QLineEdit* m_remark = nullptr;
    QCheckBox* m_handedBack = nullptr;
    QPushButton* m_ok = nullptr;
};

// The cancel command of the card list's menu, with a seam for the dialog.
class CardCancelCommand {
public:
    std::function<int(CDlgBKCardLogout& dlg)> runDialog = [](CDlgBKCardLogout& dlg) { return dlg.DoModal(); };
    // True when the cached card was cancelled.
    bool Run(MemberCardRec& card, QWidget* parent);
};

bool CancelListedCard(MemberCardRec& card, QWidget* page);
