/*
 * Holds the staff page's rules and writes apart from its windows. TeacherFormOf and
 * ApplyTeacherForm convert between record and form, with TeacherFormProblems as the check in
 * between. Each change is judged first by StaffChangeAllowed on the session's data and then by
 * CheckStaffChange on the store, and the session's list is altered in the callback that follows
 * the write. RunTeacherLoad gathers the missing lists for the page and posts them to it;
 * AdoptTeacherLoad then moves them into the session.
 */
#include "school/staff/teacherlogic.h"

#include "data/dbremote.h"
#include "data/store/schoolstore.h"
#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/records/records_staff.h"
#include "data/store/staffstore.h"
#include "platform/msgbox.h"
#include "school/schoolservice.h"
#include "school/setup/setupwrites.h"
#include "data/rights.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "shell/session.h"
#include "ui/msgtexts.h"

namespace {

constexpr int kDuplicateEntry = 1062;

// An invalid date becomes an empty string, which DateOf turns into its fallback on the way back.
QString DateText(const QDate& date)
{
    return date.isValid() ? date.toString(kDayFormat) : QString();
}

// Takes the first ten characters, so "2024-03-05 08:30:00" is parsed as "2024-03-05". Empty or
// unreadable text gives the fallback.
QDate DateOf(const QString& text, const QDate& fallback)
{
    const QDate date = QDate::fromString(text.left(10), kDayFormat);
    return date.isValid() ? date : fallback;
}

// A refused write: a phone that the unique key holds for another account gets a message the
// user can act on (the server's text names no key where the statement carries a password).
ActMessage StoreFailureOf(CDBRemote& store, int rc, const QString& phone)
{
    // Read before the phone lookup, since another query on the same store may replace the error
    // text.
    const QString text = store.GetLastErrorText();
    // The code alone does not prove that the phone is the cause. A duplicate in another key leaves
    // the lookup without a match, and the server's text is shown.
    if (rc == kDuplicateEntry && CStaffStore(store).HasTeacherPhone(phone) == 1)
        return {QStringLiteral("手机号重复，请填写正确的手机号码"), QStringLiteral("手机号重复"), MB_OK};
    return {text, kErrorCaption, MB_OK};
}

// The role an account holds as the session's list shows it (0 when it is not listed).
int ListedRole(const CSession& session, int teacherId)
{
    if (!session.HasCache())
        return 0;
    const auto& teachers = session.Cache().teachers;
    const auto it = teachers.find(teacherId);
    // A missing or null entry counts as role 0, the same as an account without a role.
    return it != teachers.end() && it->second ? it->second->uRoleId : 0;
}

// False after telling the user that he may not make the change (judged on the session's
// copies; the store judges again on the server's rows).
bool StaffChangeAllowed(const CSession& session, int accountId, int accountRole, int newRole)
{
    const TeacherRec& user = session.User();
    const QString refusal = StaffChangeRefusal(user.uTeacherId, user.uRoleId, accountId, accountRole, newRole);
    if (refusal.isEmpty())
        return true;
    ShowMessageBox(refusal, QStringLiteral("权限不足"), MB_OK);
    return false;
}

} // namespace

// The position in this list is the value stored in uJiaoYuBeiJing, from 0 for the first text to 8
// for the last. New texts belong at the end; one inserted earlier would change the meaning of
// saved records.
QStringList TeacherEducationTexts()
{
    return {QStringLiteral("小学"), QStringLiteral("初中"), QStringLiteral("高中"),
            QStringLiteral("中专"), QStringLiteral("专科"), QStringLiteral("本科"),
            QStringLiteral("硕士"), QStringLiteral("博士"), QStringLiteral("博士后")};
}

std::vector<RecordColumn<TeacherRec>> TeacherListColumns()
{
    return {FieldColumn(QStringLiteral("教工编号"), 80, &TeacherRec::strCardId),
            {QStringLiteral("教师名字"), 100,
             [](const TeacherRec& r) {
                 // The two-argument arg fills both places in one pass, so a name that itself
                 // contains "%2" stays as it is.
                 return QVariant(QStringLiteral("%1(%2)").arg(r.strName, PinyinInitials(r.strName)));
             }},
            {QStringLiteral("性别"), 40,
             [](const TeacherRec& r) { return QVariant(r.uSex == 0 ? QStringLiteral("男") : QStringLiteral("女")); }},
            FieldColumn(QStringLiteral("生日"), 80, &TeacherRec::birthDay),
            FieldColumn(QStringLiteral("电话"), 80, &TeacherRec::strPhone),
            FieldColumn(QStringLiteral("入司时间"), 80, &TeacherRec::joinDate),
            FieldColumn(QStringLiteral("登记时间"), 80, &TeacherRec::addDate),
            FieldColumn(QStringLiteral("登记人"), 80, &TeacherRec::strAddOper)};
}

// Status 1, which RunTeacherOp sets on locking, greys the row.
QColor TeacherRowColor(const TeacherRec& rec)
{
    return rec.uStatu == 1 ? QColor(200, 200, 200) : QColor(Qt::black);
}

TeacherForm TeacherFormOf(const TeacherRec& r)
{
    TeacherForm f;
    // Offers automatic numbering while name or number is missing, as in a new record.
    f.autoNumber = r.strName.isEmpty() || r.strCardId.isEmpty();
    f.cardId = r.strCardId;
    f.name = r.strName;
    // Any value other than 0 becomes 1, so the result fits the dialog's two entries.
    f.sex = r.uSex == 0 ? 0 : 1;
    f.phone = r.strPhone;
    f.idCard = r.strShenFenZheng;
    f.birth = DateOf(r.birthDay, QDate(1997, 1, 1));
    f.minZu = r.strMinZu;
    f.politics = r.strPolitics;
    f.education = r.uJiaoYuBeiJing;
    f.join = DateOf(r.joinDate, ClockNow().date());
    f.addr = r.strAddr;
    f.remark = r.strRemark;
    f.teaches = r.bTeacher != 0;
    f.hasAccount = r.bAllowLogin != 0;
    f.roleId = r.uRoleId;
    f.roleName = r.strRoleName;
    f.roleValue = r.strRoleValue;
    // An empty branch list stands for all branches; TeacherBranchList writes it back in the same
    // way.
    f.someBranches = !r.strLibId.isEmpty();
    f.defaultBranch = r.uDefaultLibId;
    return f;
}

// Collects every problem on a line of its own, so that the user sees them together. An empty
// result means the form may be stored.
QString TeacherFormProblems(const TeacherForm& f)
{
    const QString crlf = QStringLiteral("\r\n");
    QString lines;
    if (!f.autoNumber && f.cardId.trimmed().isEmpty())
        lines += QStringLiteral("非自动编码情况下教工编号不能为空") + crlf;
    if (f.name.trimmed().isEmpty())
        lines += QStringLiteral("教工名字不能为空") + crlf;
    const QString phone = f.phone.trimmed();
    // The placeholder "无" is refused like an empty phone, because the phone serves as the first
    // password.
    if (phone.isEmpty() || phone == QStringLiteral("无"))
        lines += QStringLiteral("教工电话作为登录的初始密码，必须填写") + crlf;
    if (f.hasAccount && f.roleId <= 0)
        lines += QStringLiteral("分配了账号，但没有为该账号分配角色") + crlf;
    return lines;
}

QString TeacherBranchList(const TeacherForm& f)
{
    return f.someBranches ? BranchListText(f.branchIds) : QString();
}

// Company, teacher id and status are not touched: StoreNewTeacher sets the company, and
// StoreEditedTeacher takes the status from the server.
void ApplyTeacherForm(const TeacherForm& f, TeacherRec& r, const TeacherRec& user, bool adding)
{
    // Both conditions are needed: the dialog keeps autoNumber ticked for edits too, and without
    // `adding` an edited account would lose its number.
    r.strCardId = f.autoNumber && adding ? QString() : f.cardId.trimmed();
    r.strName = f.name.trimmed();
    r.strJianPin = PinyinInitials(r.strName);
    r.strPhone = f.phone.trimmed();
    r.strShenFenZheng = f.idCard;
    r.strAddr = f.addr;
    r.strRemark = f.remark;
    r.uSex = f.sex;
    r.bTeacher = f.teaches ? 1 : 0;
    r.uJiaoYuBeiJing = f.education;
    r.strPolitics = f.politics;
    r.joinDate = DateText(f.join);
    r.birthDay = DateText(f.birth);
    r.strMinZu = f.minZu;
    r.uDefaultLibId = f.defaultBranch;
    r.bAllowLogin = f.hasAccount ? 1 : 0;
    if (adding) {
        r.uAddOper = user.uTeacherId;
        r.strAddOper = user.strName;
    } else {
        r.uEditOper = user.uTeacherId;
        r.strEditOper = user.strName;
    }
    // Role and branches are written for an account with a login. If an edit takes the login away,
    // the record keeps them and just bAllowLogin becomes 0; a new record without a login gets them
    // cleared.
    if (f.hasAccount) {
        r.uRoleId = f.roleId;
        r.strRoleName = f.roleName;
        r.strRoleValue = f.roleValue;
        r.strLibId = TeacherBranchList(f);
    } else if (adding) {
        r.uRoleId = 0;
        r.strRoleName.clear();
        r.strRoleValue.clear();
        r.strLibId.clear();
    }
}

TeacherRec* StoreNewTeacher(CSession& session, std::unique_ptr<TeacherRec> rec, const TeacherStoreOpener& open)
{
    // The account does not exist yet, so 0 is passed for its id and its present role.
    if (!StaffChangeAllowed(session, 0, 0, rec->uRoleId))
        return nullptr;
    rec->uCompId = session.CompanyId();
    const int userId = session.User().uTeacherId;
    TeacherRec added;
    TeacherRec* filed = nullptr;
    CSchoolService(nullptr, open).RunWrite(
        ActKind::TeacherAdd, [&](CDBRemote& store, ActMessage& failure) {
            // Copied inside the lambda so that each run starts from the input, whatever an earlier
            // run left in `added`.
            added = *rec;
            const int checked = CStaffStore(store).CheckStaffChange(rec->uCompId, userId, 0, rec->uRoleId);
            const int rc = checked != 0 ? checked : CStaffStore(store).AddTeacher(added);
            if (rc != 0)
                failure = StoreFailureOf(store, rc, rec->strPhone);
            return rc;
        },
        [&](CSession& s) {
            // The hash stays on the server.
            added.strPwd.clear();
            // `filed` stays null unless this callback runs; that is how the caller learns of a
            // refusal or failure.
            filed = s.PutTeacher(added);
        },
        {kErrorCaption, kNoServerText, kErrorCaption}, [&rec](ActRecords& records) { records.Company(rec->uCompId); });
    return filed;
}

bool StoreEditedTeacher(CSession& session, const TeacherRec& read, const TeacherRec& edited,
                        const TeacherStoreOpener& open)
{
    // The present role comes from the session's list, because `edited` already carries the new
    // one.
    if (!StaffChangeAllowed(session, edited.uTeacherId, ListedRole(session, edited.uTeacherId), edited.uRoleId))
        return false;
    const int userId = session.User().uTeacherId;
    TeacherRec written = edited;
    // The lock makes a second desk's edit wait; the status is never the edit's (locking is a
    // command of its own), and only the columns changed from `read` are written.
    return CSchoolService(nullptr, open).RunWrite(
        ActKind::TeacherEdit, [&](CDBRemote& store, ActMessage& failure) {
            written = edited;
            QString status;
            // The row is locked before the permission check and the update, so both work on a row
            // that another desk cannot change in between. A result of 1 means the teacher is gone;
            // 0 lets the edit go on.
            const int found = CSchoolStore(store).LockTeacherStatus(edited.uCompId, edited.uTeacherId, status);
            if (found == 1) {
                failure = {QStringLiteral("该教工已被删除，请刷新列表"), kErrorCaption, MB_OK};
                return found;
            }
            int rc = found;
            if (rc == 0) {
                // The server's status replaces the list's. If the list still shows 0 but another
                // desk has locked the account, `written` carries 1 and the session shows the lock
                // after the edit.
                written.uStatu = status.toInt();
                rc = CStaffStore(store).CheckStaffChange(edited.uCompId, userId, edited.uTeacherId, edited.uRoleId);
            }
            if (rc == 0)
                rc = UpdateTeacherChanges(store, read, written);
            if (rc != 0)
                failure = StoreFailureOf(store, rc, written.strPhone);
            return rc;
        },
        [&](CSession& s) { s.PutTeacher(written); }, {kErrorCaption, kNoServerText, kErrorCaption},
        [&read](ActRecords& records) { records.Company(read.uCompId); });
}

bool StoreTeacherDeletion(CSession& session, const TeacherRec& read, const TeacherStoreOpener& open)
{
    const int teacherId = read.uTeacherId;
    const int role = ListedRole(session, teacherId);
    // A deletion changes no role, so the present role is passed as the new one too.
    if (!StaffChangeAllowed(session, teacherId, role, role))
        return false;
    const int company = session.CompanyId();
    const int userId = session.User().uTeacherId;
    // Without a server nothing is said.
    return CSchoolService(nullptr, open).RunWrite(
        ActKind::TeacherDelete, [&](CDBRemote& store, ActMessage&) {
            // -1 stands where add and edit pass the new role; deletion and the commands in
            // RunTeacherOp assign none. The row is deleted only if this check returns 0.
            const int checked = CStaffStore(store).CheckStaffChange(company, userId, teacherId, -1);
            return checked != 0 ? checked : DeleteTeacherAsRead(store, read);
        },
        // Pages keep teacher ids, not records: the deleted one leaves the pickers at once.
        [=](CSession& s) { s.RemoveTeacher(teacherId); }, {kErrorCaption, {}, {}},
        [&read](ActRecords& records) { records.Company(read.uCompId); });
}

// The rows must stand in the order of TeacherOp's values, since the value is used as the index.
// The array is static, so the returned reference stays valid.
const TeacherOpInfo& TeacherOpOf(TeacherOp op)
{
    static const TeacherOpInfo infos[] = {
        {"锁定", "是否要锁定%1，锁定后该账号不能登录", kRightTeacherLock},
        {"解锁", "是否要解锁%1", kRightTeacherLock},
        {"重置密码", "是否要重置%1的密码,该操作将会把账户密码重置成当前手机号", kRightTeacherReset},
    };
    return infos[static_cast<int>(op)];
}

// Runs a lock, unlock or password reset: permission check, write, update of the session's copy,
// success message. False means refused or failed, and the cached record is then left as it was.
bool RunTeacherOp(CSession& session, TeacherOp op, const TeacherRec& cached, const TeacherStoreOpener& open)
{
    if (!StaffChangeAllowed(session, cached.uTeacherId, cached.uRoleId, cached.uRoleId))
        return false;
    const QString caption = QString::fromUtf8(TeacherOpOf(op).name);
    const int userId = session.User().uTeacherId;
    TeacherRec rec = cached;
    // Every failure of the write names the command; no server is told without a caption.
    if (!CSchoolService(nullptr, open).RunWrite(
            op == TeacherOp::ResetPassword ? ActKind::TeacherPasswordReset : ActKind::TeacherLock,
            [&](CDBRemote& store, ActMessage& failure) {
                rec = cached;
                int rc = CStaffStore(store).CheckStaffChange(rec.uCompId, userId, rec.uTeacherId, -1);
                if (rc == 0) {
                    switch (op) {
                    case TeacherOp::Lock: rc = CStaffStore(store).LockTeacher(rec); break;
                    case TeacherOp::Unlock: rc = CStaffStore(store).UnlockTeacher(rec); break;
                    case TeacherOp::ResetPassword: rc = CStaffStore(store).ResetTeacherPassword(rec); break;
                    }
                }
                if (rc != 0)
                    failure = {store.GetLastErrorText(), caption, MB_OK};
                return rc;
            },
            [&](CSession& s) {
                // The status changes in the session's copy after the write; a password reset
                // leaves it alone.
                if (op == TeacherOp::Lock)
                    rec.uStatu = 1;
                else if (op == TeacherOp::Unlock)
                    rec.uStatu = 0;
                s.PutTeacher(rec);
            },
            {QString(), kNoServerText, QString()}, [&cached](ActRecords& records) { records.Company(cached.uCompId); }))
        return false;
    ShowMessageBox(QStringLiteral("操作成功"), caption, MB_OK);
    return true;
}

// ---- loading ----

void RunTeacherLoad(WindowHandle owner, int companyId, bool needRights, bool needRoles, bool needTeachers)
{
    // Shared ownership lets the result outlive this function until the page has handled the
    // message.
    auto load = std::make_shared<TeacherLoad>();
    const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
        // The comma expression sets the read flag just before the query, and && skips both when
        // the list is not needed. The first failing query returns 1, so the later lists are not
        // read.
        if (needRights && (load->readRights = true, CStaffStore(store).ListPowers(load->rights) != 0))
            return 1;
        if (needRoles && (load->readRoles = true, CStaffStore(store).ListRoles(load->roles, companyId) != 0))
            return 1;
        if (needTeachers && (load->readTeachers = true, CStaffStore(store).LoadTeachers(load->teachers, companyId) != 0))
            return 1;
        return 0;
    });
    if (!read.Ok()) {
        load->failed = true;
        load->error = read.error;
    }
    // Posted after a failure as well, because the page clears m_loading when this message arrives.
    PostUm(owner, UM_LOAD_DONE, load->failed ? 0 : 1, 0, load);
}

void AdoptTeacherLoad(CSession& session, TeacherLoad& load)
{
    // The session may have lost its cache while the worker was reading.
    if (!session.HasCache())
        return;
    const AppCache& cache = session.Cache();
    // The read flag tells a list that was fetched from one that was not asked for. The cache is
    // tested again because it may have been filled since the load began, and a filled list is
    // kept. Adopted lists are moved out, so `load` is spent afterwards.
    if (load.readRights && cache.rights.empty())
        session.ReplaceRights(std::move(load.rights));
    if (load.readRoles && cache.roles.empty())
        session.ReplaceRoles(std::move(load.roles));
    if (load.readTeachers && cache.teachers.empty())
        session.ReplaceTeachers(std::move(load.teachers));
}
