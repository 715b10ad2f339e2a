#pragma once
// The members pages' acts and reads: each method builds its act, runs it through the runner
// (over the page, which the payment dialog needs) and shows where it stopped; the reads open
// their own connection and hand back rows with a readable error. Nothing outlives a call but
// the page and the store opener (tests give their own): pages hold no connection.

#include "members/money/couponlogic.h"
#include "members/members/memberlistlogic.h"
#include "members/members/membermerge.h"
#include "shell/businessact.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CDBRemote;
class QDate;
struct CardTypeRec;
struct CashFlowQuery;
struct CashFlowResult;
struct CouponRec;
struct DepositRec;
struct MemberCardRec;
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
    // The same, with the desk's question between the act's connection (and its reads, when it
    // reads first) and the money: ask false stops the act as a cancelled one, nothing written.
    ActResult RunAsking(CBusinessAct& act, const std::function<bool()>& ask) const;
    // A worker's own connection for its load or its rows; null when none can be opened.
    std::unique_ptr<CDBRemote> OpenWorkerStore() const;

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

    // The merge of the members of ids (ids[0] kept), as MergeMemberList does it; none when it
    // was refused or no connection could be opened (said so).
    std::optional<MergeOutcome> MergeMembers(const std::vector<int>& ids) const;

    // ---- card types ----
    // A new type (read null), or only what the editor changed over read; the session takes it
    // (the cached record, or null when its branch is not cached). done says whether it was
    // written.
    CardTypeRec* SaveCardType(const CardTypeRec* read, const CardTypeRec& rec, bool& done) const;
    // The type's delete while no card of the branch has it; it leaves the session.
    bool DeleteCardType(const CardTypeRec& rec, int branchId) const;

    // The company's staff for the pickers, into the session unless it holds them already;
    // a failure is shown (caption "提示").
    bool EnsureTeachers() const;

    // ---- cards ----
    // The cancel command's read: false (said so) when the card's member still has books out or
    // the count failed.
    bool CheckCardCancel(const MemberCardRec& card) const;
    // The card's deposit row as the cancellation finds it; null with the reason in error when
    // it cannot be read, null with an empty error when there is none.
    std::unique_ptr<DepositRec> ReadCardDeposit(const MemberCardRec& card, QString& error) const;

    // ---- recharge ----
    // The branch's members with their balances, for the session's refresh.
    MemberRead LoadBranchMembers(int branchId, RecordMap<MemberRec>& members) const;

    // ---- vouchers ----
    // The company's vouchers (those read before a failure stay in list).
    MemberRead LoadCoupons(int companyId, std::vector<std::unique_ptr<CouponRec>>& list) const;
    // The vouchers usable on day.
    MemberRead LoadUsableCoupons(int companyId, const QDate& day, std::vector<std::unique_ptr<CouponRec>>& list) const;
    // One voucher of a typed code; a used code is refused in so many words.
    bool AddCoupon(CouponRec& rec) const;
    // count vouchers of the issue stored as one act; connected false when no connection.
    CouponBatchResult GenerateCoupons(const CouponIssue& issue, const QString& prefix, int count,
                                      const CouponNumberSource& draw, bool& connected) const;

    // ---- cash flow ----
    MemberRead QueryCashFlow(const CashFlowQuery& query, CashFlowResult& result) const;

private:
    ActResult Execute(CBusinessAct& act) const;
    std::unique_ptr<CDBRemote> OpenStore() const;

    QWidget* m_parent;
    CActRunner::StoreOpener m_opener;
};
