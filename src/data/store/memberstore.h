#pragma once
// The members area's own statements: the member list's loads and delete guards, the card
// list's loads, the vouchers of a company, the card imports' checks and the member merge. Each
// statement names the company or the branch; texts are escaped between quotes, ids go in as
// numbers.

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDBRemote;
struct CouponRec;
struct MemberCardRec;
struct MemberRec;
struct TrialLessonRec;

// A table column that holds a member id, the caption of the message when moving it fails, and
// the column that scopes the rows to the member's company: a branch of the company, or the
// company itself (byCompany).
struct MemberReference {
    const char* table;
    const char* column;
    const char* failCaption; // UTF-8
    const char* scopeColumn;
    bool byCompany = false;
};
// Every member reference of the schema, in the order the merge moves them.
const std::vector<MemberReference>& MemberReferences();

class CMemberStore {
public:
    explicit CMemberStore(CDBRemote& db) : m_db(db) {}

    // ---- members ----
    // The company's members of those branches, read by branch (the primary key's range).
    int LoadMembersOfBranches(std::map<int, std::unique_ptr<MemberRec>>& members, int companyId,
                              const std::vector<int>& branchIds);
    // What still holds a member back from deletion, counted: live cards and held deposits in
    // the company's branches (branches as BranchIdList writes them), a balance, and books out
    // from its home branch.
    enum class Holding { LiveCards, Balance, Deposits, BooksOut };
    int CountHolding(Holding kind, const std::string& branches, int branchId, int memberId, int& count);
    int LoadTrialLessonsOfMember(std::map<int, std::unique_ptr<TrialLessonRec>>& trials, int branchId, int memberId);
    // Inside a transaction: locks the member's row; found is false when it is gone.
    int LockMember(int branchId, int memberId, bool& found);
    // Inside an open transaction: locks both members' rows (either gone fails the step), writes
    // the columns in which kept differs from before, adds merged's stored balance to kept's on
    // the server and puts the result into kept, moves every reference of merged onto kept and
    // deletes merged's row. 0, or the failing step's code with its caption in failCaption.
    int MergeMembers(const MemberRec& before, MemberRec& kept, const MemberRec& merged, QString& failCaption);

    // ---- cards ----
    // Cards not cancelled (status below 9), today deciding the expired ones.
    int ReadCardsOfBranch(int branchId, const QString& today, std::vector<std::unique_ptr<MemberCardRec>>& cards);
    int ReadCardsOfOtherBranches(int companyId, int branchId, const QString& today,
                                 std::vector<std::unique_ptr<MemberCardRec>>& cards);
    // The card as the server keeps it (none when it is not there).
    int ReadCard(int branchId, int cardId, std::vector<std::unique_ptr<MemberCardRec>>& cards);
    // The day months after day (yyyy-MM-dd), as the server counts it; empty when out of range.
    int AddMonths(const QString& day, int months, QString& date);

    // ---- imports ----
    int CountCardTypesNamed(int branchId, const QString& name, qint64& count);
    // Cards and members of the branch that carry the card number.
    int CountCardNumberUses(int branchId, const QString& number, qint64& count);
    // An imported card's start and expiry, each only when given.
    int SetCardDates(int branchId, int cardId, const QString& start, const QString& expiry);

    // ---- vouchers ----
    int ListCompanyCoupons(int companyId, std::vector<std::unique_ptr<CouponRec>>& list);

private:
    int Count(const std::string& sql, qint64& count);

    CDBRemote& m_db;
};
