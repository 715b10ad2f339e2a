#pragma once
// The workstation's own settings file cfg.ini in the program folder.
//
// Each reader opens the file when it needs the value, with its own default and
// its own conversion; the readers of one key differ on purpose, so a page uses
// the accessor named after it. Readers never report a missing key, writers
// write one key and return the INI engine's result (callers may ignore it).
// Conversions:
//   strict  - StrictAtoiW: "3a" and "+4" are 0;
//   leading - the C library's atoi: blanks, sign, digits ("3a" is 3, none 0);
//   decimal - atof ("" is 0);
//   exact   - text compared as it is.

#include <QDate>
#include <QString>

// g_appDir + "cfg.ini"; set once at start-up (tests set it directly).
extern QString g_cfgIniPath;
void InitCfgIniPath();

// [last] logintime: the clock guard's last start, "%Y-%m-%d %H:%M:%S"; a value of another
// form reads as the missing key's default, so the next start writes a good one.
QString CfgLastLoginTime();
bool CfgWriteLastLoginTime(const QString& time);

// [login] <user name>: the time until which that user name may not log in
// (empty: no lock). A user name that cannot be an INI key as typed (see
// CfgLoginKeyName) is stored under an encoded key, so it still reads back. A value
// that is not a "%Y-%m-%d %H:%M:%S" time is no lock: it reads as empty and is cleared.
QString CfgLoginLockUntil(const QString& userName);
bool CfgWriteLoginLockUntil(const QString& userName, const QString& time);
// The key under which a user name is kept: the name itself when it can be a
// key, else "~hex:" and the lower-case hex of the case-folded, trimmed UTF-8
// name. Names that start with "~hex:" are encoded too, so no two differ only
// in the encoding; case folding keeps the engine's case-insensitive match.
QString CfgLoginKeyName(const QString& userName);

// [WARNING] BOOT: exactly "Y" (case counts) opens the current reminders at start.
bool CfgWarningBootOn();
bool CfgWriteWarningBoot(bool on); // "Y" or "N"

// [WARNING] thresholds as the reminder settings page shows them: the value as
// read when it converts (strict) to non-zero, else "0".
QString CfgWarningMemForSettings();     // default "0"
QString CfgWarningBirthForSettings();   // default "0"
QString CfgWarningBookForSettings();    // default "0"
QString CfgWarningBkKuCunForSettings(); // default "0"
QString CfgWarningCiKaForSettings();    // default "1"
// KESHILEFT is shown as read (default "3").
QString CfgWarningKeShiLeftForSettings();

// [WARNING] thresholds as the home page and the current reminders use them
// (leading integer). The home page reads only MEM and BIRTH.
[[nodiscard]] int CfgWarningMemForReminders();       // default 2
[[nodiscard]] int CfgWarningBirthForReminders();     // default 1
[[nodiscard]] int CfgWarningBookForReminders();      // default 0
[[nodiscard]] int CfgWarningBkKuCunForReminders();   // default 0
[[nodiscard]] int CfgWarningCiKaForReminders();      // default 0
[[nodiscard]] int CfgWarningKeShiLeftForReminders(); // default 5

// [WARNING] EXPDAYS (strict, default 30): the settings page and card renewal.
[[nodiscard]] int CfgWarningExpDays();

// The reminder settings page stores the thresholds as typed.
bool CfgWriteWarningMem(const QString& typed);
bool CfgWriteWarningBirth(const QString& typed);
bool CfgWriteWarningBook(const QString& typed);
bool CfgWriteWarningBkKuCun(const QString& typed);
bool CfgWriteWarningCiKa(const QString& typed);
bool CfgWriteWarningKeShiLeft(const QString& typed);
bool CfgWriteWarningExpDays(int days); // "%d"

// [holiday]: the temporary raise of the borrowing limit.
bool CfgHolidayUse();       // strict, default "0"; non-zero is on
QString CfgHolidayFrom();   // "%Y-%m-%d" or empty (today)
QString CfgHolidayTo();     // "%Y-%m-%d" or empty (same as from)
float CfgHolidayBkAdd();    // decimal, default "0.5"
[[nodiscard]] int CfgHolidayMode();       // strict, default "0": 0 multiplies, else adds
bool CfgWriteHolidayUse(bool on);          // "%d"
bool CfgWriteHolidayFrom(const QDate& day); // "%Y-%m-%d"
bool CfgWriteHolidayTo(const QDate& day);   // "%Y-%m-%d"
bool CfgWriteHolidayBkAdd(double amount);   // "%.2f"
bool CfgWriteHolidayMode(int mode);         // "%d"

// True when the raise applies on day ("%Y-%m-%d"): from <= day <= to, compared
// as text, where an empty from means day itself and an empty to means from.
bool HolidayWindowContains(const QString& day, const QString& from, const QString& to);

// [bookedit]: fields that the book editor requires (strict, default "0").
bool CfgBookEditRequiresShelf();    // shujia
bool CfgBookEditRequiresCategory(); // bkCls
bool CfgBookEditRequiresAuthor();   // author
bool CfgBookEditRequiresPress();    // press
bool CfgBookEditRequiresPrice();    // price
bool CfgWriteBookEditRequiresShelf(bool on); // "1" or "0"
bool CfgWriteBookEditRequiresCategory(bool on);
bool CfgWriteBookEditRequiresAuthor(bool on);
bool CfgWriteBookEditRequiresPress(bool on);
bool CfgWriteBookEditRequiresPrice(bool on);

// [app]: the branch record as last saved on the system parameters page; nothing reads it.
bool CfgWriteAppTitle(const QString& name);
bool CfgWriteAppUsrName(const QString& contact);
bool CfgWriteAppAddr(const QString& address);
bool CfgWriteAppPhone(const QString& phone);

// [edit] chkBlank: web look-ups fill only the empty fields (leading integer, default 0).
bool CfgEditFillEmptyOnly();
bool CfgWriteEditFillEmptyOnly(bool on); // "1" or "0"

// [sys] autoBookId: new copies get automatic barcodes (strict, default "1").
bool CfgSysAutoBookId();
bool CfgWriteSysAutoBookId(bool on); // "1" or "0"

// [search] pageSize: rows per page of the book list (strict, default "50").
[[nodiscard]] int CfgSearchPageSize();
// Writes "%d"; 0 is written as 20.
bool CfgWriteSearchPageSize(int rows);

// [DAKA] "%d-%d" of branch and class: time of the class's last deduction
// (default "2019-01-01 00:00:00").
QString CfgDakaLastDeduction(int branchId, int classId);
bool CfgWriteDakaLastDeduction(int branchId, int classId, const QString& time);

// [skin] path: the skin folder name; an empty value becomes "default" and is written back.
QString CfgSkinPath();
bool CfgWriteSkinPath(const QString& folderName);

// [db]: the database settings page.
QString CfgDbBackupPath(); // default g_appDir + "backup"
bool CfgDbAutoBackup();    // strict, default "1"
bool CfgWriteDbBackupPath(const QString& folder);
bool CfgWriteDbAutoBackup(bool on); // "1" or "0"

// [async] memtpye: server time of the last card-type synchronisation; nothing reads it.
bool CfgWriteAsyncCardTypeSyncTime(const QString& serverTime);
