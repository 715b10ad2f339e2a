#pragma once
// What a card cancellation decides without a window: how the card's deposit row shows and
// how much of it may go back, and the writing of the cancellation, the pay-back and its
// negative cash-flow row in one transaction.

#include "members/cards/cardissue.h"

#include <QString>

#include <optional>

struct DepositRec;

constexpr int kRightCardCancel = 38;

// "押金金额:" and where the refund starts; held is what may be paid back (0 when the card
// holds no deposit: none read, an id of 0, or already paid back).
struct CardDepositView {
    QString amountText;
    int refundStart = 0;
    int held = 0;
};
CardDepositView CardCancelDepositView(const DepositRec* deposit);

// The refusal of a refund above the deposit held for the card; empty text when it may go on.
QString CardRefundRefusal(const DepositRec* deposit, int refund);

QString CardCancelMemo(int refund);
// "该会员尚有未还图书，请归还后再做注销操作": the member still has books out.
QString BooksOutRefusal();

// Writes the card as cancelled (status 9), pays the held deposit row back with refund and
// remark, and, for a refund above 0, the negative cash-flow row, in one transaction. A refund
// above what the card holds is refused before anything is written; books out, counted again
// on the locked member, refuse it with nothing written (caption "注销失败"). After success written
// holds the card as stored; after a failure nothing is written and the caption names the step.
CardStepFailure WriteCardCancellation(CDBRemote& store, const MemberCardRec& card, const DepositRec* deposit,
                                      int refund, const QString& remark, MemberCardRec& written);

// The cancellation as a business act: the one transaction, then the cached card, then an open
// deposit page reloads (its rows are not in the session).
class CCardCancelAct : public CBusinessAct {
public:
    CCardCancelAct(const MemberCardRec& card, const DepositRec* deposit, int refund, const QString& remark)
        : CBusinessAct(ActKind::CardCancel), m_card(card), m_deposit(deposit), m_refund(refund), m_remark(remark)
    {
    }
    void Records(ActRecords& records) const override { records.Branch(m_card.uCompId, m_card.uLibId); }

    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;
    void Notify(CSession& session) override;

    const CardStepFailure& Failure() const { return m_failure; }

private:
    MemberCardRec m_card;
    const DepositRec* m_deposit;
    int m_refund;
    QString m_remark;
    MemberCardRec m_written;
    CardStepFailure m_failure;
};
