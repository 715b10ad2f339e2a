#pragma once
// The remote MySQL store: one object is one connection, used by one thread for one action.

#include "data/dbbase.h"
#include "data/remotesettings.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDate;
struct TeacherRec;
class AppCache;
template <class Rec>
class BoundUpdate;

class CDBRemote : public CDBBase {
public:
    // Takes host, port, database, user and password from the connection settings.
    CDBRemote();
    explicit CDBRemote(const RemoteSettings& settings);
    ~CDBRemote() override;

    int SetParams(const DBConnParams& params) override;
    int Open() override;
    int Close() override;
    int Optimize() override { return 0; }
    int Execute(const QString& sql) override;
    int BuildSchema() override { return 0; }

    // Runs the statements of a script file (separated by ";") in one transaction.
    virtual int RunScript(const QString& path);
    virtual int Begin();
    virtual int Commit();
    virtual int Rollback();
    // One UTF-8 statement on the open connection; failures go to the debugger output.
    virtual int ExecuteUtf8(const std::string& sql);
    // One statement with "?" marks, each bound to its text in order (the server converts a text
    // to the column's type); the same failures as ExecuteUtf8. changed, when given, takes the
    // rows it changed.
    int ExecuteBound(const std::string& sql, const std::vector<std::string>& texts,
                     unsigned long long* changed = nullptr);
    // A conditional write that must change exactly one row: 0, the statement's code, or 1 with
    // the refusal as the error text when no row met the condition.
    int ExecuteOnOneRow(const std::string& sql, const QString& refusal);
    // The same for a write that names `rows` rows, each by its own condition.
    int ExecuteOnRows(const std::string& sql, size_t rows, const QString& refusal);
    // A bound conditional write that must change exactly one row, as ExecuteOnOneRow; an empty
    // statement (nothing to change) changes nothing and is 0.
    int ExecuteBoundOnOneRow(const struct BoundStatement& statement, const QString& refusal);
    // A step that refuses by a check of its own: the refusal becomes the error text; 1.
    int RefuseWith(const QString& refusal)
    {
        lastError = refusal;
        return 1;
    }
    // A locking read that must find the row (the lock held to the commit, so that a delete or a
    // change waits): 0, the statement's code, or 1 with "<what>已被其他操作修改，请刷新后重试"
    // when the row is gone.
    int HoldRow(const std::string& sql, const QString& what);

    // Tests: called with every statement (formatted, bound or a query) just before it goes to the
    // server, on the thread that sends it, so that a test can act at that point (kill the
    // connection from a second one, say). Set it while no store is working; empty clears it.
    // (Every store of the process; SetStatementHook below is one store's, with the point after
    // a statement was sent as well.)
    using StatementWatch = std::function<void(CDBRemote& store, const std::string& sql)>;
    static void SetStatementWatch(StatementWatch hook);

    // Query primitives.
    std::unique_ptr<lumMySqlResult> QueryResult(const std::string& sql, int store = 1);
    int GetServerTime(QString& out);
    int QueryText(const std::string& sql, QString& out);
    int GetRowCount();
    std::string EscapeString(const QString& text);
    // The text as a LIKE pattern between single quotes: backslash, "%" and "_" match themselves
    // (with keepWildcards "%" and "_" stay patterns), then escaped as every text is.
    std::string EscapeLike(const QString& text, bool keepWildcards = false);
    // Runs undo when the open transaction is rolled back or its commit fails, newest first, so
    // that records in memory follow the server; dropped on commit and when the store closes.
    // Outside a transaction the statement already stands and nothing is kept.
    void OnRollback(std::function<void()> undo);
    // Appends one record per row of the query, read by Rec::FromRemoteRow; 0, or 1 when it failed.
    template <typename Rec>
    int AppendRows(const std::string& sql, std::vector<std::unique_ptr<Rec>>& list)
    {
        auto result = QueryResult(sql, 1);
        if (!result)
            return 1;
        while (auto row = result->FetchRow())
            list.push_back(std::make_unique<Rec>(Rec::FromRemoteRow(*row)));
        return 0;
    }
    // The same with a reader of its own that makes the record from a row.
    template <typename Rec, typename Read>
    int AppendRows(const std::string& sql, std::vector<std::unique_ptr<Rec>>& list, Read read)
    {
        auto result = QueryResult(sql, 1);
        if (!result)
            return 1;
        while (auto row = result->FetchRow())
            list.push_back(read(*row));
        return 0;
    }

    void SetOption(int value) { option = value; }

    // The import's replace statements as rows of one statement of many (RowBatch): the
    // statement's head ("replace into ...(...) values"), one row's marks and one record's
    // values for them, the same as ReplaceMember, ReplaceCard, ReplaceBookCopy and
    // ReplaceBorrowRow send for one row.
    static const char* MemberReplaceHead();
    static const char* MemberReplaceMarks();
    // 1 with the error text when the password cannot be hashed.
    int MemberReplaceRow(const struct MemberRec& rec, std::vector<std::string>& row);
    static const char* CardReplaceHead();
    static const char* CardReplaceMarks();
    static std::vector<std::string> CardReplaceRow(const struct MemberCardRec& rec);
    // Without the title's picture flag, which ReplaceBookCopy also sets.
    static const char* CopyReplaceHead();
    static const char* CopyReplaceMarks();
    static std::vector<std::string> CopyReplaceRow(const struct LibBookRec& rec);
    static const char* BorrowReplaceHead();
    static const char* BorrowReplaceMarks();
    static std::vector<std::string> BorrowReplaceRow(const struct BorrowRec& rec);

    // Domain methods, one section per file. Each returns 0 or the failing statement's code
    // with lastError set; list queries 0 or 1; look-ups a new record or null.

    // ---- staff, roles, rights, login log, settings (remote_staff.cpp) ----
    int LoadSysConfig();
    // The account of that user name in the company of that name, with its password hash.
    std::unique_ptr<TeacherRec> GetTeacherByLogin(const QString& userName, const QString& companyName);
    // The stored password hash of the account; 0, 1 without such an account, 2 when the
    // query failed.
    int ReadTeacherPasswordHash(int companyId, int teacherId, QString& hash);
    // The company's logins on the days from..to (one day when equal); 0, or 1 when the query
    // failed (rows untouched).
    int ListLoginLog(const QDate& from, const QDate& to, int companyId, std::vector<struct LoginLogRec>& rows);
    int AddLoginLog(int id, const QString& name, int clientType, const QString& clientVersion,
                    const QString& userName, const QString& ip);
    int LoadTeachers(std::map<int, std::unique_ptr<TeacherRec>>& teachers, int companyId);
    int LoadTeachersBySql(std::map<int, std::unique_ptr<TeacherRec>>& teachers, const std::string& sql);
    // 1 when any account of any company has the phone, 0 when none, -1 on failure.
    int HasTeacherPhone(const QString& phone);
    int AddTeacher(TeacherRec& rec);
    int UpdateTeacher(const TeacherRec& rec);
    // Id 0 is refused: emptying a company is DeleteAllTeachersOfCompany.
    int DeleteTeacher(int companyId, int teacherId);
    int DeleteAllTeachersOfCompany(int companyId);
    int LockTeacher(const TeacherRec& rec);
    int UnlockTeacher(const TeacherRec& rec);
    int ResetTeacherPassword(const TeacherRec& rec);
    // Before a change of a staff account, inside the caller's transaction: the rule of
    // StaffChangeRefusal on the server's rows, the operator's role and the account's (locked
    // until the transaction ends). accountId 0 is a new account; newRole -1 keeps the
    // account's role. 1 with the refusal as error text when it may not be made.
    int CheckStaffChange(int companyId, int operatorId, int accountId, int newRole);
    // rec.strPwd holds the new password as typed; 1 when it equals the old one. With the hash
    // the desk checked the old password against, only while the account still holds it (1 with
    // "密码已被其他操作修改，请刷新后重试" when another desk changed it meanwhile).
    int SetTeacherPassword(const TeacherRec& rec, const std::string& readHash = {});
    // The company's roles and the shared built-in ones.
    int ListRoles(std::vector<std::unique_ptr<struct RoleRec>>& list, int companyId);
    int ListRolesBySql(std::vector<std::unique_ptr<struct RoleRec>>& list, const std::string& sql);
    // The new id is one more than the company's largest, 2 for its first role.
    int AddRole(struct RoleRec& rec);
    // The role and the rights copies of every account holding it, in one transaction.
    int UpdateRole(const struct RoleRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditRole(const struct RoleRec& read, const struct RoleRec& edited);
    // Id 0 is refused: emptying a company is DeleteAllRolesOfCompany. The role row stays locked
    // from the count of its accounts to the delete, and a grant of it waits (or this waits on the
    // grant): 1 with "在用角色不能删除,请先删除该角色的所有用户" when an account holds it by then.
    int DeleteRole(const struct RoleRec& rec);
    int DeleteAllRolesOfCompany(int companyId);
    int ListPowers(std::vector<std::unique_ptr<struct RightRec>>& list);
    int RoleHasUsers(int companyId, int roleId, int& flag);
    // For a grant inside the caller's transaction: 0 while the company's (or the shared) role is
    // there, share-locked until the caller commits; 1 with "角色已被其他操作修改，请刷新后重试"
    // when it was deleted. Role 0 (none) passes.
    int LockRoleForGrant(int companyId, int roleId);
    // rec.strPwd is the typed password; the row keeps its hash.
    int AddUser(struct UserRec& rec);
    int UpdateUser(const struct UserRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditUser(const struct UserRec& read, const struct UserRec& edited);
    // 1 when a users row has the name, 0 when none, 2 on failure.
    int UserNameExists(const QString& name);
    // ---- the older user-table layout (columns name and PWD of users; no caller) ----
    // Sets the PWD of the users of that name whose stored hash the old password verifies to
    // the new password's hash. lastError holds the outcome text (a failed statement's message
    // followed by "修改密码失败"). 0, or -1 when the old password verifies for none of them or
    // the change fails.
    int ChangeUserPassword(const QString& name, const QString& oldPwd, const QString& newPwd);
    // The role of the record's company (roles keep their ids per company): DeleteRole.
    int DeleteOldRole(const struct RoleRec& rec);
    // ---- end staff ----

    // ---- organisation: companies and branches (remote_org.cpp) ----
    // (The record types are declared by their mentions here: struct names in the global namespace.)
    // 0, or 3 when the phone belongs to another branch of the company (nothing is written). A branch
    // of the same phone and name is updated instead (also one that another desk adds at the same
    // time); a new branch gets its root category.
    int AddBranch(struct BranchRec& rec);
    // Writes the branch of rec.lb_uId inside rec.lb_uCompId; 1 when the company has no such branch.
    int UpdateBranch(const struct BranchRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditBranch(const struct BranchRec& read, const struct BranchRec& edited);
    // Id 0 is refused.
    int DeleteBranch(int id);
    // The page's delete after its confirmation: only the branch as it read it (its key and every
    // column its editor writes); 1 with "分馆/校区已被其他操作修改，请刷新后重试" when another desk
    // changed or deleted it meanwhile.
    int DeleteBranch(const struct BranchRec& read);
    // Looks for a branch of rec.lb_uCompId with rec.lb_strPhone (an empty phone finds none): 1 when
    // none, else rec holds the found branch and the result is 0 when its name was rec's name, 3 when not.
    int FindBranchByPhone(struct BranchRec* rec);
    std::unique_ptr<struct BranchRec> GetBranch(int id);
    int ListBranches(std::vector<std::unique_ptr<struct BranchRec>>& list, int companyId);
    int AddCompany(struct CompanyRec& rec);
    int UpdateCompany(const struct CompanyRec& rec);
    // Id 0 is refused.
    int DeleteCompany(int id);
    // count 0: every company; otherwise count companies from offset, in id order.
    int ListCompanies(std::vector<std::unique_ptr<struct CompanyRec>>& list, int offset, int count);
    // The branches of the cache's company, adopted into it (AppCache::AdoptBranches;
    // remote_cache.cpp). A worker loads into a cache of its own.
    int LoadBranchesIntoCache(AppCache& cache);
    // Every class of the company, filed by branch then id: records of the caller's own, so a
    // worker may run it.
    int ListClassesOfCompany(std::map<int, std::map<int, std::unique_ptr<struct ClassRec>>>& byBranch, int companyId);
    // ListClassesOfCompany for the cache's company, adopted into it (AppCache::AdoptClasses).
    // It writes the cache: run it on the thread that owns the cache (the window thread); a
    // worker lists into its own maps and hands them over.
    int LoadClassesToCache(AppCache& cache);
    // ---- end organisation ----

    // ---- catalogue dictionaries: shelves, categories, publishers, variants, wishes (remote_catalog.cpp) ----
    // (The record types are declared by their mentions here: struct names in the global namespace.)
    // Shelves: ids are a serial per branch. A shelf with an id replaces that row; id 0 is added.
    int SaveShelf(struct ShelfRec& rec);
    // The new id goes into rec.
    int AddShelf(struct ShelfRec& rec);
    int UpdateShelf(const struct ShelfRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditShelf(const struct ShelfRec& read, const struct ShelfRec& edited);
    int ListShelves(std::vector<std::unique_ptr<struct ShelfRec>>& list, int branchId);
    int ListShelvesBySql(std::vector<std::unique_ptr<struct ShelfRec>>& list, const std::string& sql);
    // Shelf id 0 is refused: emptying a branch is DeleteAllShelvesOfBranch. The root shelf
    // and a shelf that copies stand on are refused; sub-shelves move up to its parent.
    int DeleteShelf(int branchId, int shelfId);
    int DeleteAllShelvesOfBranch(int branchId);
    // Deletes every shelf of the branch but the root, refused while copies stand on them.
    int ClearShelvesOfBranch(int branchId);
    // Categories: one save (a replace by branch and code) for new and changed ones.
    int SaveCategory(const struct BookClsRec& rec);
    // A new category: refused when the branch already has the code.
    int AddCategory(const struct BookClsRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditCategory(const struct BookClsRec& read, const struct BookClsRec& edited);
    // Deletes the category and moves its children up to its parent. An empty code is refused:
    // emptying a branch is DeleteAllCategoriesOfBranch. The root and a category that copies
    // use are refused.
    int DeleteCategory(const struct BookClsRec& rec);
    int DeleteAllCategoriesOfBranch(int branchId);
    // Ordered by parent code, then code.
    int ListCategories(std::vector<std::unique_ptr<struct BookClsRec>>& list, int branchId);
    int ListCategoriesBySql(std::vector<std::unique_ptr<struct BookClsRec>>& list, const std::string& sql);
    // Publishers, shared by all companies. The new id goes into rec; 1 when the server gives none.
    int AddPress(struct PublisherRec& rec);
    int UpdatePress(const struct PublisherRec& rec);
    // AddPress unless a publisher of the name is on the server already (2 then, nothing added).
    int AddNewPress(struct PublisherRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditPress(const struct PublisherRec& read, const struct PublisherRec& edited);
    int ListPresses(std::vector<std::unique_ptr<struct PublisherRec>>& list);
    // Id 0 is refused.
    int DeletePress(int id);
    // Dictionary values: one serial per branch over all classes. A value with an id replaces
    // that row; id 0 is added.
    int ReplaceVariant(struct VariantRec& rec);
    // The new id goes into rec.
    int AddVariant(struct VariantRec& rec);
    int RenameVariant(const struct VariantRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditVariant(const struct VariantRec& read, const struct VariantRec& edited);
    // Value id 0 is refused: emptying a branch is DeleteAllVariantsOfBranch.
    int DeleteVariant(int branchId, int variantId);
    int DeleteAllVariantsOfBranch(int branchId);
    int ListVariants(std::vector<std::unique_ptr<struct VariantRec>>& list, int branchId, int classId);
    // Purchase wishes of a branch, a member's together; 0 or the error code.
    int ListPurchaseWishes(std::vector<std::unique_ptr<struct PurchaseWishRec>>& list, int branchId);
    int ListPurchaseWishesBySql(std::vector<std::unique_ptr<struct PurchaseWishRec>>& list, const std::string& sql);
    // ---- end catalogue ----

    // ---- members and card types (remote_members.cpp) ----
    // (The record types are declared by their mentions here: struct names in the global namespace.)
    // Card types: ids are a serial per branch. The new id goes into rec.
    virtual int AddCardType(struct CardTypeRec& rec);
    virtual int UpdateCardType(const struct CardTypeRec& rec);
    // The columns the editor changed against `read`, while the row still holds what it read;
    // 1 with "书卡类型已被其他操作修改，请刷新后重试" otherwise.
    int UpdateCardTypeChanges(const struct CardTypeRec& read, const struct CardTypeRec& edited);
    // Locks the type's row (shared: a card of it is written; exclusive: it is deleted) until the
    // transaction ends; 1 with "书卡类型已被其他操作修改，请刷新后重试" when it is gone.
    int LockCardType(int branchId, int typeId, bool exclusive);
    // Type id 0 is refused: emptying a branch is DeleteAllCardTypesOfBranch.
    virtual int DeleteCardType(int branchId, int typeId);
    virtual int LoadCardTypes(std::map<int, std::unique_ptr<struct CardTypeRec>>& types, int branchId);
    int DeleteAllCardTypesOfBranch(int branchId);
    // Cards of the type in the branch, whatever their status; 1 when the query failed.
    int CountCardsOfType(int& count, int typeId, int branchId);
    int LoadCardTypesBySql(std::map<int, std::unique_ptr<struct CardTypeRec>>& types, const std::string& sql);
    // Records with the company (ReadCardTypeRow), in the server's order.
    int ListCardTypesBySql(std::vector<std::unique_ptr<struct CardTypeRec>>& types, const std::string& sql);
    // Members: ids come from the server, but repeat across companies and may repeat across the
    // branches of one (the stand-alone import keeps the old file's ids): a member is named by
    // its company and id, the one of branchId first. Null when the query fails or finds no row.
    std::unique_ptr<struct MemberRec> GetMember(int companyId, int branchId, int memberId);
    // The home branch of the company's member (a card or enrolment of branchId names it; after a
    // merge its member may live in another branch). 1 with "会员不存在" when there is none.
    int FindMemberBranch(int companyId, int branchId, int memberId, int& memberBranchId);
    int ListMembersBySql(std::vector<std::unique_ptr<struct MemberRec>>& members, const std::string& sql);
    // A later row with an id already in the map takes its place.
    int LoadMembersBySql(std::map<int, std::unique_ptr<struct MemberRec>>& members, const std::string& sql);
    // Without the password column.
    int LoadMembers(std::map<int, std::unique_ptr<struct MemberRec>>& members, int branchId);
    // An empty password becomes the phone; the server keeps its hash, and so does rec afterwards.
    // The id goes into rec, and an empty number becomes "HY%08d" of it.
    int AddNewMember(struct MemberRec& rec);
    // With rec.bNameChanged the name is copied into the tables that repeat it, in one transaction
    // with the member row (the caller's, when one is open).
    int UpdateMember(const struct MemberRec& rec);
    // The same for a page that edited `read`: only the columns whose values it changed are
    // written, so that the texts it never held (the cache keeps no school or family fields)
    // and another desk's changes of the rest stay, and only while each still holds what the
    // page read: else 1 with "会员已被其他操作修改，请刷新后重试" and nothing written. Nothing
    // changed writes no member row.
    int UpdateMemberChanges(const struct MemberRec& read, const struct MemberRec& edited);
    // The password becomes the member's stored phone number (its hash); a member gone is refused.
    int ResetMemberPassword(const struct MemberRec& rec);
    // The member's stored balance in cents, read for update: inside a transaction the row stays
    // locked until it ends. 1 with "会员不存在" when there is no such row (merged or deleted at
    // another desk).
    int ReadMemberBalance(int branchId, int memberId, qint64* balanceCents = nullptr);
    // For the import of the older database: rec.mem_strPwd in clear (or a hash), stored as a hash.
    int ReplaceMember(const struct MemberRec& rec);
    // Member id 0 is refused: emptying a branch is DeleteAllMembersOfBranch.
    int DeleteMember(int branchId, int memberId);
    int DeleteAllMembersOfBranch(int branchId);
    // ---- end members ----

    // ---- shared book records and branch copies (remote_books.cpp) ----
    // (The record types are declared by their mentions here: struct names in the global namespace.)
    // Shared titles. The title of rec's name and ISBN, or a new one: its id (and picture flag) go
    // into rec; a stored title in status 1 gets rec's values for its empty fields.
    int FindOrAddPubBook(struct PubBookRec& rec);
    // What FindOrAddPubBook does once it has found the stored title: rec takes its id and
    // picture flag, and a stored title in status 1 gets rec's values for its empty fields
    // (stored follows). For a caller that read the title itself.
    int UsePubBook(struct PubBookRec& rec, struct PubBookRec& stored);
    // The titles of these (name, ISBN) pairs, read as FindOrAddPubBook reads them; 0 or 1.
    int FindPubBooksByKey(std::vector<std::unique_ptr<struct PubBookRec>>& list,
                          const std::vector<std::pair<QString, QString>>& keys);
    // The new id goes into rec; 1 when the server gives none.
    int AddPubBook(struct PubBookRec& rec);
    // AddPubBook for many titles in few statements; each takes its new id. ER_DUP_ENTRY (and
    // nothing written by the failed statement) when one of them exists already.
    int AddPubBooks(std::vector<struct PubBookRec*>& titles);
    // Writes only the fields that are set; 0 without sending anything when none is.
    int UpdatePubBook(const struct PubBookRec& rec);
    // 1 when a title of that name and ISBN exists, 0 when none, else the error code.
    int PubBookExists(const QString& name, const QString& isbn);
    // AddPubBook through a prepared statement.
    int AddPubBookPrepared(struct PubBookRec& rec);
    // count 0: every title; otherwise count titles from offset, in id order.
    int ListPubBooks(std::vector<std::unique_ptr<struct PubBookRec>>& list, int offset = 0, int count = 0);
    // By ISBN when the text begins with "978", else titles containing the text.
    int FindPubBooks(std::vector<std::unique_ptr<struct PubBookRec>>& list, const QString& text);
    // Id 0 is refused.
    int DeletePubBook(int id);

    // Copies: ids are a serial per branch. The new id, and "BK%06d" of it for an empty barcode,
    // go into rec; then every field is written.
    int AddBookCopy(struct LibBookRec& rec);
    // Finds or adds the title first when the copy has none.
    int AddBookCopyWithTitle(struct LibBookRec& rec);
    // The title's id and picture flag go into rec.
    int LinkPubBook(struct LibBookRec& rec);
    // A summary longer than 600 characters is cut, in rec too.
    int UpdateBookCopy(struct LibBookRec& rec);
    // The editor's save: only the columns rec changed against read (the copy as the page read it),
    // and only while the server still holds read's values of them; 1 with the text that another
    // desk changed the copy when it no longer does. rec then takes the server's status.
    int UpdateEditedBookCopy(const struct LibBookRec& read, struct LibBookRec& rec);
    // For the import of the older database.
    int ReplaceBookCopy(const struct LibBookRec& rec);
    int CopyToRecycleBin(const struct LibBookRec& rec);
    // Into the recycle bin, then out of libBook, as one change; null is refused.
    int DeleteBookCopy(const struct LibBookRec* rec);
    // DeleteBookCopy of a copy as a page listed it, only while its status is still the listed one
    // (1 with "图书已被其他操作修改，请刷新后重试" when another desk lent, held or deleted it).
    int DeleteListedBookCopy(const struct LibBookRec& listed);
    // Holds the copy of rec's barcode and branch for rec.uHoldForMemId: 1 held, 0 not (a copy
    // held by another member for less than 10 minutes, one not on the shelf, or a failure).
    int LockBookCopy(const struct LibBookRec& rec);
    // Puts the copy back on the shelf only while memberId still holds it; the rows changed.
    int UnlockBookCopy(const struct LibBookRec& rec, int memberId);
    // The recommendation flag and reason as the page edited them, only while both still hold
    // what it read; 1 with "图书已被其他操作修改，请刷新后重试" when another desk changed them or
    // deleted the copy.
    int SetBookRecommendation(const struct LibBookRec& read, const struct LibBookRec& edited);
    // The copy with rec's public book id and barcode in rec's branch: its id and public book id go into rec.
    int FindBookCopy(struct LibBookRec& rec);
    int ListCopiesBySql(std::vector<std::unique_ptr<struct LibBookRec>>& list, const std::string& sql);
    // 50 a page, page 0 first; an empty text finds every copy.
    int SearchCompanyCopies(std::vector<std::unique_ptr<struct LibBookRec>>& list, int companyId, const QString& text,
                            int page);
    int SearchBranchCopies(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, const QString& text,
                           int page);
    // The branch's copies whose barcode is the text, joined as SearchBranchCopies joins them
    // (an indexed look-up, however many copies the branch has).
    int FindBranchCopiesByBarcode(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId,
                                  const QString& barcode);
    // A scanned code: the copies with that barcode, else those with that ISBN (both by their keys).
    int FindBranchCopiesByCode(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId,
                               const QString& code);
    int ListNewCopiesOfCompany(std::vector<std::unique_ptr<struct LibBookRec>>& list, int companyId);
    int ListNewCopiesOfBranch(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, int days);
    // One copy per title among the count titles lent most often in the branch.
    // The third argument has no effect; callers pass 0.
    int ListMostBorrowedCopies(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, int unused,
                               int count);
    // One copy per title, newest first, at most 50.
    int ListLatestTitles(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId);
    int CountCopies(int branchId, const QString& text, int recommendedOnly, int& count);
    int PageCopies(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, int recommendedOnly,
                   const QString& text, int offset, int count);
    // kind 1 without picture, 2 without summary, 3 without both, other kinds every copy; -1 on failure.
    int CountCopiesMissingInfo(int kind, int branchId);
    int PageCopiesMissingInfo(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, int kind,
                              int offset, int count);
    // ---- end books ----

    // ---- circulation and sales (remote_circulation.cpp) ----
    // (The record types are declared by their mentions here: struct names in the global namespace.)
    // The checkout's writes join the caller's transaction when one is open, else run in their own.
    // A reading: a returned row with the branch's next serial (into rec), company and member branch
    // as a loan has them, and the member's counter in the member's branch.
    // With numberReserved the row takes the number rec holds (ReserveReadingNumbers).
    int AddInLibraryReading(struct BorrowRec& rec, bool numberReserved = false);
    // Reserves the readings' numbers ahead of the act, outside its transaction, so that the
    // act waits for no other desk's number (serials.h ReserveSerials): into bkbor_uLsh, the
    // readings of a branch in their order. Inside a transaction nothing is reserved.
    int ReserveReadingNumbers(std::vector<struct BorrowRec>& readings);
    // The loan row alone; the server gives the serial (into rec) and the due date.
    int AddBorrowRow(struct BorrowRec& rec);
    // The loan row, the member's counter and the copy's status and count; only while the copy is on
    // the shelf or held by the member, else 1 with "图书状态错误" and nothing written.
    int BorrowBook(struct BorrowRec& rec);
    // The same for several loans at once (one statement per kind of row, one counter update per
    // member): all are lent or none. Only a single loan's serial is read back.
    int BorrowBooks(std::vector<struct BorrowRec>& loans);
    // The loans as BorrowBooks, and the copies of the sales off the shelf in the same statement
    // as the loans' copies (only while free for their buyers), all or none; the sale rows come
    // later (AddSaleRows).
    int BorrowBooksTakingSold(std::vector<struct BorrowRec>& loans, const std::vector<struct SaleRec>& sales);
    // From the record's due date (today when it has none) by rec.uBorrowDays; a loan no longer
    // open is refused (1, "图书状态错误").
    int RenewBorrow(const struct BorrowRec& rec);
    int RenewBorrows(const std::vector<struct BorrowRec>& loans);
    // The copy back on the shelf and the loan closed; a loan no longer open is refused (1, "图书状态错误").
    int ReturnBook(const struct BorrowRec& rec);
    int ReturnBooks(const std::vector<struct BorrowRec>& loans);
    // For the import of the older database.
    int ReplaceBorrowRow(const struct BorrowRec& rec);
    // Every row of the member in the branch, whatever its status; count unchanged when no row.
    int CountMemberBorrows(int branchId, int memberId, int& count);
    // Loans of status 3 or 4 recorded with that member branch.
    int CountMemberBooksOut(int memberBranchId, int memberId, int& count);
    // Null when there is no open loan or the query failed (then the error text is set).
    std::unique_ptr<struct BorrowRec> GetOpenBorrowOfBook(int branchId, int copyId);
    // The member's row of the title with the highest status: its serial, dates and status into rec.
    int GetMemberBorrowOfTitle(struct BorrowRec& rec);
    int ListOpenBorrowsOfBookInCompany(std::vector<std::unique_ptr<struct BorrowRec>>& list, int companyId,
                                       const QString& text);
    int ListOpenBorrowsOfBookInBranch(std::vector<std::unique_ptr<struct BorrowRec>>& list, int memberBranchId,
                                      const QString& text);
    int ListOpenBorrowsOfMember(std::vector<std::unique_ptr<struct BorrowRec>>& list, int memberBranchId,
                                int memberId);
    // Rows of status 2 and 4; 0 or the error code.
    int ListOnlineOrders(std::vector<std::unique_ptr<struct BorrowRec>>& list, int branchId);
    // The three online-order steps run in their own transaction; a record in the wrong status is
    // refused with "图书状态错误" before any statement, and so is a row another desk has moved on
    // from the status the record holds. 0 or 1.
    int DeliverOnlineOrder(const struct BorrowRec& rec);
    int CancelOnlineOrder(const struct BorrowRec& rec);
    int CheckInOnlineReturn(const struct BorrowRec& rec);
    int QueryBorrows(std::vector<std::unique_ptr<struct BorrowRec>>& list, int branchId,
                     const struct BorrowQueryFilterRec& filter);
    int ListBorrowsBySql(std::vector<std::unique_ptr<struct BorrowRec>>& list, const std::string& sql);
    // Closes the copy's open loans in its branch ("强制归还入库"); the copy row is the caller's.
    int ForceReturn(const struct LibBookRec& copy);

    // Sales: the serial is per branch. The sale row and the copy sold, in the caller's
    // transaction when one is open; only a copy on the shelf or held by the buyer is sold.
    int SellBook(struct SaleRec& rec);
    // The same for several sales at once: all are sold or none; the serials go into the records.
    // With numbersReserved the sales take the numbers they hold (ReserveSaleNumbers).
    int SellBooks(std::vector<struct SaleRec>& sales, bool numbersReserved = false);
    // The sale rows alone, for copies already taken (BorrowBooksTakingSold), numbered as SellBooks.
    int AddSaleRows(std::vector<struct SaleRec>& sales, bool numbersReserved = false);
    // Reserves the sales' numbers as ReserveReadingNumbers does, into bs_uId; together lets the
    // program's desks that sell at the same time share one reservation (ReserveSerialsTogether).
    int ReserveSaleNumbers(std::vector<struct SaleRec>& sales, bool together = false);
    // The copy back, the sale rewritten and the refund into the cash flow, in one transaction;
    // a sale no longer in status 0 is refused (1, "图书状态错误"), so it is refunded once, and a
    // refund above the stored sale price (1, "退回金额不能大于售出价格").
    int RefundBookSale(const struct SaleRec& rec);
    int UpdateBookSale(const struct SaleRec& rec);
    // For the import of the older database.
    int ReplaceBookSale(const struct SaleRec& rec);
    // Empty texts filter nothing; a from date needs a to date. 0, or 1 when the query fails (error text kept).
    int ListSales(std::vector<std::unique_ptr<struct SaleRec>>& list, int companyId, int branchId, int openOnly,
                  const QString& memberName, const QString& bookText, const QString& from, const QString& to);
    // Loans of members (id above 0) in the period (bounds exclusive, each may be empty).
    int ListMemberBorrowRanking(std::vector<std::unique_ptr<struct BorrowRec>>& list, int branchId,
                                const QString& from, const QString& to);
    int ListBookBorrowRanking(std::vector<std::unique_ptr<struct BorrowRec>>& list, int branchId,
                              const QString& from, const QString& to);
    // The branch's cards (status not 9) whose members borrowed nothing there in the period.
    int ListCardsWithoutBorrows(std::vector<std::unique_ptr<struct MemberCardRec>>& list, int branchId,
                                const QString& from, const QString& to);
    // ---- end circulation ----

    // ---- money and payment posting, consultations and trial lessons (remote_money.cpp) ----
    // (The record types are declared by their mentions here: struct names in the global namespace.)
    // Cash flow. Null when the query fails or finds no row.
    std::unique_ptr<struct CashFlowRec> GetCashFlowEntry(int entryId);
    // The branch's rows dated strictly between from and to (an empty to: no upper bound); a search
    // text also matches number or name, literally.
    int QueryCashFlow(std::vector<std::unique_ptr<struct CashFlowRec>>& list, int branchId, const QString& from,
                      const QString& to, const QString& search);
    // One insert of the whole row. The server's id goes into rec; an empty date becomes the server's now().
    int AddCashFlowEntry(struct CashFlowRec& rec);
    // Neither the company nor the date.
    int UpdateCashFlowEntry(const struct CashFlowRec& rec);
    // For the import of the older database.
    int ReplaceCashFlowEntry(const struct CashFlowRec& rec);
    // Deposits: ids are a serial per branch. The id goes into rec; the taking day is the server's.
    int AddDeposit(struct DepositRec& rec);
    // For the import of the older database; 1 when the server gives no id.
    int ReplaceDeposit(struct DepositRec& rec);
    // Pays back a row that is still held, which then names the card of rec.yj_strMemCid; a row
    // already paid back is refused (1) and left alone.
    int RefundDeposit(const struct DepositRec& rec);
    // Adds to the deposit row GetCardDeposit finds for the card, when it is still held; found
    // tells whether it was.
    int IncreaseMemberDeposit(int companyId, int branchId, int memberId, const QString& cardNo, int amount, bool& found);
    // The member's first deposit in the branch; null when none or the query failed.
    std::unique_ptr<struct DepositRec> GetMemberDeposit(int branchId, int memberId);
    // The deposit row of the member's card with that number: its oldest held row, else its
    // oldest row. A card without a row of its own takes a row kept under the member's number
    // (as older issues wrote them) when no other card of the member in the branch bears that
    // number. Null when the card has none (error text empty) or the query failed.
    std::unique_ptr<struct DepositRec> GetCardDeposit(int companyId, int branchId, int memberId, const QString& cardNo);
    // The card's deposit rows follow its new number.
    int RenumberCardDeposits(int branchId, int memberId, const QString& oldNo, const QString& newNo);
    int ListDeposits(std::vector<std::unique_ptr<struct DepositRec>>& list, int branchId);
    // Vouchers: ids are a serial per company, codes unique. In a transaction of its own (the
    // caller's, when one is open); a code already in use fails. The id goes into rec.
    int AddCoupon(struct CouponRec& rec);
    int UpdateCoupon(const struct CouponRec& rec);
    // Id 0 is added; otherwise the row of that id is replaced.
    int ReplaceCoupon(struct CouponRec& rec);
    int ListCouponsBySql(std::vector<std::unique_ptr<struct CouponRec>>& list, const std::string& sql);
    // The company's vouchers that may pay on day ("%Y-%m-%d"): unspent, with a code, and day
    // within their validity "first~last" (a voucher without a validity is not limited).
    int ListUsableCoupons(std::vector<std::unique_ptr<struct CouponRec>>& list, int companyId, const QString& day);
    // Marks the company's voucher as spent by the member on day, while it is usable on that day
    // as above; 1 when there is no such voucher.
    int SpendCoupon(int companyId, int couponId, int memberId, const QString& memberName, const QString& day);
    // Raises the member's balance by amount (paid plus any bonus) on the server and writes the
    // cash-flow row, in one transaction; member.mem_dYuE follows, and is put back on a rollback.
    int RechargeMember(struct MemberRec& member, struct CashFlowRec& rec, double amount);
    int AddArrears(const struct ArrearsRec& rec);
    // Rolls the open transaction back and keeps the error text of the statement that failed.
    int RollbackKeepingError();

    // Consultations and trial lessons (remote_consult.cpp). The id goes into rec.
    int AddConsultation(struct ConsultationRec& rec);
    int UpdateConsultation(const struct ConsultationRec& rec);
    // Status 1 and today's contact day; rec.uStatu follows on success.
    int SetConsultationInTrial(struct ConsultationRec& rec);
    // Status 3 on the member's consultation of the branch with the largest id.
    int SetLatestConsultationEnrolled(int branchId, int memberId);
    // Id 0 is refused: emptying a branch is DeleteAllConsultationsOfBranch.
    int DeleteConsultation(int branchId, int seekId);
    int DeleteAllConsultationsOfBranch(int branchId);
    int ListConsultationsBySql(std::vector<std::unique_ptr<struct ConsultationRec>>& list, const std::string& sql);
    // Trial ids are a serial per branch. The id goes into rec, and an empty number becomes "ST%06d" of it.
    int AddTrialLesson(struct TrialLessonRec& rec);
    int UpdateTrialLesson(const struct TrialLessonRec& rec);
    // Id 0 is refused: emptying a branch is DeleteAllTrialLessonsOfBranch.
    int DeleteTrialLesson(int branchId, int trialId);
    int DeleteAllTrialLessonsOfBranch(int branchId);
    int LoadTrialLessons(std::map<int, std::unique_ptr<struct TrialLessonRec>>& trials, int branchId);
    // A later row with an id already in the map takes its place.
    int LoadTrialLessonsBySql(std::map<int, std::unique_ptr<struct TrialLessonRec>>& trials, const std::string& sql);
    // ---- end money ----

    // ---- school set-up, enrolment and attendance (remote_school.cpp) ----
    // (The record types are declared by their mentions here: struct names in the global namespace.)
    // Subjects, time bands and classrooms (and class slots, attendances) take a serial per company
    // or branch inside the insert; a racing insert of the same owner fails on the key. Courses and
    // classes take the server's id. Adds write the owner row and the rest in one transaction and
    // put the id into rec only when both are written. Deletes refuse id 0: emptying a company or
    // a branch is its own DeleteAll... method. Counts give -1 when the query fails; id 0 counts
    // the whole company or branch.
    int AddSubject(struct SubjectRec& rec);
    int UpdateSubject(const struct SubjectRec& rec);
    int DeleteSubject(int companyId, int subjectId);
    int DeleteAllSubjectsOfCompany(int companyId);
    // An entry with the same id is replaced; the others stay.
    int ListSubjects(std::map<int, std::unique_ptr<struct SubjectRec>>& subjects, int companyId);
    int ListSubjectsBySql(std::map<int, std::unique_ptr<struct SubjectRec>>& subjects, const std::string& sql);
    int AddTimeBand(struct TimeBandRec& rec);
    int UpdateTimeBand(const struct TimeBandRec& rec);
    int DeleteTimeBand(int companyId, int bandId);
    int DeleteAllTimeBandsOfCompany(int companyId);
    int ListTimeBands(std::map<int, std::unique_ptr<struct TimeBandRec>>& bands, int companyId);
    int ListTimeBandsBySql(std::map<int, std::unique_ptr<struct TimeBandRec>>& bands, const std::string& sql);
    int CountCoursesOfSubject(int companyId, int subjectId);
    int AddCourse(struct CourseRec& rec);
    int UpdateCourse(const struct CourseRec& rec);
    int DeleteCourse(int companyId, int courseId);
    int DeleteAllCoursesOfCompany(int companyId);
    int ListCourses(std::map<int, std::unique_ptr<struct CourseRec>>& courses, int companyId);
    int ListCoursesBySql(std::map<int, std::unique_ptr<struct CourseRec>>& courses, const std::string& sql);
    // Name, fees, lessons and hours per lesson (two decimals) into every class of the course.
    int CopyCourseToClasses(const struct CourseRec& rec);
    int AddClassroom(struct ClassroomRec& rec);
    int UpdateClassroom(const struct ClassroomRec& rec);
    int DeleteClassroom(int branchId, int roomId);
    int DeleteAllClassroomsOfBranch(int branchId);
    int ListClassrooms(std::map<int, std::unique_ptr<struct ClassroomRec>>& rooms, int branchId);
    int ListClassroomsBySql(std::map<int, std::unique_ptr<struct ClassroomRec>>& rooms, const std::string& sql);
    int CountClassesOfCourse(int companyId, int courseId);
    int AddClass(struct ClassRec& rec);
    int UpdateClass(const struct ClassRec& rec);
    int DeleteClass(int branchId, int classId);
    int DeleteAllClassesOfBranch(int branchId);
    // The branch's classes of status 0.
    int ListOpenClasses(std::map<int, std::unique_ptr<struct ClassRec>>& classes, int branchId);
    int ListClassesBySql(std::map<int, std::unique_ptr<struct ClassRec>>& classes, const std::string& sql);
    // The new serial is not read back into rec.
    int AddClassTimeBand(const struct ClassTimeBandRec& rec);
    int UpdateClassTimeBand(const struct ClassTimeBandRec& rec);
    // Every slot of the class.
    int DeleteClassTimeBands(int branchId, int classId);
    int ListClassTimeBands(std::vector<std::unique_ptr<struct ClassTimeBandRec>>& list, int branchId, int classId);
    int ListClassTimeBandsBySql(std::vector<std::unique_ptr<struct ClassTimeBandRec>>& list, const std::string& sql);

    // Class memberships. Null when the query fails or finds no row.
    std::unique_ptr<struct ClassMemberRec> GetClassMember(int classId, int memberId);
    // Memberships of status below 3.
    int LoadClassMembers(std::map<int, std::unique_ptr<struct ClassMemberRec>>& members, int branchId, int classId);
    int LoadClassMembersOfMember(std::map<int, std::unique_ptr<struct ClassMemberRec>>& members, int companyId,
                                 int memberId);
    // One row per student and class of the result: a row with lessons consumed (or the older one)
    // wins over one without; entries already in the map are left alone.
    int LoadClassMembersBySql(std::map<int, std::unique_ptr<struct ClassMemberRec>>& members, const std::string& sql);
    int ListClassMembersBySql(std::vector<std::unique_ptr<struct ClassMemberRec>>& list, const std::string& sql);
    // Normal memberships with fewer lessons left (uLeftCnt) than the threshold (0, below 0 or above 100: 5),
    // with the class teacher, by class.
    int ListLowHoursClassMembers(std::vector<std::unique_ptr<struct ClassMemberRec>>& list, int branchId,
                                 int threshold);
    // A type-5 record with no lessons left is written as finished (4), also in rec.
    int UpdateClassMember(struct ClassMemberRec& rec);
    // Adds the enrolment to the student's membership of the class (or makes one) and writes its
    // history row; in one transaction (the caller's, when one is open). rec gets uId, uHisId and
    // a type 0 that became a renewal.
    int EnrolInClass(struct ClassMemberRec& rec);
    // Memberships plus trial lessons of the class (class id 0: of the branch); -1 on failure.
    int CountClassMembersAndTrials(int branchId, int classId);
    // Enrolment history. The new row's id goes into rec.uHisId; a type-5 row is stored negated;
    // the row is dated rec.addDate when given, else now.
    int AddEnrolmentHistory(struct ClassMemberRec& rec);
    std::unique_ptr<struct ClassMemberRec> GetEnrolment(int historyId);
    // The history row as the server holds it, locked until the transaction ends; 1 with
    // "该报班记录已被删除" when it is gone.
    int LockEnrolment(int historyId, struct ClassMemberRec& out);
    // Reverses one history row (payment, lessons, linked row) in one transaction (the caller's,
    // when one is open), as the server holds the row: one already undone is refused. A row that
    // took a card deposit or card months is refused: the row does not say which deposit and card
    // they were. The reversing cash-flow row names oper.
    int UndoEnrolment(const struct ClassMemberRec& history, const struct TeacherRec& oper);
    // Attendance: the id is a serial per branch, into rec.
    int AddAttendance(struct AttendanceRec& rec);
    // count check-ins like rec in one statement, with the next serials of the branch.
    int AddAttendances(const struct AttendanceRec& rec, int count);
    int UpdateAttendance(const struct AttendanceRec& rec);
    int ListAttendancesBySql(std::vector<std::unique_ptr<struct AttendanceRec>>& list, const std::string& sql);
    // 0 with the count, 1 when the query fails.
    int CountMemberAttendances(int memberId, int classId, int branchId, int& count);
    int AddOperationHistory(const struct OpHistoryRec& rec);
    // ---- end school ----

    // ---- home statistics and items (remote_home.cpp) ----
    // Two numbers of one statement's first row (the second 0 when it has one column).
    int CountPair(const std::string& sql, int& first, int& second);
    int CountOne(const std::string& sql, int& count);
    int CountOwnedBooks(int branchId, int& copies, int& titles);
    int CountTodayBorrows(int branchId, int& members, int& loans);
    int CountTodayReturns(int branchId, int& members, int& loans);
    int CountValidCards(int branchId, int& valid, int& issuedToday);
    int CountExpiredCards(int branchId, int days, int& expired, int& expiring);
    int CountTodayConsultations(int branchId, int& consultations, int& trials);
    int CountTodayEnrolments(int branchId, int& enrolments, int& tuition);
    int CountTodayRecharges(int branchId, int& recharges, int& cash);
    int CountBirthdays(int branchId, int days, int& today, int& coming);
    int AddAssetClass(struct AssetClassRec& rec);
    // Refused while items use the class, and for id 0.
    int DeleteAssetClass(const struct AssetClassRec& rec);
    int RenameAssetClass(const struct AssetClassRec& rec);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditAssetClass(const struct AssetClassRec& read, const struct AssetClassRec& edited);
    int ListAssetClasses(std::vector<std::unique_ptr<struct AssetClassRec>>& list, int companyId);
    int AddAsset(struct AssetRec& rec);
    int UpdateAsset(const struct AssetRec& rec);
    // For an item written into a class inside the caller's transaction: 0 while the class is
    // there, share-locked until the caller commits; 1 with "类别已被其他操作修改，请刷新后重试".
    int LockAssetClassForItem(int companyId, int classId);
    // The page's edit of the record it read (remote_edits.cpp): only the changed columns, on
    // condition that each still holds what was read; 1 with "...已被其他操作修改，请刷新后重试"
    // when another desk changed or deleted the row meanwhile.
    int EditAsset(const struct AssetRec& read, const struct AssetRec& edited);
    int DeleteAsset(const struct AssetRec& rec);
    int ListAssets(std::vector<std::unique_ptr<struct AssetRec>>& list, int companyId);
    // One row per class: the class name in column "物品", then one count per branch name.
    std::unique_ptr<lumMySqlResult> QueryAssetCountsByBranch(int companyId);
    // The summary above as texts; 0, or 1 when a query failed.
    int ReadAssetSummary(int companyId, struct AssetSummary& out);
    // Deletes every item class of the company; refused ("物品类别已启用，不允许清空") while it
    // has items.
    int ClearAssetClasses(int companyId);
    // ---- end home ----

    // ---- membership cards (remote_cards.cpp) ----
    // (The record types are declared by their mentions here: struct names in the global namespace.)
    // Moves rec.strNewExpDate into the expiry and writes the renewal; a failure puts the old expiry back.
    // A card cancelled (or gone) meanwhile is refused (1) and nothing is written.
    virtual int RenewCard(struct MemberCardRec& rec);
    // Cancels the card (status 9, the editor from rec) and writes nothing else of rec: what another
    // desk changed meanwhile stays.
    int CloseCard(const struct MemberCardRec& rec);
    // The card as the server holds it, locked until the transaction ends; 1 with the text that
    // another desk changed it when it is gone.
    int LockCard(int branchId, int cardId, struct MemberCardRec& out);
    // Card ids are a serial per branch. The id, the server's expiry (rec.uValidMonths after today),
    // the add time and an empty number ("HY%05d" of the id) go into rec, only once it is written.
    // A validity the server's calendar cannot hold is refused (1) and nothing is written.
    int AddCard(struct MemberCardRec& rec);
    // Neither the issue data, nor the credited staff, nor the renewal day.
    int UpdateCard(const struct MemberCardRec& rec);
    // A page's edit of a card: only the columns edited changed against read (the card as the page
    // read it), and only while the server still holds read's values of them; 1 with the text that
    // another desk changed the card when it no longer does.
    int UpdateCardChanges(const struct MemberCardRec& read, const struct MemberCardRec& edited);
    // The branch's cards other than exceptId carrying that number, whatever their status; 0 / 1.
    int CountCardsWithNumber(int branchId, const QString& cardNo, int exceptId, int& count);
    // For the import of the older database.
    int ReplaceCard(const struct MemberCardRec& rec);
    // Card id 0 is refused: emptying a branch is DeleteAllCardsOfBranch.
    int DeleteCard(int branchId, int cardId);
    int DeleteAllCardsOfBranch(int branchId);
    // The branch's cards of status below 9, joined with their type and member.
    int LoadActiveCards(std::map<int, std::unique_ptr<struct MemberCardRec>>& cards, int branchId);
    // A later row with an id already in the map takes its place.
    int LoadCardsBySql(std::map<int, std::unique_ptr<struct MemberCardRec>>& cards, const std::string& sql);
    int ListCardsBySql(std::vector<std::unique_ptr<struct MemberCardRec>>& cards, const std::string& sql);
    // The first column of the first row; empty when the query fails or gives no row.
    QString QueryFirstText(const std::string& sql);
    // ---- end cards ----
    bool IsOpen() const { return conn != nullptr; }
    // "host:port/database": which database the store speaks to.
    std::string ServerKey() const;
    bool InTransaction() const { return inTransaction; }
    // The connection was found lost; the next statement outside a transaction opens a new one.
    bool ConnectionLost() const { return lost; }

    // ---- an act's outcome (dbremote.cpp) ----
    // Each act's transaction writes a token of its own (acttoken) that commits with its rows, so
    // that a desk whose connection was lost at the commit can learn whether the act stands.
    // The company the tokens are written for; OpenRemoteStore sets the logged-in one.
    void SetActCompany(int companyId) { actCompany = companyId; }
    // A new token, 32 hex digits.
    static std::string NewActToken();
    // Writes the token into the open transaction.
    int WriteActToken(const std::string& token);
    // Commits the open transaction, which holds the token. When the connection is lost at the
    // commit, a new one (Open) looks for the token: 0 when the act stands; the loss's code when
    // it does not (the undo actions have run, and the act may run again); kActOutcomeUnknown
    // when no connection could tell (the undo actions have run too).
    int CommitAct(const std::string& token);
    // Deletes the company's tokens older than a day, a bounded number per call.
    int PruneActTokens();

    // Where the statement hook sees a text statement: before it goes out, and once it has gone
    // but before its answer is read.
    enum class StatementPoint { Before, Sent };
    using StatementHook = std::function<void(const std::string& sql, StatementPoint point)>;
    // For the tests that cut a connection at a given statement (a commit, say).
    void SetStatementHook(StatementHook hook) { statementHook = std::move(hook); }
    // The client library's handle, for the few readers that fetch rows themselves.
    MYSQL* Handle() const { return conn; }
    // Runs a conditional update that must change exactly one row; 1 with noneText when it
    // changed none.
    int ExecuteOneRow(const std::string& sql, const QString& noneText);

private:
    // The member row's update (none: no column changed), then the copies of a changed name.
    // With a refusal, the update must change the one row, else it fails with that text.
    int UpdateMemberBy(const struct MemberRec& r, const struct BoundStatement& update, const QString& refusal);
    // EnrolInClass on the student's locked membership r: lessons added relatively, the status
    // rules in the statement, then the history row of written.
    int AddToClassMembership(const struct ClassMemberRec& r, struct ClassMemberRec& written);
    int RunOnConnection(const std::string& sql);
    // A connection found lost is opened afresh before the next statement outside a transaction.
    int ReopenIfLost();
    int Fail();
    void NoteLost(int code);
    // After a lost commit: 1 when the token stands, 0 when not, -1 when no connection could tell.
    int FindActToken(const std::string& token);
    void RunUndo();
    void BeforeStatement(const std::string& sql);
    void SetReconnect(bool on);

    MYSQL* conn = nullptr;
    QString host;
    QString user;
    QString password;
    QString database;
    int port = 3333;
    int option = 30;
    bool inTransaction = false;
    bool lost = false;
    unsigned long transactionThread = 0;
    std::vector<std::function<void()>> undoActions;
    int actCompany = 0;
    StatementHook statementHook;
};

// The code of an act whose commit was sent but whose outcome no connection could learn (outside
// the server's and the client library's codes).
constexpr int kActOutcomeUnknown = 2999;

// AppendRows with a reader, as a test: false when the query failed.
template <class Rec, class Read>
bool ReadRows(CDBRemote& store, std::vector<std::unique_ptr<Rec>>& list, const std::string& sql, Read read)
{
    return store.AppendRows(sql, list, read) == 0;
}

// A connected store for one action, or null when the server cannot be reached.
std::unique_ptr<CDBRemote> OpenRemoteStore();

// What a desk reads when its page is stale: another desk changed `what` (书卡, 图书, ...) after
// the page read it, and nothing was written.
QString ChangedElsewhereText(const QString& what);

// The statement as it may be shown in diagnostics: when it names a password column,
// its quoted values are masked.
std::string RedactStatement(const std::string& sql);
