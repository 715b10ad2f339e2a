#pragma once
// The login check: everything the login window decides, without the window.
// The window gathers the fields, calls Check and shows what it returns.

#include "data/records/records_teacher.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class CDBRemote;

struct LoginInput {
    QString company;  // trimmed by Check
    QString user;
    QString password;
    bool remember = false;
};

struct LoginOutcome {
    enum Action { Stay, Ok, Cancel };
    Action action = Stay;
    QString text;    // the message to show; empty: none
    QString caption;
    int type = 0;    // message-box flags
};

class LoginFlow {
public:
    // Each wrong try counts against its own account; three lock it.
    static constexpr int kMaxTries = 3;
    static constexpr int kLockMinutes = 10;

    LoginOutcome Check(const LoginInput& input);

    // The account that logged in, filled when Check returned Ok.
    const TeacherRec& Account() const { return account; }
    int FailCount(const QString& company, const QString& user) const;

    // Opens the server connection of one try; tests may replace it.
    std::function<std::unique_ptr<CDBRemote>()> openStore;

private:
    struct Key {
        QString company;
        QString user;
        bool operator<(const Key& o) const { return std::tie(company, user) < std::tie(o.company, o.user); }
    };
    LoginOutcome WrongPassword(CDBRemote& store, const Key& key, const TeacherRec* found);
    LoginOutcome LockedMessage(int minutes) const;

    std::map<Key, int> failCounts;
    // The account looked up last, with the names it was looked up by.
    Key lookedUpKey;
    std::unique_ptr<TeacherRec> lookedUp;
    TeacherRec account;
};

// Whole minutes from now until the lock time ("%Y-%m-%d %H:%M:%S").
int MinutesUntil(const QString& lockTime);

// Fills the logged-in state from the account that passed the check: g_curUser, the
// company and branches of g_appCache, and the typed password (memory only).
void ApplyLoggedInState(const TeacherRec& account, const QString& company, const QString& typedPassword);

// Writes the login log row on a worker thread (with the public address when the echo
// service's address is set); never waits.
void StartLoginLog(const QString& company, const QString& user);

// For the login bench only, and only when TESSEL_BENCH_LOGIN is set: presses OK in the login
// window as soon as it shows, with whatever the remembered login filled in (it types nothing),
// prints the monotonic times of the press and of the main window's first paint to standard
// error ("bench-login pressed|painted NANOSECONDS"), then ends the session as the close
// button does. Without the variable it installs nothing and returns null; else the driver,
// owned by the application (deleting it uninstalls it).
class QObject;
QObject* InstallLoginBenchDriver();
