#pragma once
// Money and payment posting, consultations and trial lessons: the statements of one area over a connection of the core store.
// Built on the spot for the call: CMoneyStore(store).Method(...).

#include "data/money.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDBRemote;

class CMoneyStore {
public:
    explicit CMoneyStore(CDBRemote& db) : m_db(db) {}

    // Cash flow. Null when the query fails or finds no row.
    std::unique_ptr<struct CashFlowRec> GetCashFlowEntry(int entryId);
    // The branch's rows dated strictly between from and to (an empty to: no upper bound); a search
    // text also matches number or name, literally.
    [[nodiscard]] int QueryCashFlow(std::vector<std::unique_ptr<struct CashFlowRec>>& list, int branchId, const QString& from,
                      const QString& to, const QString& search);
    // One insert of the whole row. The server's id goes into rec; an empty date becomes the server's now().
    [[nodiscard]] int AddCashFlowEntry(struct CashFlowRec& rec);
    // Neither the company nor the date.
    [[nodiscard]] int UpdateCashFlowEntry(const struct CashFlowRec& rec);
    // For the import of the older database.
    [[nodiscard]] int ReplaceCashFlowEntry(const struct CashFlowRec& rec);
    // Deposits: ids are a serial per branch. The id goes into rec; the taking day is the server's.
    [[nodiscard]] int AddDeposit(struct DepositRec& rec);
    // For the import of the older database; 1 when the server gives no id.
    [[nodiscard]] int ReplaceDeposit(struct DepositRec& rec);
    // Pays back a row that is still held, which then names the card of rec.yj_strMemCid; a row
    // already paid back is refused (1) and left alone.
    [[nodiscard]] int RefundDeposit(const struct DepositRec& rec);
    // Adds to the deposit row GetCardDeposit finds for the card, when it is still held; found
    // tells whether it was.
    [[nodiscard]] int IncreaseMemberDeposit(int companyId, int branchId, int memberId, const QString& cardNo, int amount, bool& found);
    // The member's first deposit in the branch; null when none or the query failed.
    std::unique_ptr<struct DepositRec> GetMemberDeposit(int branchId, int memberId);
    // The deposit row of the member's card with that number: its oldest held row, else its
    // oldest row. A card without a row of its own takes a row kept under the member's number
    // (as older issues wrote them) when no other card of the member in the branch bears that
    // number. Null when the card has none (error text empty) or the query failed.
    std::unique_ptr<struct DepositRec> GetCardDeposit(int companyId, int branchId, int memberId, const QString& cardNo);
    // The card's deposit rows follow its new number.
    [[nodiscard]] int RenumberCardDeposits(int branchId, int memberId, const QString& oldNo, const QString& newNo);
    [[nodiscard]] int ListDeposits(std::vector<std::unique_ptr<struct DepositRec>>& list, int branchId);
    // Vouchers: ids are a serial per company, codes unique. In a transaction of its own (the
    // caller's, when one is open); a code already in use fails. The id goes into rec.
    [[nodiscard]] int AddCoupon(struct CouponRec& rec);
    // Inside the caller's transaction: the voucher, or, when its code is used already, nothing
    // (only this insert undone, codeUsed set) and 0.
    [[nodiscard]] int AddCouponIfCodeFree(struct CouponRec& rec, bool& codeUsed);
    [[nodiscard]] int UpdateCoupon(const struct CouponRec& rec);
    // Id 0 is added; otherwise the row of that id is replaced.
    [[nodiscard]] int ReplaceCoupon(struct CouponRec& rec);
    [[nodiscard]] int ListCouponsBySql(std::vector<std::unique_ptr<struct CouponRec>>& list, const std::string& sql);
    // The company's vouchers that may pay on day ("%Y-%m-%d"): unspent, with a code, and day
    // within their validity "first~last" (a voucher without a validity is not limited).
    [[nodiscard]] int ListUsableCoupons(std::vector<std::unique_ptr<struct CouponRec>>& list, int companyId, const QString& day);
    // Marks the company's voucher as spent by the member on day, while it is usable on that day
    // as above; 1 when there is no such voucher.
    [[nodiscard]] int SpendCoupon(int companyId, int couponId, int memberId, const QString& memberName, const QString& day);
    // Raises the member's balance by amount (paid plus any bonus) on the server and writes the
    // cash-flow row, in one transaction; member.mem_dYuE follows, and is put back on a rollback.
    [[nodiscard]] int RechargeMember(struct MemberRec& member, struct CashFlowRec& rec, Money amount);
    [[nodiscard]] int AddArrears(const struct ArrearsRec& rec);

    // Consultations and trial lessons (remote_consult.cpp). The id goes into rec.
    [[nodiscard]] int AddConsultation(struct ConsultationRec& rec);
    [[nodiscard]] int UpdateConsultation(const struct ConsultationRec& rec);
    // Status 1 and today's contact day; rec.uStatu follows on success.
    [[nodiscard]] int SetConsultationInTrial(struct ConsultationRec& rec);
    // Status 3 on the member's consultation of the branch with the largest id.
    [[nodiscard]] int SetLatestConsultationEnrolled(int branchId, int memberId);
    // Id 0 is refused: emptying a branch is DeleteAllConsultationsOfBranch.
    [[nodiscard]] int DeleteConsultation(int branchId, int seekId);
    [[nodiscard]] int DeleteAllConsultationsOfBranch(int branchId);
    [[nodiscard]] int ListConsultationsBySql(std::vector<std::unique_ptr<struct ConsultationRec>>& list, const std::string& sql);
    // Trial ids are a serial per branch. The id goes into rec, and an empty number becomes "ST%06d" of it.
    [[nodiscard]] int AddTrialLesson(struct TrialLessonRec& rec);
    [[nodiscard]] int UpdateTrialLesson(const struct TrialLessonRec& rec);
    // Id 0 is refused: emptying a branch is DeleteAllTrialLessonsOfBranch.
    [[nodiscard]] int DeleteTrialLesson(int branchId, int trialId);
    [[nodiscard]] int DeleteAllTrialLessonsOfBranch(int branchId);
    [[nodiscard]] int LoadTrialLessons(std::map<int, std::unique_ptr<struct TrialLessonRec>>& trials, int branchId);
    // A later row with an id already in the map takes its place.
    [[nodiscard]] int LoadTrialLessonsBySql(std::map<int, std::unique_ptr<struct TrialLessonRec>>& trials, const std::string& sql);

private:
    CDBRemote& m_db;
};
