#pragma once
// The members area's own statements: the member list's loads and delete guards, the card
// list's loads, the vouchers of a company, the card imports' checks and the member merge. Each
// statement names the company or the branch; texts are escaped between quotes, ids go in as
// numbers.

#include "data/money.h"
#include "data/records/records_school.h"
#include "data/records/recordstore.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDBRemote;
struct CouponRec;
struct MemberCardRec;
struct MemberRec;
struct TrialLessonRec;

// A table column that holds a member id, the caption of the message when moving it fails, the
// column that names the row's branch (scopeColumn) and the row's own company column where the
// table has one (companyColumn): a merge moves the rows by their company, those of a deleted
// branch too. A table that repeats the member's name names its column, and whether the copies
// lie in every branch of the company (nameCompanyWide) or in the member's branch only.
struct MemberReference {
    const char* table;
    const char* column;
    const char* failCaption; // UTF-8
    const char* scopeColumn;
    const char* companyColumn = nullptr;
    const char* nameColumn = nullptr;
    bool nameCompanyWide = false;
};
const std::vector<MemberReference>& MemberReferences();

// What a desk is told when the member it names is no longer on the server under that id
// (deleted, merged, or given an id of its own by a schema load while the desk was open): its
// copy is out of date, so the clerk refreshes or starts the desk again.
QString MemberGoneText(const QString& what = QStringLiteral("会员不存在"));

class CMemberStore {
public:
    explicit CMemberStore(CDBRemote& db) : m_db(db) {}

    // Card types: ids are a serial per branch. The new id goes into rec.
    [[nodiscard]] int AddCardType(struct CardTypeRec& rec);
    [[nodiscard]] int UpdateCardType(const struct CardTypeRec& rec);
    // The columns the editor changed against `read`, while the row still holds what it read;
    // 1 with "书卡类型已被其他操作修改，请刷新后重试" otherwise.
    [[nodiscard]] int UpdateCardTypeChanges(const struct CardTypeRec& read, const struct CardTypeRec& edited);
    // Locks the type's row (shared: a card of it is written; exclusive: it is deleted) until the
    // transaction ends; 1 with "书卡类型已被其他操作修改，请刷新后重试" when it is gone.
    [[nodiscard]] int LockCardType(int branchId, int typeId, bool exclusive);
    // Type id 0 is refused: emptying a branch is DeleteAllCardTypesOfBranch.
    [[nodiscard]] int DeleteCardType(int branchId, int typeId);
    [[nodiscard]] int LoadCardTypes(std::map<int, std::unique_ptr<struct CardTypeRec>>& types, int branchId);
    [[nodiscard]] int DeleteAllCardTypesOfBranch(int branchId);
    // Cards of the type in the branch, whatever their status; 1 when the query failed.
    [[nodiscard]] int CountCardsOfType(int& count, int typeId, int branchId);
    [[nodiscard]] int LoadCardTypesBySql(std::map<int, std::unique_ptr<struct CardTypeRec>>& types, const std::string& sql);
    // Records with the company (ReadCardTypeRow), in the server's order.
    [[nodiscard]] int ListCardTypesBySql(std::vector<std::unique_ptr<struct CardTypeRec>>& types, const std::string& sql);
    // Members: an id names one member of its company (a unique key), but repeats across
    // companies (an earlier import kept the old files' ids): a member is named by its company and
    // id. Null when the query fails or finds no row.
    std::unique_ptr<struct MemberRec> GetMember(int companyId, int branchId, int memberId);
    // The home branch of the company's member (a card or enrolment of branchId names it; after a
    // merge its member may live in another branch). 1 with MemberGoneText() when there is none.
    [[nodiscard]] int FindMemberBranch(int companyId, int branchId, int memberId, int& memberBranchId);
    [[nodiscard]] int ListMembersBySql(std::vector<std::unique_ptr<struct MemberRec>>& members, const std::string& sql);
    // A later row with an id already in the map takes its place.
    [[nodiscard]] int LoadMembersBySql(RecordMap<MemberRec>& members, const std::string& sql);
    // Without the password column.
    [[nodiscard]] int LoadMembers(RecordMap<MemberRec>& members, int branchId);
    // An empty password becomes the phone; the server keeps its hash, and so does rec afterwards.
    // The id goes into rec, and an empty number becomes "HY%08d" of it.
    [[nodiscard]] int AddNewMember(struct MemberRec& rec);
    // With rec.bNameChanged the name is copied into the tables that repeat it, in one transaction
    // with the member row (the caller's, when one is open).
    [[nodiscard]] int UpdateMember(const struct MemberRec& rec);
    // The same for a page that edited `read`: only the columns whose values it changed are
    // written, so that the texts it never held (the cache keeps no school or family fields)
    // and another desk's changes of the rest stay, and only while each still holds what the
    // page read: else 1 with "会员已被其他操作修改，请刷新后重试" and nothing written. Nothing
    // changed writes no member row.
    [[nodiscard]] int UpdateMemberChanges(const struct MemberRec& read, const struct MemberRec& edited);
    // The password becomes the member's stored phone number (its hash); a member gone is refused.
    [[nodiscard]] int ResetMemberPassword(const struct MemberRec& rec);
    // The member's stored balance in cents, read for update: inside a transaction the row stays
    // locked until it ends. 1 with MemberGoneText() when there is no such row (merged, deleted
    // or renumbered meanwhile).
    [[nodiscard]] int ReadMemberBalance(int branchId, int memberId, Money* balance = nullptr);
    // Writes the member's row (a count of such writes), which stays locked until the transaction
    // ends: on a cluster a lock is its node's alone, and only a row both write makes an act that
    // decided from the member conflict with another node's act on that member at the commit.
    // 1 with "会员不存在" when there is no such row.
    [[nodiscard]] int HoldMemberForWrite(int branchId, int memberId);
    // For the import of the older database: rec.mem_strPwd in clear (or a hash), stored as a hash.
    [[nodiscard]] int ReplaceMember(const struct MemberRec& rec);
    // Member id 0 is refused: emptying a branch is DeleteAllMembersOfBranch.
    [[nodiscard]] int DeleteMember(int branchId, int memberId);
    [[nodiscard]] int DeleteAllMembersOfBranch(int branchId);

    // ---- members ----
    // The company's members of those branches, read by branch (the primary key's range).
    [[nodiscard]] int LoadMembersOfBranches(RecordMap<MemberRec>& members, int companyId,
                              const std::vector<int>& branchIds);
    // What still holds a member back from deletion, counted: live cards and held deposits of
    // the company (in any branch, a deleted one too), a balance, and books out from its home
    // branch.
    enum class Holding { LiveCards, Balance, Deposits, BooksOut };
    [[nodiscard]] int CountHolding(Holding kind, int companyId, int branchId, int memberId, int& count);
    [[nodiscard]] int LoadTrialLessonsOfMember(std::map<int, std::unique_ptr<TrialLessonRec>>& trials, int branchId, int memberId);
    // Inside a transaction: locks the member's row; found is false when it is gone.
    [[nodiscard]] int LockMember(int branchId, int memberId, bool& found);
    // Inside an open transaction: locks both members' rows (either gone fails the step), writes
    // the columns in which kept differs from before, adds merged's stored balance to kept's on
    // the server and puts the result into kept, moves every reference of merged onto kept and
    // deletes merged's row. A class both attend keeps one membership, the kept member's, with
    // the lessons and amounts of both (fold gets it as the server holds it, and the merged
    // member's row that left); two memberships that do not add up (lessons of different lengths,
    // different states) refuse the merge before anything is written, naming the class.
    // 0, or the failing step's code with its caption in failCaption.
    struct MergeFold {
        std::vector<ClassMemberRec> kept;
        std::vector<std::pair<int, int>> removed; // (branch, id) of the merged member's rows
    };
    [[nodiscard]] int MergeMembers(const MemberRec& before, MemberRec& kept, const MemberRec& merged, QString& failCaption,
                                   MergeFold* fold = nullptr);

    // ---- cards ----
    // Cards not cancelled (status below 9), today deciding the expired ones.
    [[nodiscard]] int ReadCardsOfBranch(int branchId, const QString& today, std::vector<std::unique_ptr<MemberCardRec>>& cards);
    [[nodiscard]] int ReadCardsOfOtherBranches(int companyId, int branchId, const QString& today,
                                 std::vector<std::unique_ptr<MemberCardRec>>& cards);
    // The card as the server keeps it (none when it is not there).
    [[nodiscard]] int ReadCard(int branchId, int cardId, std::vector<std::unique_ptr<MemberCardRec>>& cards);
    // The day months after day (yyyy-MM-dd), as the server counts it; empty when out of range.
    [[nodiscard]] int AddMonths(const QString& day, int months, QString& date);

    // ---- imports ----
    [[nodiscard]] int CountCardTypesNamed(int branchId, const QString& name, qint64& count);
    // Cards and members of the branch that carry the card number, locked to the transaction's end.
    [[nodiscard]] int CountCardNumberUses(int branchId, const QString& number, qint64& count);
    // An imported card's start and expiry, each only when given.
    [[nodiscard]] int SetCardDates(int branchId, int cardId, const QString& start, const QString& expiry);

    // ---- vouchers ----
    [[nodiscard]] int ListCompanyCoupons(int companyId, std::vector<std::unique_ptr<CouponRec>>& list);

private:
    [[nodiscard]] int FoldClassMemberships(const MemberRec& kept, const MemberRec& merged, MergeFold* fold,
                                           QString& failCaption);
    [[nodiscard]] int Count(const std::string& sql, qint64& count);

    // The member row's update (none: no column changed), then the copies of a changed name.
    // With a refusal, the update must change the one row, else it fails with that text.
    [[nodiscard]] int UpdateMemberBy(const struct MemberRec& r, const struct BoundStatement& update, const QString& refusal);
    CDBRemote& m_db;
};
