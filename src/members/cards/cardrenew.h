#pragma once
// What a card renewal decides without a window: the new expiry by whole periods, the fee,
// the uses of a counted card, the question about a long-expired card, the refusals, and the
// writing of the renewal with its payment in one transaction.

#include "members/cards/cardissue.h"

#include <QDate>
#include <QDateTime>
#include <QString>

constexpr int kRightCardRenew = 34;

// The type's fee times the periods.
int RenewalFee(const CardTypeRec& type, int periods);
// Uses left after the renewal: a monthly type (mode 0) leaves them; any other adds the
// type's uses times the periods. Never below 0, never past the column's range.
int RenewedUses(int usesLeft, const CardTypeRec& type, int periods);
// True when now is past the expiry day (23:00 of it, as ParseDateTime reads a bare date) by
// more than expDays whole days: the renewal then offers to start today.
bool RenewalLongExpired(const QString& expDate, const QDateTime& now, int expDays);

// The refusal of a renewal before its dialog; empty text when it may go on.
struct RenewalRefusal {
    QString text;
    QString caption;
    bool Any() const { return !text.isEmpty(); }
};
RenewalRefusal CardRenewalRefusal(const MemberCardRec& card, const CardTypeRec* type);

// What the dialog's OK leaves in the card: the new expiry apart in strNewExpDate, status 0,
// the uses of a counted type, the renewal teacher.
void StageCardRenewal(MemberCardRec& card, const CardTypeRec& type, int periods, const QDate& expiry, int teacher);

// What the renewal's page read (RenewalBasis, data/records/records_cards.h) for periods of the type.
RenewalBasis RenewalBasisOf(const MemberCardRec& read, const CardTypeRec& type, int periods);

// Locks the card and refuses a cancelled one or one whose status another desk changed since
// the page read it (a loss report, a suspension), posts pay (memo "书卡续期") and writes the
// staged card rebased on the server's row, in one transaction. After success card holds what
// was written (strExpDate the new expiry) and member the server's balance; after a failure both
// are as they were and nothing is written.
CardStepFailure WriteCardRenewal(CDBRemote& store, MemberCardRec& card, const RenewalBasis& basis, MemberRec& member,
                                 PaymentRec& pay, const TeacherRec& oper);
// After the commit: the cached card takes the renewal.
void CacheRenewedCard(CSession& session, const MemberCardRec& written);

// The renewal as a business act: the payment of the amount by a copy of the member, the one
// transaction, then the cached card and the member's balance from the server.
class CCardRenewalAct : public CBusinessAct {
public:
    // staged: the card as the dialog left it; basis: what the page read; payer: the cached member.
    CCardRenewalAct(const MemberCardRec& staged, const RenewalBasis& basis, const MemberRec& payer, int amount);
    CCardRenewalAct(const CCardRenewalAct&) = delete;
    CCardRenewalAct& operator=(const CCardRenewalAct&) = delete;

    void Records(ActRecords& records) const override { records.Branch(m_card.uCompId, m_card.uLibId); }
    PaymentRec* Payment() override { return &m_pay; }
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;

    const CardStepFailure& Failure() const { return m_failure; }

private:
    MemberCardRec m_card;
    RenewalBasis m_basis;
    MemberRec m_payer;
    PaymentRec m_pay;
    CardStepFailure m_failure;
};
