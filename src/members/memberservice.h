#pragma once
// The members pages' acts and reads: each method builds its act, runs it through the runner
// (over the page, which the payment dialog needs) and shows where it stopped; the reads open
// their own connection and hand back rows with a readable error. Nothing outlives a call but
// the page and the store opener (tests give their own).

#include "members/memberlistlogic.h"
#include "members/membermerge.h"
#include "shell/businessact.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class CDBRemote;
class QDate;
struct CardTypeRec;
struct CashFlowQuery;
struct CashFlowResult;
struct CouponRec;
struct MemberRec;

// How a read went: no connection, or the server's code with its text.
struct MemberRead {
    bool connected = true;
    int rc = 0;
    QString error;
    bool Ok() const { return connected && rc == 0; }
};

class CMemberService {
public:
    explicit CMemberService(QWidget* parent = nullptr, CActRunner::StoreOpener opener = {});

    // An act a page built (a card issue, a renewal ...): run, and shown where it stopped.
    bool Run(CBusinessAct& act) const;
    // The same, left to the page to show (acts whose failure carries its own caption).
    ActResult RunQuietly(CBusinessAct& act) const;
    // A runner over the page for a desk that reads on the act's connection before the act
    // (the card editor, the cancellation, the recharge page); the page runs its act on it.
    std::unique_ptr<CActRunner> Runner() const;
    // A connection for a read or a worker's load; null when none can be opened.
    std::unique_ptr<CDBRemote> OpenStore() const;

    // ---- the member list ----
    // A new member of the current branch, written and cached (the cache without its password).
    bool AddMember(MemberRec& rec) const;
    // Only what the editor changed over read; rec then takes the server's balance and goes into
    // the session.
    bool ModifyMember(const MemberRec& read, MemberRec& rec) const;
    // The delete's guards; a connection that cannot be opened is a failed query.
    MemberDeleteCheck CheckDelete(int memberId, int branchId) const;
    // The delete, its guards run again under the member's lock; the member leaves the session.
    bool DeleteMember(const MemberRec& member) const;
    // The member's password becomes (the hash of) its phone number; says so when done.
    bool ResetPassword(const MemberRec& member) const;

    // The merge of the members of ids (ids[0] kept), as MergeMemberList does it; none when no
    // connection could be opened (said so).
    std::optional<MergeOutcome> MergeMembers(const std::vector<int>& ids) const;

    // ---- card types ----
    // A new type (read null), or only what the editor changed over read; the session takes it
    // (the cached record, or null when its branch is not cached). done says whether it was
    // written.
    CardTypeRec* SaveCardType(const CardTypeRec* read, const CardTypeRec& rec, bool& done) const;
    // The type's delete while no card of the branch has it; it leaves the session.
    bool DeleteCardType(const CardTypeRec& rec, int branchId) const;

    // ---- vouchers ----
    // The company's vouchers (those read before a failure stay in list).
    MemberRead LoadCoupons(int companyId, std::vector<std::unique_ptr<CouponRec>>& list) const;
    // The vouchers usable on day.
    MemberRead LoadUsableCoupons(int companyId, const QDate& day, std::vector<std::unique_ptr<CouponRec>>& list) const;
    // One voucher of a typed code; a used code is refused in so many words.
    bool AddCoupon(CouponRec& rec) const;

    // ---- cash flow ----
    MemberRead QueryCashFlow(const CashFlowQuery& query, CashFlowResult& result) const;

private:
    ActResult Execute(CBusinessAct& act) const;

    QWidget* m_parent;
    CActRunner::StoreOpener m_opener;
};
