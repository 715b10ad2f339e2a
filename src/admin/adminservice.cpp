/*
 * Carries out the admin pages' writes and reads against the remote store and reports failed writes
 * in message boxes. A write is wrapped in an act that names the companies it touches and is run by
 * CActRunner; the result tells a refusal, a missing connection and a failed write apart, and the
 * calling method turns that into a message and a return value. Reads use a connection that is
 * closed by the time the call ends. Several role and user writes also update the session's cache,
 * where uAsync is 0 for a record the server has and 1 for one it has not taken.
 */
#include "admin/adminservice.h"

#include "admin/modifypwd.h"
#include "admin/objsmanage.h"
#include "data/passwordhash.h"
#include "data/remote_txn.h"
#include "data/store/homestore.h"
#include "data/store/orgstore.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <mysqld_error.h>

namespace {

// The logged-in user's password from the old one to the new one: the hash read before, the
// old password checked against it, and the new hash written only while the account still holds
// the one read.
class COwnPasswordAct : public CBusinessAct {
public:
    COwnPasswordAct(QString oldPwd, QString newPwd, QString confirm)
        : CBusinessAct(ActKind::OwnPassword), m_old(std::move(oldPwd)), m_new(std::move(newPwd)),
          m_confirm(std::move(confirm))
    {
    }

    // The operator's own account.
    void Records(ActRecords& records) const override { records.Company(Operator().uCompId); }
    // Looks only at the two new entries, as the old password can't be judged before the hash is
    // read. "a1" against "a2" stops here; two empty entries match each other, so they need the
    // isEmpty test.
    ActMessage Check(const CSession&) override
    {
        if (m_new.isEmpty() || m_new != m_confirm)
            return {QStringLiteral("新密码两次输入的不一致,或者密码为空，请重新输入！"), kTipCaption, MB_OK};
        return {};
    }
    bool ReadsFirst() const override { return true; }
    // Fills m_hash, which Write depends on. A failed read returns 1 with the store's text and
    // leaves m_hash empty.
    int Read(CDBRemote& store, QString& failure) override
    {
        QString text;
        if (CStaffStore(store).ReadTeacherPasswordHash(Operator().uCompId, Operator().uTeacherId, text) != 0) {
            failure = store.GetLastErrorText();
            return 1;
        }
        m_hash = text.toStdString();
        return 0;
    }
    // Decides first and writes second. m_step keeps the verdict, because WriteFailure and WrongOld
    // need to know afterwards why 1 was returned; a wrong old password and an unchanged one both
    // return it before a transaction is started.
    int Write(CDBRemote& store, QString& failure) override
    {
        m_step = CheckPasswordChange(m_old, m_new, m_confirm, m_hash);
        // No failure text is set here: WriteFailure picks its wording for this case from m_step
        // and ignores the reason.
        if (m_step == PwdChangeStep::WrongOld)
            return 1;
        if (m_step == PwdChangeStep::Unchanged) {
            // The store refuses it without a reason of its own.
            failure = QStringLiteral("新密码与原密码相同");
            return 1;
        }
        TeacherRec rec;
        // CopyFrom comes first, so that the ids and the new password set below hold whatever it
        // copied.
        rec.CopyFrom(Operator());
        rec.uTeacherId = Operator().uTeacherId;
        rec.uCompId = Operator().uCompId;
        rec.strPwd = m_new;
        if (const int rc = RunTransaction(store, [&] { return CStaffStore(store).SetTeacherPassword(rec, m_hash); }); rc != 0) {
            // A failure without a store text gets a fixed reason, or the message built in
            // WriteFailure would end at its colon.
            failure = store.GetLastErrorText();
            if (failure.isEmpty())
                failure = QStringLiteral("账号不存在");
            return rc;
        }
        return 0;
    }
    // The logged-in state keeps no hash; the typed password stays in memory only (lock screen).
    void Apply(CDBRemote&, CSession& session) override { session.SetTypedPassword(m_new); }
    ActMessage ConnectFailure() const override { return {kNoServerText, kTipCaption, MB_OK}; }
    ActMessage WriteFailure(const QString& reason) const override
    {
        if (m_step == PwdChangeStep::WrongOld)
            return {QStringLiteral("修改密码必须先输入原始密码!\r\n原始密码输入错误，请重新输入！"), kTipCaption, MB_OK};
        return {QStringLiteral("修改失败，原因：") + reason, kTipCaption, MB_OK};
    }

    bool WrongOld() const { return m_step == PwdChangeStep::WrongOld; }

private:
    QString m_old;
    QString m_new;
    QString m_confirm;
    std::string m_hash;
    // Starts as Write so that WrongOld() is false when the act ends before its own Write, for
    // instance without a connection. ChangeOwnPassword then does not send the user back to the old
    // password.
    PwdChangeStep m_step = PwdChangeStep::Write;
};

// The records of an act on the company's own rows (its branches, roles, items ...).
std::function<void(ActRecords&)> CompanyOf(int companyId)
{
    // The id is captured by value, so the function does not depend on the record it was taken
    // from.
    return [companyId](ActRecords& records) { records.Company(companyId); };
}

// A branch as read and as written: both of the company.
std::function<void(ActRecords&)> BranchesOf(const BranchRec& read, const BranchRec& edited)
{
    // Holds references, unlike CompanyOf, so both records must live until the act has run. The
    // callers pass their own parameters and run the act before they return.
    return [&read, &edited](ActRecords& records) {
        records.Company(read.lb_uCompId);
        records.Company(edited.lb_uCompId);
    };
}

} // namespace

CAdminService::CAdminService(QWidget* parent, CActRunner::StoreOpener opener)
    : m_parent(parent), m_opener(std::move(opener))
{
}

std::unique_ptr<CDBRemote> CAdminService::Open() const
{
    // An opener given to the constructor serves the reads here and, through the runners, the acts
    // as well.
    return m_opener ? m_opener() : OpenRemoteStore();
}

std::shared_ptr<CDBRemote> CAdminService::OpenImportStore() const
{
    // The unique pointer becomes a shared one, so the connection lives until its last holder lets
    // go; a null stays null.
    return Open();
}

ActResult CAdminService::Run(CBusinessAct& act)
{
    // An act run this way gets a runner of its own. DeleteRole and AddUser keep a runner instead,
    // since their look at the store and their write share one connection.
    return CActRunner(m_parent, m_opener).Run(act);
}

bool CAdminService::Write(ActKind kind, const QString& noServerCaption, const QString& failureCaption,
                          CStoreWriteAct::WriteStep write, std::function<void(ActRecords&)> records)
{
    // The empty third argument means that the session is not updated after the write. The write
    // step may capture the caller's locals by reference, because the act is finished before this
    // method returns.
    CStoreWriteAct act(kind, std::move(write), {}, kNoServerText);
    act.Touches(std::move(records));
    const ActResult result = Run(act);
    // A refusal is tested first and shown in its own words, under neither caption. Then a missing
    // connection is told from a failed write; AddAssets relies on that split, as it passes an
    // empty failureCaption.
    if (result.refused)
        ShowActResult(result);
    else if (result.step == ActStep::Connect)
        ShowMessageBox(kNoServerText, noServerCaption, MB_OK);
    else if (!result.Ok())
        ShowMessageBox(result.message.text, failureCaption, MB_OK);
    return result.Ok();
}

// Turns the act's outcome into what the form does next. A failed check gives false with focus 3
// and a wrong old password false with focus 1; success and the remaining failures, such as a new
// password equal to the old one, give true. focus may be null.
bool CAdminService::ChangeOwnPassword(const QString& oldPwd, const QString& newPwd, const QString& confirm, int* focus)
{
    COwnPasswordAct act(oldPwd, newPwd, confirm);
    const ActResult result = Run(act);
    ShowActResult(result);
    if (result.step == ActStep::Check) {
        if (focus)
            *focus = 3;
        return false;
    }
    if (result.Ok()) {
        ShowMessageBox(QStringLiteral("修改成功"), kTipCaption, MB_OK);
        return true;
    }
    // The act is asked here because the result's code can't tell: Write returns 1 for an unchanged
    // password too.
    if (act.WrongOld()) {
        if (focus)
            *focus = 1;
        return false;
    }
    // Closing without a word would look like a change: every other failure was shown.
    return true;
}

bool CAdminService::AddBranch(BranchRec& rec, const QString& caption)
{
    return Write(ActKind::BranchAdd, caption, caption, [&](CDBRemote& store) { return COrgStore(store).AddBranch(rec); },
                 CompanyOf(rec.lb_uCompId));
}

bool CAdminService::EditBranch(const BranchRec& read, const BranchRec& edited, const QString& caption)
{
    return Write(ActKind::BranchEdit, caption, caption, [&](CDBRemote& store) { return COrgStore(store).EditBranch(read, edited); },
                 BranchesOf(read, edited));
}

bool CAdminService::DeleteBranch(const BranchRec& shown, const QString& caption)
{
    return Write(ActKind::BranchDelete, caption, caption, [&](CDBRemote& store) { return COrgStore(store).DeleteBranch(shown); },
                 CompanyOf(shown.lb_uCompId));
}

// Runs the act itself instead of going through Write, because the session has to take the edited
// branch after a successful write, and failures need the error icon and a fallback text.
bool CAdminService::SaveBranchTexts(const BranchRec& read, const BranchRec& edited, const QString& caption)
{
    CStoreWriteAct act(ActKind::CompanyTexts, [&](CDBRemote& store) { return COrgStore(store).EditBranch(read, edited); },
                       [&](CSession& session) { session.PutBranch(edited); }, kNoServerText);
    act.Touches(BranchesOf(read, edited));
    const ActResult result = Run(act);
    if (result.Ok())
        return true;
    if (result.refused)
        return ShowActResult(result);
    QString text = result.message.text;
    // The fallback replaces only an empty text of a step after connecting; a connection failure
    // keeps the text it came with.
    if (result.step != ActStep::Connect && text.isEmpty())
        text = QStringLiteral("网络异常，修改失败");
    ShowMessageBox(text, caption, MB_OK | MB_ICONERROR);
    return false;
}

bool CAdminService::AddAssetClass(AssetClassRec& rec)
{
    const QString caption = QStringLiteral("添加物品分类出错");
    return Write(ActKind::AssetClassWrite, caption, caption, [&](CDBRemote& store) { return CHomeStore(store).AddAssetClass(rec); },
                 CompanyOf(rec.uCompId));
}

bool CAdminService::EditAssetClass(const AssetClassRec& read, const AssetClassRec& edited)
{
    const QString caption = QStringLiteral("修改分类失败");
    return Write(ActKind::AssetClassWrite, caption, caption, [&](CDBRemote& store) { return CHomeStore(store).EditAssetClass(read, edited); },
                 CompanyOf(read.uCompId));
}

bool CAdminService::DeleteAssetClass(const AssetClassRec& rec)
{
    const QString caption = QStringLiteral("添加物品分类出错");
    return Write(ActKind::AssetClassWrite, caption, caption, [&](CDBRemote& store) { return CHomeStore(store).DeleteAssetClass(rec); },
                 CompanyOf(rec.uCompId));
}

bool CAdminService::ClearAssetClasses(int companyId)
{
    const QString caption = QStringLiteral("清空物品分类出错");
    return Write(ActKind::AssetClassWrite, caption, caption, [&](CDBRemote& store) { return CHomeStore(store).ClearAssetClasses(companyId); },
                 CompanyOf(companyId));
}

bool CAdminService::AddAssets(const AssetForm& form, int companyId, std::vector<std::unique_ptr<AssetRec>>& added)
{
    // quantity items in one transaction: on a failure none is kept.
    const bool done = Write(ActKind::AssetWrite, QStringLiteral("添加失败"), QString(), [&](CDBRemote& store) {
        // The list is emptied inside the transaction body, so a run of the body starts from
        // nothing. With quantity 3 and a failure at the second copy, the body returns that code
        // while added holds one record. A quantity of 0 skips the loop and succeeds with an empty
        // list.
        return RunTransaction(store, [&] {
            added.clear();
            for (int i = 0; i < form.quantity; ++i) {
                auto rec = std::make_unique<AssetRec>();
                CopyFormToAsset(form, *rec);
                rec->uCompId = companyId;
                if (const int step = CHomeStore(store).AddAsset(*rec); step != 0)
                    return step;
                added.push_back(std::move(rec));
            }
            return 0;
        });
    }, CompanyOf(companyId));
    // Records gathered before a failure are not in the store and must not reach the caller as
    // added. This also covers an act that ended before the body ran, when added still holds what
    // the caller passed in.
    if (!done)
        added.clear();
    return done;
}

bool CAdminService::EditAsset(const AssetRec& read, const AssetRec& edited)
{
    const QString caption = QStringLiteral("修改失败");
    return Write(ActKind::AssetWrite, caption, caption, [&](CDBRemote& store) { return CHomeStore(store).EditAsset(read, edited); },
                 CompanyOf(read.uCompId));
}

bool CAdminService::DeleteAsset(const AssetRec& rec)
{
    const QString caption = QStringLiteral("物品删除失败");
    return Write(ActKind::AssetWrite, caption, caption, [&](CDBRemote& store) { return CHomeStore(store).DeleteAsset(rec); },
                 CompanyOf(rec.uCompId));
}

int CAdminService::ListAssetClasses(int companyId, std::vector<std::unique_ptr<AssetClassRec>>& list, QString& error)
{
    auto store = Open();
    if (!store) {
        error = kNoServerText;
        return -1;
    }
    const int rc = CHomeStore(*store).ListAssetClasses(list, companyId);
    // error takes the store's text on success as well, so callers have to judge by the return
    // code.
    error = store->GetLastErrorText();
    return rc;
}

// After connecting, only the asset list decides the return code. Classes and summary report
// through their flags, so the assets still arrive when one of those reads fails. When the assets
// fail, the summary is not read and its flag stays as the caller passed it.
int CAdminService::LoadAssets(int companyId, bool needClasses, AssetLists& out, QString& error)
{
    auto store = Open();
    if (!store) {
        error = kNoServerText;
        return -1;
    }
    if (needClasses)
        out.classesLoaded = CHomeStore(*store).ListAssetClasses(out.classes, companyId) == 0;
    if (const int rc = CHomeStore(*store).ListAssets(out.assets, companyId); rc != 0) {
        error = store->GetLastErrorText();
        return rc;
    }
    out.summaryLoaded = CHomeStore(*store).ReadAssetSummary(companyId, out.summary) == 0;
    return 0;
}

// Counts and hands over one tile at a time, so the tiles before a failed count have already
// reached the caller when its code is returned. A stop asked for by each returns 0 like a full
// run, and so does a tileCount of 0.
int CAdminService::LoadHomeCounts(int branchId, int memDays, int birthDays, int tileCount,
                                  const std::function<bool(int tile, int first, int second)>& each)
{
    auto store = Open();
    if (!store)
        return -1;
    for (int tile = 1; tile <= tileCount; ++tile) {
        int first = 0;
        int second = 0;
        int rc = 0;
        // The number alone picks the count, so renumbering a case changes what a tile shows.
        // Numbers above 8 fall to the birthdays: with tileCount 9 that is tile 9 alone.
        switch (tile) {
        case 1: rc = CHomeStore(*store).CountOwnedBooks(branchId, first, second); break;
        case 2: rc = CHomeStore(*store).CountTodayBorrows(branchId, first, second); break;
        case 3: rc = CHomeStore(*store).CountTodayReturns(branchId, first, second); break;
        case 4: rc = CHomeStore(*store).CountValidCards(branchId, first, second); break;
        case 5: rc = CHomeStore(*store).CountExpiredCards(branchId, memDays, first, second); break;
        case 6: rc = CHomeStore(*store).CountTodayConsultations(branchId, first, second); break;
        case 7: rc = CHomeStore(*store).CountTodayEnrolments(branchId, first, second); break;
        case 8: rc = CHomeStore(*store).CountTodayRecharges(branchId, first, second); break;
        default: rc = CHomeStore(*store).CountBirthdays(branchId, birthDays, first, second); break;
        }
        if (rc != 0)
            return rc;
        // The connection is not held while the last callback works. No count can follow the reset:
        // with tileCount 9 it happens at tile 9, and the loop then ends.
        if (tile == tileCount)
            store.reset();
        if (!each(tile, first, second))
            break;
    }
    return 0;
}

int CAdminService::ListLoginLog(const QDate& from, const QDate& to, int companyId, std::vector<LoginLogRec>& logins,
                                QString& error)
{
    auto store = Open();
    if (!store) {
        error = kNoServerText;
        return -1;
    }
    const int rc = CStaffStore(*store).ListLoginLog(from, to, companyId, logins);
    // On success error is left as it was, unlike in ListAssetClasses.
    if (rc != 0)
        error = store->GetLastErrorText();
    return rc;
}

RoleRec* CAdminService::AddRole(RoleRec& role)
{
    // Set only by the act's session step, so it stays null when the act fails and serves as the
    // return value.
    RoleRec* added = nullptr;
    CStoreWriteAct act(ActKind::RoleAdd, [&](CDBRemote& store) { return CStaffStore(store).AddRole(role); },
                       [&](CSession& session) { added = session.AddRole(role); }, kNoServerText);
    act.Touches(CompanyOf(role.uCompId));
    const ActResult result = Run(act);
    if (result.refused)
        ShowActResult(result);
    else if (result.step == ActStep::Connect)
        ShowMessageBox(kNoServerText, QString(), MB_OK);
    else if (!result.Ok())
        ShowMessageBox(result.message.text, kTipCaption, MB_OK);
    return added;
}

// The act has no session step, because that would cache the role only after a successful write.
// Here a role whose write failed is cached too, so Session().AddRole is called after the run, with
// uAsync telling the two cases apart. A refusal or a missing connection returns null before that.
RoleRec* CAdminService::QuickAddRole(RoleRec& role)
{
    CStoreWriteAct act(ActKind::RoleAdd, [&](CDBRemote& store) { return CStaffStore(store).AddRole(role); }, {},
                       kNoServerText);
    act.Touches(CompanyOf(role.uCompId));
    const ActResult result = Run(act);
    if (result.refused) {
        ShowActResult(result);
        return nullptr;
    }
    if (result.step == ActStep::Connect) {
        ShowMessageBox(kNoServerText, QStringLiteral("错误"), MB_OK);
        return nullptr;
    }
    // Kept either way: the editor offers it at once.
    role.uAsync = result.Ok() ? 0 : 1;
    return Session().AddRole(role);
}

// A success caches edited through the act with uAsync 0. A refusal, or code 1 for a role the
// server has, leaves the cache as it was. The other failures, a missing connection among them,
// cache edited with uAsync 1 and return true, so the user's input is kept.
bool CAdminService::ChangeRole(const RoleRec* role, RoleRec edited)
{
    const bool onServer = role->uAsync == 0;
    // Cleared before the run, because the session step caches edited just as it stands; the
    // failure paths below set it to 1.
    edited.uAsync = 0;
    edited.strEditOper = Session().User().strName;
    // A copy, because role points at the cached record, which UpdateRole changes. EditRole needs
    // the values as they were before the edit.
    const RoleRec read = *role;
    // A cached role the server does not have yet is written whole; one read from the server
    // only over what was read.
    CStoreWriteAct act(
        ActKind::RoleChange,
        [&](CDBRemote& store) { return onServer ? CStaffStore(store).EditRole(read, edited) : CStaffStore(store).UpdateRole(edited); },
        [&](CSession& session) { session.UpdateRole(role, edited); }, kNoServerText);
    // The role as read and as written: the statement names the edited record's company.
    act.Touches([&](ActRecords& records) {
        records.Company(read.uCompId);
        records.Company(edited.uCompId);
    });
    const ActResult result = Run(act);
    if (result.Ok())
        return true;
    if (result.refused)
        return ShowActResult(result);
    if (result.step == ActStep::Connect) {
        // The edited values stay in the cache, marked as not yet on the server.
        edited.uAsync = 1;
        Session().UpdateRole(role, edited);
        ShowMessageBox(QStringLiteral("网络异常，修改失败"), kTipCaption, MB_OK);
        return true;
    }
    // Code 1 refuses the edit only for a role the server has. With onServer false the same code
    // falls through, and the role stays cached with uAsync 1.
    if (result.rc == 1 && onServer) {
        ShowMessageBox(result.message.text, kTipCaption, MB_OK);
        return false;
    }
    edited.uAsync = 1;
    Session().UpdateRole(role, edited);
    return true;
}

// Goes through refusal, connection, accounts, question and delete in that order, and each can end
// it with false. role must be the session's own object: RemoveRole gets its address, and the
// address of a copy would belong to no cached role.
bool CAdminService::DeleteRole(const RoleRec& role, int companyId, const std::function<bool()>& confirm)
{
    // One connection from the look at the role's accounts, across the question, to the delete.
    CActRunner runner(m_parent, m_opener);
    // The store counts the role's accounts again under the role's lock.
    CStoreWriteAct act(ActKind::RoleDelete, [&](CDBRemote& store) { return CStaffStore(store).DeleteRole(role); },
                       // The record itself, not its id: a company role may share its id with a built-in one.
                       [&](CSession& session) { session.RemoveRole(&role); }, kNoServerText);
    act.Touches(CompanyOf(role.uCompId));
    // Refused before the look and the question, as the run would refuse it after them.
    if (ShowRefusalAhead(act))
        return false;
    if (!runner.Open()) {
        ShowMessageBox(kNoServerText, QStringLiteral("角色删除失败"), MB_OK);
        return false;
    }
    int inUse = 0;
    // The return code tells only whether the look succeeded; the answer is in inUse.
    if (CStaffStore(*runner.Store()).RoleHasUsers(companyId, role.uId, inUse) != 0) {
        ShowMessageBox(QStringLiteral("获取角色信息失败：") + runner.Store()->GetLastErrorText(), kTipCaption, MB_OK);
        return false;
    }
    if (inUse) {
        ShowMessageBox(QStringLiteral("在用角色不能删除,请先删除该角色的所有用户"), QStringLiteral("删除角色信息失败"), MB_OK);
        return false;
    }
    if (!confirm())
        return false;
    const ActResult result = runner.Run(act);
    if (!result.Ok()) {
        ShowMessageBox(result.message.text, QStringLiteral("角色删除失败"), MB_OK);
        return false;
    }
    return true;
}

// Without a connection nothing is cached and false is returned, whereas ChangeRole caches the
// edited role in that case. The act has no session step, since the cache is updated below for a
// successful and a failed write alike.
bool CAdminService::SaveUserChange(const UserRec& user, UserRec edited)
{
    const bool onServer = user.uAsync == 0;
    const UserRec read = user;
    // A cached account the server does not have yet is written whole; one read from the server
    // only over what was read.
    CStoreWriteAct act(
        ActKind::UserChange,
        [&](CDBRemote& store) { return onServer ? CStaffStore(store).EditUser(read, edited) : CStaffStore(store).UpdateUser(edited); },
        {}, kNoServerText);
    act.Touches([&](ActRecords& records) {
        records.Company(read.uCompId);
        records.Company(edited.uCompId);
    });
    const ActResult result = Run(act);
    if (result.refused)
        return ShowActResult(result);
    if (result.step == ActStep::Connect) {
        ShowMessageBox(QStringLiteral("服务器登录失败，暂时不能添加用户！"), kTipCaption, MB_OK);
        return false;
    }
    // Code 1 for an account the server has drops the edit: the message is shown and the cached
    // user keeps its values, yet the method returns true.
    if (!result.Ok() && result.rc == 1 && onServer) {
        ShowMessageBox(result.message.text, QStringLiteral("修改用户失败"), MB_OK);
        return true;
    }
    // A failed write leaves uAsync 1 in the cache. The next save of that user then finds onServer
    // false and writes the account whole through UpdateUser instead of comparing it with what was
    // read.
    edited.uAsync = result.Ok() ? 0 : 1;
    Session().UpdateUser(&user, edited);
    return true;
}

bool CAdminService::AddUser(UserRec& rec)
{
    CStoreWriteAct act(ActKind::UserAdd, [&](CDBRemote& store) { return CStaffStore(store).AddUser(rec); }, {},
                       kNoServerText);
    act.Touches(CompanyOf(rec.uCompId));
    // Refused before the look at the name, as the run would refuse it after it.
    if (ShowRefusalAhead(act))
        return false;
    CActRunner runner(m_parent, m_opener);
    if (!runner.Open()) {
        ShowMessageBox(QStringLiteral("服务器登录失败，暂时不能添加用户！"), kTipCaption, MB_OK);
        return false;
    }
    // Returns false so that both places that find the name taken can show the message and leave in
    // one statement.
    const auto nameTaken = [&rec] {
        ShowMessageBox(QStringLiteral("账号") + rec.strName + QStringLiteral("已存在"), QStringLiteral("账户名已被占用"), MB_OK);
        return false;
    };
    if (CStaffStore(*runner.Store()).UserNameExists(rec.uCompId, rec.strName) != 0)
        return nameTaken();
    // The runner that made the look also runs the write, on the connection already open.
    // ER_DUP_ENTRY is MySQL's duplicate key error and is tested before the general failure, so the
    // user reads that the name is taken and not the store's text.
    if (const ActResult result = runner.Run(act); result.refused) {
        ShowActResult(result);
        return false;
    } else if (result.step == ActStep::Write && result.rc == ER_DUP_ENTRY) {
        // Another desk added the name since the look above.
        return nameTaken();
    } else if (!result.Ok()) {
        // This failure still returns true. The caller has to look at rec, where uAsync 1 and uId 0
        // mark an account the server did not take.
        ShowMessageBox(result.message.text, QStringLiteral("添加用户失败"), MB_OK);
        rec.uAsync = 1;
        rec.uId = 0;
    }
    return true;
}

// False means only that there was no connection. A list that could not be read still gives true
// with its flag false, so callers have to check loadedRights and loadedRoles. The flag of a list
// not asked for is left untouched.
bool CAdminService::LoadRoleLists(int companyId, bool needRights, bool needRoles, RoleLists& out)
{
    auto store = Open();
    if (!store)
        return false;
    if (needRights)
        out.loadedRights = CStaffStore(*store).ListPowers(out.rights) == 0;
    if (needRoles)
        out.loadedRoles = CStaffStore(*store).ListRoles(out.roles, companyId) == 0;
    return true;
}
