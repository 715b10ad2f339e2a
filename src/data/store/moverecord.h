#pragma once
// The record of a move on class memberships (t_baobanfx): what the move did, line by line,
// beside the history row whose undo reverses it. An undo reverses exactly these lines, newest
// first, or refuses with why; a correction reverses the lines it replaces and records the new
// ones. A history row without lines predates the record.

#include "data/money.h"

#include <QString>

#include <vector>

class CDBRemote;
struct ClassMemberRec;
struct PaymentRec;
struct TeacherRec;

enum class MoveAct {
    kEnrolment = 1, // enrolment, renewal, referral gift, lesson transfer, class transfer, import
    kArrearsPayment = 2,
    kClassTransferOut = 3,
    kWithdrawal = 4,
    kCorrection = 5,
    kHourCorrection = 6,
};

enum class MoveLineKind {
    kMembership = 1, // lessons, gift lessons and status of one membership
    kJournal = 2,    // a journal row written; money: its amount over the channels undone with it
    kArrearsOpened = 3,
    kArrearsPaid = 4,
    kBalance = 5, // the balance raised (or lowered) outside a journal row's balance part
    kCard = 6,
    kDeposit = 7,
};

struct MoveLine {
    int id = 0;
    int companyId = 0;
    int branchId = 0;  // the membership's branch, else the student's
    int historyId = 0; // 0: no undo reverses it
    MoveAct act = MoveAct::kEnrolment;
    MoveLineKind kind = MoveLineKind::kMembership;
    int memberId = 0;
    int classId = 0;
    int membershipId = 0;
    int lessons = 0; // added to the membership's total (negative: taken off)
    int gift = 0;    // added to its gift lessons
    int cut = 0;     // lessons left that were settled before (refunded, moved) taken off on reopening
    int statusFrom = -1; // -1: no status change
    int statusTo = -1;
    bool created = false; // the move made the membership
    int refId = 0;        // the journal row, arrears row, card or deposit
    Money money;
};

// A line about the membership rec, for the history row historyId.
MoveLine MembershipLine(const ClassMemberRec& rec, int historyId, MoveAct act);

// The journal's amount of a payment as an undo gives it back: every channel but a voucher.
Money UndoneAmount(const PaymentRec& pay);

class CMoveRecordStore {
public:
    explicit CMoveRecordStore(CDBRemote& db) : m_db(db) {}
    [[nodiscard]] int Add(MoveLine& line);
    // The payment's journal row and the arrears it opened, as lines like base.
    [[nodiscard]] int AddPayment(const MoveLine& base, const PaymentRec& pay);
    // The history row's lines, oldest first.
    [[nodiscard]] int ListOfHistory(int companyId, int historyId, std::vector<MoveLine>& lines);
    // Every line of the membership, oldest first.
    [[nodiscard]] int ListOfMembership(int companyId, int membershipId, std::vector<MoveLine>& lines);
    // Every line of the student.
    [[nodiscard]] int ListOfMember(int companyId, int memberId, std::vector<MoveLine>& lines);
    // The history row whose line opened the arrears row; 0 with 0 when none did.
    [[nodiscard]] int HistoryOfArrears(int companyId, int arrearsId, int& historyId);
    [[nodiscard]] int DeleteLine(int companyId, int lineId);
    [[nodiscard]] int DeleteOfHistory(int companyId, int historyId);

private:
    CDBRemote& m_db;
};

// The first reason the membership line cannot be reversed now (empty when it can): the
// membership left its class (withdrawn, transferred, closed, or reopened from one) after the
// line, checked by the lines that followed it (lineId 0: a row older than the record, for which
// any such line counts) and by its status; or the lessons to take off are no longer left.
// m is the membership as the server holds it, locked.
QString MembershipLineRefusal(CDBRemote& store, const MoveLine& line, const ClassMemberRec& m, bool forCorrection,
                              int& code);

// Reverses the lines, newest first, inside the caller's transaction: lessons, gift lessons and
// status back on each membership (one the move made is deleted when nothing is left on it), the
// journal rows reversed by new rows (a balance part back to the student), the arrears unpaid
// again or deleted, the balance moved back; then the lines go. Refused, with why in error, when
// a line can no longer be reversed exactly; nothing is then reversed (the caller rolls back).
[[nodiscard]] int ReverseMoveLines(CDBRemote& store, const std::vector<MoveLine>& lines, const TeacherRec& oper,
                                   const QString& memoPrefix, bool forCorrection, QString& error);
