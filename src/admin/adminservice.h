#pragma once
// The admin pages' acts and reads: one method each. The service runs the acts through the
// runner and shows their failures in the page's words, and opens the connection a read needs
// for that read alone; workers call the reads too (a service made on their own thread). Pages
// open no store of their own.

#include "data/records/records_home.h"
#include "data/records/records_org.h"
#include "data/records/records_staff.h"
#include "shell/businessact.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
struct LoginLogRec;

class CAdminService {
public:
    explicit CAdminService(QWidget* parent = nullptr, CActRunner::StoreOpener opener = {});

    // ---- the logged-in user's password ----
    // Changes it from oldPwd to newPwd (typed twice); the messages are the form's. True when the
    // form may close (done, or nothing more to try), false to keep it open with *focus set to 1
    // (old) or 3 (confirmation).
    bool ChangeOwnPassword(const QString& oldPwd, const QString& newPwd, const QString& confirm, int* focus);

    // ---- the company's branches; a failed write is shown under caption ----
    // rec takes its id (or the id of the branch of the same name and phone it updated).
    bool AddBranch(BranchRec& rec, const QString& caption);
    // The branch as read takes edited, only while the server still holds what was read.
    bool EditBranch(const BranchRec& read, const BranchRec& edited, const QString& caption);
    // Only the branch as the page showed it: one another desk changed meanwhile stays.
    bool DeleteBranch(const BranchRec& shown, const QString& caption);
    // The system parameters page's texts of the current branch; on success the session holds
    // them. Failures come under caption with the error icon, an unexplained one as
    // "网络异常，修改失败".
    bool SaveBranchTexts(const BranchRec& read, const BranchRec& edited, const QString& caption);

    // ---- asset classes and assets of the company; a failed act is shown under its caption ----
    bool AddAssetClass(AssetClassRec& rec);
    // The class as read takes edited, only while the server still holds what was read.
    bool EditAssetClass(const AssetClassRec& read, const AssetClassRec& edited);
    bool DeleteAssetClass(const AssetClassRec& rec);
    bool ClearAssetClasses(int companyId);
    // quantity copies of the form's asset, all or none; added takes them as stored.
    bool AddAssets(const struct AssetForm& form, int companyId, std::vector<std::unique_ptr<AssetRec>>& added);
    bool EditAsset(const AssetRec& read, const AssetRec& edited);
    bool DeleteAsset(const AssetRec& rec);

    // ---- roles and user accounts of the company (the session's lists follow) ----
    // The role the editor filled in, stored and cached; null after the failure was shown.
    RoleRec* AddRole(RoleRec& role);
    // The same from the account editor's quick add: a role the server did not take stays cached,
    // marked as not yet on the server; null without a server (shown).
    RoleRec* QuickAddRole(RoleRec& role);
    // The cached role takes edited: written whole while the server does not have it yet, else
    // only over what was read. A changed-elsewhere refusal is shown (false); a role that could
    // not be written stays cached with its new values, marked as not yet on the server (true).
    bool ChangeRole(const RoleRec* role, RoleRec edited);
    // The role out of the company, when no account holds it and confirm agrees (asked after the
    // look at its accounts); the server looks again under the role's lock. True when it went.
    bool DeleteRole(const RoleRec& role, int companyId, const std::function<bool()>& confirm);
    // The account editor's save, after its checks: the cached user takes edited (written whole
    // while the server does not have it yet); false only without a server (shown).
    bool SaveUserChange(const UserRec& user, UserRec edited);
    // A new account: false (shown) without a server or when the name is taken; otherwise true,
    // with rec.uId 0 and uAsync 1 when the server refused it (shown).
    bool AddUser(UserRec& rec);
    // The company's rights and roles as the roles window needs them (each only when asked);
    // false without a server.
    struct RoleLists {
        std::vector<std::unique_ptr<RightRec>> rights;
        std::vector<std::unique_ptr<RoleRec>> roles;
        bool loadedRights = false;
        bool loadedRoles = false;
    };
    bool LoadRoleLists(int companyId, bool needRights, bool needRoles, RoleLists& out);

    // A connection of its own for the stand-alone import's worker, which runs its own
    // transactions on it; null without a server.
    std::shared_ptr<CDBRemote> OpenImportStore() const;

    // ---- reads: 0, or non-zero with error (the store's text, or the no-server text) ----
    int ListAssetClasses(int companyId, std::vector<std::unique_ptr<AssetClassRec>>& list, QString& error);
    // The assets, the classes too when asked (classesLoaded tells), then the summary.
    struct AssetLists {
        std::vector<std::unique_ptr<AssetRec>> assets;
        std::vector<std::unique_ptr<AssetClassRec>> classes;
        bool classesLoaded = false;
        bool summaryLoaded = false;
        AssetSummary summary;
    };
    int LoadAssets(int companyId, bool needClasses, AssetLists& out, QString& error);
    // The home page's tiles 1..tileCount of the branch in order, each handed to `each` with its
    // two counts (the connection closed before the last); stops when `each` returns false.
    // 0, -1 without a connection, or the code of the count that failed.
    int LoadHomeCounts(int branchId, int memDays, int birthDays, int tileCount,
                       const std::function<bool(int tile, int first, int second)>& each);
    int ListLoginLog(const QDate& from, const QDate& to, int companyId, std::vector<LoginLogRec>& logins,
                     QString& error);

private:
    std::unique_ptr<CDBRemote> Open() const;
    ActResult Run(CBusinessAct& act);
    // A small write as an act; without a server "连接服务器失败（可能是网速太慢）" under
    // noServerCaption, a failed write the store's text under failureCaption.
    bool Write(ActKind kind, const QString& noServerCaption, const QString& failureCaption, CStoreWriteAct::WriteStep write,
               std::function<void(ActRecords&)> records);

    QWidget* m_parent;
    CActRunner::StoreOpener m_opener;
};
