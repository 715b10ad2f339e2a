/*
 * Reads and writes the program's settings in cfg.ini, mostly with one small function per value and
 * direction. InitCfgIniPath has to run first, since the readers and writers aim at the path it
 * builds. Values are stored as text, and the readers decide what counts as a number, a flag or a
 * time and which default replaces a missing key. No value is cached here. The getters for the
 * login lock and the skin can also write, to clear or fill their entry.
 */
#include "data/cfgini.h"

#include "data/text/textutil.h"
#include "platform/appdir.h"
#include "platform/inifile.h"

#include <climits>
#include <cstdlib>

QString g_cfgIniPath;

void InitCfgIniPath()
{
    // No separator is added between the two, so g_appDir must already be set and end with one.
    g_cfgIniPath = g_appDir + QStringLiteral("cfg.ini");
}

namespace {

// Buffer lengths: one more than the longest value each reader takes.
constexpr int kLastLen = 30;
constexpr int kLoginLen = 100;
constexpr int kWarningLen = 10;
constexpr int kHolidayFlagLen = 10;
constexpr int kHolidayDayLen = 50;
constexpr int kBookEditLen = 10;
constexpr int kSysLen = 20;
constexpr int kSearchLen = 20;
constexpr int kDakaLen = 200;
constexpr int kSkinLen = 30;
constexpr int kDbLen = 200;

// Marks keys that hold an encoded name. StorableAsKey refuses plain names that begin with it, so
// the two kinds cannot collide.
const QString kLoginKeyPrefix = QStringLiteral("~hex:");

QString Read(const char* section, const QString& key, const QString& def, int bufLen)
{
    return GetPrivateProfileText(QString::fromLatin1(section), key, def, bufLen, g_cfgIniPath);
}

QString Read(const char* section, const char* key, const char* def, int bufLen)
{
    return Read(section, QString::fromLatin1(key), QString::fromLatin1(def), bufLen);
}

bool Write(const char* section, const QString& key, const QString& value)
{
    return WritePrivateProfileText(QString::fromLatin1(section), key, value, g_cfgIniPath);
}

bool Write(const char* section, const char* key, const QString& value)
{
    return Write(section, QString::fromLatin1(key), value);
}

QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The C library's atoi, kept inside int.
int LeadingInt(const QString& text)
{
    // Text without a leading number gives 0, and "12abc" gives 12. strtoll itself stops at the
    // limits of long long, so even an overlong number reaches the clamps below: "3000000000"
    // becomes INT_MAX.
    const std::string bytes = WideToUtf8(text);
    const long long n = std::strtoll(bytes.c_str(), nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

// What the reminder settings page shows: a value that is not a number is 0.
QString ShownThreshold(const char* key, const char* def)
{
    const QString text = Read("WARNING", key, def, kWarningLen);
    return StrictAtoiW(text) != 0 ? text : QStringLiteral("0");
}

int ReminderThreshold(const char* key, const char* def)
{
    return LeadingInt(Read("WARNING", key, def, kWarningLen));
}

bool StrictFlag(const char* section, const char* key, const char* def, int bufLen)
{
    // Any nonzero number counts as on, not only the 1 that Flag writes.
    return StrictAtoiW(Read(section, key, def, bufLen)) != 0;
}

// Blanks that the INI engine trims around a key.
bool IsKeyBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

QString TrimKeyBlanks(const QString& text)
{
    // Example: " bob\t" has five characters; begin stops at 1 and end at 4, so three are kept. In
    // a text of blanks alone the two meet, which gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsKeyBlank(text[begin]))
        ++begin;
    while (end > begin && IsKeyBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool StorableAsKey(const QString& name)
{
    // An '=' would end the key early, a line break would split the entry, and a leading '[' or ';'
    // would read as a section or a comment. The empty test comes first because front() needs at
    // least one character.
    return !name.isEmpty() && !name.contains(u'=') && !name.contains(u'\n') && !name.contains(u'\r')
        && name.front() != u'[' && name.front() != u';'
        && !name.startsWith(kLoginKeyPrefix, Qt::CaseInsensitive);
}

} // namespace

namespace {

// A time as these keys store it, "%Y-%m-%d %H:%M:%S" of a real day and time; anything else
// is damage, which must not pass for a lock or a clock running backwards.
bool IsStoredTime(const QString& text)
{
    if (text.size() != 19 || text[10] != u' ')
        return false;
    const QString dayForm = QStringLiteral("yyyy-MM-dd"), timeForm = QStringLiteral("HH:mm:ss");
    const QDate day = QDate::fromString(text.left(10), dayForm);
    const QTime time = QTime::fromString(text.mid(11), timeForm);
    // Formatting back and comparing admits just the exact zero-padded form, so times that pass can
    // be ordered by plain text comparison.
    return day.isValid() && time.isValid() && day.toString(dayForm) == text.left(10) &&
           time.toString(timeForm) == text.mid(11);
}

} // namespace

QString CfgLastLoginTime()
{
    // Stands in for a missing entry as well as a damaged one, so the result is a well-formed time
    // in both cases.
    const QString kNone = QStringLiteral("2017-11-07 00:00:00");
    const QString last = Read("last", QStringLiteral("logintime"), kNone, kLastLen);
    return IsStoredTime(last) ? last : kNone;
}

bool CfgWriteLastLoginTime(const QString& time)
{
    return Write("last", "logintime", time);
}

QString CfgLoginKeyName(const QString& userName)
{
    // Trimming as the INI engine does makes "bob" and " bob " share one lock entry.
    const QString name = TrimKeyBlanks(userName);
    if (StorableAsKey(name))
        return name;
    // Hex digits cannot upset the INI syntax. Case folding gives names that differ only in case
    // the same key: "A=b" and "a=B" both become "~hex:613d62". An empty name yields the bare
    // prefix.
    return kLoginKeyPrefix + QString::fromLatin1(name.toCaseFolded().toUtf8().toHex());
}

QString CfgLoginLockUntil(const QString& userName)
{
    const QString key = CfgLoginKeyName(userName);
    const QString until = Read("login", key, QString(), kLoginLen);
    if (until.isEmpty() || IsStoredTime(until))
        return until;
    Write("login", key, QString()); // damaged: no lock, and none left behind
    return QString();
}

bool CfgWriteLoginLockUntil(const QString& userName, const QString& time)
{
    return Write("login", CfgLoginKeyName(userName), time);
}

bool CfgWarningBootOn()
{
    // Only a capital Y means on; a missing key or any other text is off.
    return Read("WARNING", "BOOT", "N", kWarningLen) == QStringLiteral("Y");
}

bool CfgWriteWarningBoot(bool on)
{
    return Write("WARNING", "BOOT", on ? QStringLiteral("Y") : QStringLiteral("N"));
}

QString CfgWarningMemForSettings() { return ShownThreshold("MEM", "0"); }
QString CfgWarningBirthForSettings() { return ShownThreshold("BIRTH", "0"); }
QString CfgWarningBookForSettings() { return ShownThreshold("BOOK", "0"); }
QString CfgWarningBkKuCunForSettings() { return ShownThreshold("BKKUCUN", "0"); }
QString CfgWarningCiKaForSettings() { return ShownThreshold("CiKa", "1"); }

QString CfgWarningKeShiLeftForSettings()
{
    return Read("WARNING", "KESHILEFT", "3", kWarningLen);
}

// The default applies only while the key is missing: without a MEM entry this gives 2, but a
// stored text with no leading number gives 0.
int CfgWarningMemForReminders() { return ReminderThreshold("MEM", "2"); }
int CfgWarningBirthForReminders() { return ReminderThreshold("BIRTH", "1"); }
int CfgWarningBookForReminders() { return ReminderThreshold("BOOK", "0"); }
int CfgWarningBkKuCunForReminders() { return ReminderThreshold("BKKUCUN", "0"); }
int CfgWarningCiKaForReminders() { return ReminderThreshold("CiKa", "0"); }
int CfgWarningKeShiLeftForReminders() { return ReminderThreshold("KESHILEFT", "5"); }

int CfgWarningExpDays()
{
    return StrictAtoiW(Read("WARNING", "EXPDAYS", "30", kWarningLen));
}

bool CfgWriteWarningMem(const QString& typed) { return Write("WARNING", "MEM", typed); }
bool CfgWriteWarningBirth(const QString& typed) { return Write("WARNING", "BIRTH", typed); }
bool CfgWriteWarningBook(const QString& typed) { return Write("WARNING", "BOOK", typed); }
bool CfgWriteWarningBkKuCun(const QString& typed) { return Write("WARNING", "BKKUCUN", typed); }
bool CfgWriteWarningCiKa(const QString& typed) { return Write("WARNING", "CiKa", typed); }
bool CfgWriteWarningKeShiLeft(const QString& typed) { return Write("WARNING", "KESHILEFT", typed); }

bool CfgWriteWarningExpDays(int days)
{
    return Write("WARNING", "EXPDAYS", QString::number(days));
}

bool CfgHolidayUse()
{
    return StrictFlag("holiday", "use", "0", kHolidayFlagLen);
}

QString CfgHolidayFrom()
{
    return Read("holiday", "from", "", kHolidayDayLen);
}

QString CfgHolidayTo()
{
    return Read("holiday", "to", "", kHolidayDayLen);
}

float CfgHolidayBkAdd()
{
    return TextToFloatW(Read("holiday", "bkAdd", "0.5", kHolidayFlagLen));
}

int CfgHolidayMode()
{
    return StrictAtoiW(Read("holiday", "mode", "0", kHolidayFlagLen));
}

bool CfgWriteHolidayUse(bool on) { return Write("holiday", "use", Flag(on)); }

bool CfgWriteHolidayFrom(const QDate& day)
{
    return Write("holiday", "from", day.toString(QStringLiteral("yyyy-MM-dd")));
}

bool CfgWriteHolidayTo(const QDate& day)
{
    return Write("holiday", "to", day.toString(QStringLiteral("yyyy-MM-dd")));
}

bool CfgWriteHolidayBkAdd(double amount)
{
    // Two decimals are kept: 0.5 is stored as "0.50" and 1.256 as "1.26".
    return Write("holiday", "bkAdd", QString::asprintf("%.2f", amount));
}

bool CfgWriteHolidayMode(int mode)
{
    return Write("holiday", "mode", QString::number(mode));
}

bool HolidayWindowContains(const QString& day, const QString& from, const QString& to)
{
    // Comparing as text follows the calendar only because the days are zero-padded yyyy-MM-dd, so
    // day must come in that form too. Both ends are inside the window. An empty from puts no lower
    // limit, as day is then compared with itself. An empty to means a single day: with from on the
    // 3rd and no to, only the 3rd is inside. With both empty, every day is inside.
    const QString first = from.isEmpty() ? day : from;
    const QString last = to.isEmpty() ? first : to;
    return QString::compare(day, first, Qt::CaseSensitive) >= 0
        && QString::compare(day, last, Qt::CaseSensitive) <= 0;
}

bool CfgBookEditRequiresShelf() { return StrictFlag("bookedit", "shujia", "0", kBookEditLen); }
bool CfgBookEditRequiresCategory() { return StrictFlag("bookedit", "bkCls", "0", kBookEditLen); }
bool CfgBookEditRequiresAuthor() { return StrictFlag("bookedit", "author", "0", kBookEditLen); }
bool CfgBookEditRequiresPress() { return StrictFlag("bookedit", "press", "0", kBookEditLen); }
bool CfgBookEditRequiresPrice() { return StrictFlag("bookedit", "price", "0", kBookEditLen); }
bool CfgWriteBookEditRequiresShelf(bool on) { return Write("bookedit", "shujia", Flag(on)); }
bool CfgWriteBookEditRequiresCategory(bool on) { return Write("bookedit", "bkCls", Flag(on)); }
bool CfgWriteBookEditRequiresAuthor(bool on) { return Write("bookedit", "author", Flag(on)); }
bool CfgWriteBookEditRequiresPress(bool on) { return Write("bookedit", "press", Flag(on)); }
bool CfgWriteBookEditRequiresPrice(bool on) { return Write("bookedit", "price", Flag(on)); }

bool CfgWriteAppTitle(const QString& name) { return Write("app", "title", name); }
bool CfgWriteAppUsrName(const QString& contact) { return Write("app", "usrName", contact); }
bool CfgWriteAppAddr(const QString& address) { return Write("app", "addr", address); }
bool CfgWriteAppPhone(const QString& phone) { return Write("app", "phone", phone); }

bool CfgEditFillEmptyOnly()
{
    return GetPrivateProfileInt(QStringLiteral("edit"), QStringLiteral("chkBlank"), 0, g_cfgIniPath) != 0;
}

bool CfgWriteEditFillEmptyOnly(bool on) { return Write("edit", "chkBlank", Flag(on)); }

bool CfgSysAutoBookId()
{
    return StrictFlag("sys", "autoBookId", "1", kSysLen);
}

bool CfgWriteSysAutoBookId(bool on) { return Write("sys", "autoBookId", Flag(on)); }

int CfgSearchPageSize()
{
    return StrictAtoiW(Read("search", "pageSize", "50", kSearchLen));
}

bool CfgWriteSearchPageSize(int rows)
{
    // A 0 is stored as 20, so this writer never leaves a page size of zero; other numbers go
    // through unchanged. The 50 in the reader applies only while the key is missing.
    return Write("search", "pageSize", QString::number(rows == 0 ? 20 : rows));
}

namespace {
QString DakaKey(int branchId, int classId)
{
    // The dash keeps the pairs apart: branch 1 with class 23 gives "1-23", branch 12 with class 3
    // gives "12-3".
    return QString::asprintf("%d-%d", branchId, classId);
}
} // namespace

QString CfgDakaLastDeduction(int branchId, int classId)
{
    // A class with no entry yet gets this fixed early time instead of an empty text.
    return Read("DAKA", DakaKey(branchId, classId), QStringLiteral("2019-01-01 00:00:00"), kDakaLen);
}

bool CfgWriteDakaLastDeduction(int branchId, int classId, const QString& time)
{
    return Write("DAKA", DakaKey(branchId, classId), time);
}

QString CfgSkinPath()
{
    QString skin = Read("skin", "path", "", kSkinLen);
    // An empty entry is filled at once, so that the file then names the folder in use. As kSkinLen
    // is 30, at most 29 characters of a stored name are read.
    if (skin.isEmpty()) {
        skin = QStringLiteral("default");
        CfgWriteSkinPath(skin);
    }
    return skin;
}

bool CfgWriteSkinPath(const QString& folderName) { return Write("skin", "path", folderName); }

QString CfgDbBackupPath()
{
    // The default is worked out at each call and not written to the file, so it follows g_appDir
    // until a folder is stored.
    return Read("db", QStringLiteral("bkPath"), g_appDir + QStringLiteral("backup"), kDbLen);
}

bool CfgDbAutoBackup()
{
    // A missing key means on; switching the backup off needs a stored 0.
    return StrictFlag("db", "autoBk", "1", kDbLen);
}

bool CfgWriteDbBackupPath(const QString& folder) { return Write("db", "bkPath", folder); }
bool CfgWriteDbAutoBackup(bool on) { return Write("db", "autoBk", Flag(on)); }

bool CfgWriteAsyncCardTypeSyncTime(const QString& serverTime)
{
    return Write("async", "memtpye", serverTime);
}
