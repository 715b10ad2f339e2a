/*
 * Decides whether a login may go on, then sets up the session state and the login log. Check
 * passes its input through cheap local tests first, then the workstation's stored lock time, then
 * the server record, and returns an outcome for the window to show. Failure counts and the last
 * record looked up stay in the LoginFlow between presses, so one object must serve all tries of a
 * window. After Ok, ApplyLoggedInState has to run before StartLoginLog, which reads the company id
 * from the logged-in user. The bench driver at the end stands apart and acts only through window
 * events.
 */
#include "app/loginflow.h"

#include "app/startservice.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/remotesettings.h"
#include "data/store/staffstore.h"
#include "data/sysconfig.h"
#include "data/webfetch.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/msgtexts.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {
// Fixed width, zero-padded and largest unit first, so comparing two such texts as strings also
// orders them in time: "09:05:00" sorts before "10:00:00".
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString NowPlusMinutes(int minutes)
{
    return ClockNow().addSecs(qint64(minutes) * 60).toString(kFormat);
}

LoginOutcome Message(LoginOutcome::Action action, const QString& text, const QString& caption)
{
    return LoginOutcome{action, text, caption, MB_OK};
}
} // namespace

// Part minutes are dropped: 599 seconds give 9, and 59 give 0, although the lock still holds. An
// unreadable or past time gives 0 too.
int MinutesUntil(const QString& lockTime)
{
    const QDateTime until = QDateTime::fromString(lockTime, kFormat);
    if (!until.isValid())
        return 0;
    const qint64 seconds = ClockNow().secsTo(until);
    return seconds > 0 ? static_cast<int>(seconds / 60) : 0;
}

// Trims the company as Check does before it counts, or the key would not match. The user name is
// compared exactly as typed.
int LoginFlow::FailCount(const QString& company, const QString& user) const
{
    const auto it = failCounts.find(Key{company.trimmed(), user});
    return it == failCounts.end() ? 0 : it->second;
}

LoginOutcome LoginFlow::LockedMessage(int minutes) const
{
    return Message(LoginOutcome::Stay,
                   QStringLiteral("该账号已经被锁定，请找管理员解锁,或者%1分钟后再登录").arg(minutes), kTipCaption);
}

LoginOutcome LoginFlow::Check(const LoginInput& in)
{
    const QString company = in.company.trimmed();
    if (company.isEmpty())
        return Message(LoginOutcome::Stay, QStringLiteral("请填写公司/机构名称"), kTipCaption);
    if (in.password.isEmpty() || in.user.isEmpty())
        return Message(LoginOutcome::Stay, QStringLiteral("用户名或 密码错误？"), kTipCaption);

    // Every press that gets this far counts, for this account only.
    const Key key{company, in.user};
    ++failCounts[key];

    QString now;
    NowText(0, now, 0);
    const QString lock = CfgLoginLockUntil(in.user);
    // An empty text means no lock. The final second of the lock still counts as locked.
    if (!lock.isEmpty() && QString::compare(now, lock) <= 0)
        return Message(LoginOutcome::Stay,
                       QStringLiteral("账号已经被锁定，请找管理员解锁,或者%1分钟后再登录").arg(MinutesUntil(lock)), kTipCaption);

    // The connection lasts for this one call and also serves the lock and unlock writes below.
    std::unique_ptr<CDBRemote> store = CStartService(openStore).OpenLoginStore();
    if (!store)
        return Message(LoginOutcome::Stay, QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("登录失败"));

    // An account looked up before is reused only for the same company and user name.
    if (!lookedUp || !(lookedUpKey.company == key.company && lookedUpKey.user == key.user)) {
        // A lookup that found nothing leaves lookedUp null, so the next press asks the server
        // again.
        lookedUp = CStaffStore(*store).GetTeacherByLogin(in.user, company);
        lookedUpKey = key;
    }
    const TeacherRec* found = lookedUp.get();
    // An unknown account takes the same path as a wrong password and gets the same message, so the
    // answer does not tell which of the two was wrong.
    if (!found || !VerifyPassword(in.password, found->strPwd.toStdString()))
        return WrongPassword(*store, key, found);

    // Reached only with the right password, so the account's state is not shown to someone who
    // merely knows the name.
    switch (found->uStatu) {
    case 0:
        break;
    case 1:
        return Message(LoginOutcome::Cancel, QStringLiteral("该账号已经被禁用，请找管理员解锁后再登录"), kTipCaption);
    case 2: {
        const QString until = CfgLoginLockUntil(in.user);
        if (until.isEmpty()) {
            // Status 2 with no lock time stored here starts a full wait of kLockMinutes from this
            // press.
            CfgWriteLoginLockUntil(in.user, NowPlusMinutes(kLockMinutes));
            return LockedMessage(kLockMinutes);
        }
        if (QString::compare(now, until) < 0)
            return LockedMessage(MinutesUntil(until));
        // The lock has run out: it is lifted and the login goes on as for a normal account.
        if (CStaffStore(*store).UnlockTeacher(*found) == 0)
            lookedUp->uStatu = 0;
        // An empty text clears the stored time; left in place, it would be read again at the next
        // login.
        CfgWriteLoginLockUntil(in.user, QString());
        break;
    }
    default:
        return Message(LoginOutcome::Stay, QStringLiteral("用户状态错误（%1)").arg(found->uStatu), kTipCaption);
    }

    if (found->uRoleId == 0 || found->bAllowLogin == 0)
        return Message(LoginOutcome::Stay,
                       QStringLiteral("您的账号还没启用，或者没有分配 角色 ，\r\n请联系管理员启用您的账号并分配角色"), kTipCaption);

    // The only place account is filled, so Account() is meaningful only after Ok.
    account.CopyFrom(*found);
    account.strName = in.user;
    account.strPwd.clear(); // the hash is not kept past the check
    failCounts.erase(key);
    return LoginOutcome{LoginOutcome::Ok, QString(), QString(), 0};
}

LoginOutcome LoginFlow::WrongPassword(CDBRemote& store, const Key& key, const TeacherRec* found)
{
    // Check has already counted this press: the first wrong try leaves 3 - 1 = 2, the second 1,
    // and the third 0, which locks.
    const int left = kMaxTries - failCounts[key];
    if (left > 0)
        return Message(LoginOutcome::Stay,
                       QStringLiteral("密码输入错误,你还有%1次机会，超过限定次数，你的账号将被锁定").arg(left),
                       QStringLiteral("验证失败"));
    // found points into lookedUp, so the new status is seen by the next press without another
    // lookup. For an unknown name there is no record to lock, and only the local lock time is
    // written.
    if (found && CStaffStore(store).LockTeacher(*found) == 0)
        lookedUp->uStatu = 1;
    CfgWriteLoginLockUntil(key.user, NowPlusMinutes(kLockMinutes));
    // The account stays disabled on the server until an administrator unlocks it; waiting
    // does not lift that, so the message promises no time.
    return Message(LoginOutcome::Stay, QStringLiteral("你的密码输入错误已经超过3次，你的账号已经被锁定，请找管理员解锁"),
                   QStringLiteral("验证失败"));
}

// g_appCache must already exist. The old branch list is cleared and g_userBranchIds replaced
// before ParseAllowedBranches runs, so nothing of an earlier user's list is left when it starts.
void ApplyLoggedInState(const TeacherRec& acc, const QString& company, const QString& typedPassword)
{
    Session().LogIn(acc, typedPassword);
    Session().SetCompany(acc.uCompId, company);
    g_appCache->curBranchId = acc.uDefaultLibId;
    g_appCache->allowedBranchIds.clear();
    g_userBranchIds = acc.strLibId;
    g_appCache->ParseAllowedBranches();
}

void StartLoginLog(const QString& company, const QString& user)
{
    // Read here, on the caller's thread, and passed by value, so the job does not touch g_curUser
    // while the program may be changing it.
    const int companyId = g_curUser.uCompId;
    StartWorker([company, user, companyId] {
        QString ip;
        const QString echo = WebServiceAddress(QStringLiteral("ipEcho"));
        // A failed request only empties the address; the log row is written regardless.
        if (!echo.isEmpty() && HttpGetText(echo, ip) != 0)
            ip.clear();
        CStartService().AddLoginLog(companyId, company, kClientVersion, user, ip.trimmed());
    });
}

namespace {

void PrintBenchStamp(const char* what)
{
    // A steady clock, so a change of the system time cannot distort the span between two stamps.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::fprintf(stderr, "bench-login %s %lld\n", what, static_cast<long long>(ns));
    std::fflush(stderr);
}

// Watches the application's windows by class name: the login window is pressed once, the
// main window's first paint is stamped once.
class LoginBenchDriver : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        const char* kind = widget->metaObject()->className();
        if (e->type() == QEvent::Show && !pressed && qstrcmp(kind, "CDlgLogin") == 0) {
            // Set before the timer is queued, so a second show event cannot queue another press.
            // The press waits for the next turn of the event loop, and having the widget as
            // context drops it if the window is gone by then.
            pressed = true;
            QTimer::singleShot(0, widget, [widget] {
                for (QPushButton* button : widget->findChildren<QPushButton*>())
                    if (button->isDefault()) {
                        PrintBenchStamp("pressed");
                        button->click();
                        return;
                    }
            });
        } else if (e->type() == QEvent::Paint && !painted && qstrcmp(kind, "CTesselDlg") == 0) {
            painted = true;
            // Stamped once the whole first frame is painted: the next turn of the event loop.
            QTimer::singleShot(0, widget, [widget] {
                PrintBenchStamp("painted");
                if (auto* dialog = qobject_cast<QDialog*>(widget))
                    dialog->done(QDialog::Rejected);
            });
        }
        // False lets the event go on to its window; the driver only watches.
        return false;
    }

private:
    bool pressed = false;
    bool painted = false;
};

} // namespace

QObject* InstallLoginBenchDriver()
{
    // A variable that is set but empty counts as not set. The application object must exist, as it
    // becomes both owner and filter target.
    if (qEnvironmentVariableIsEmpty("TESSEL_BENCH_LOGIN") || !qApp)
        return nullptr;
    auto* driver = new LoginBenchDriver(qApp);
    qApp->installEventFilter(driver);
    return driver;
}
