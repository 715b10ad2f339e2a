/*
 * Runs the settings readers and writers against an ini file on disk and pins their defaults,
 * length limits, parsing rules and stored forms. Tests plant text with Put and look at it with Raw
 * or FileBytes, which go around the functions under test, so a reader and a writer that share a
 * mistake cannot hide it. R turns readers of different return types into one Reader that yields
 * text, which lets a single table drive them all. SetUp must set the ini path before any test
 * touches g_cfgIniPath. The holiday window test works on strings alone and needs neither fixture
 * nor file.
 */
#include "data/cfgini.h"
#include "platform/appdir.h"
#include "platform/inifile.h"
#include "app_globals.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <iterator>
#include <vector>

namespace {

using Reader = std::function<QString()>;

QString Text(int n) { return QString::number(n); }
// Flags compare as 1 or 0, the same forms the ini file uses, so an expected value in a table reads
// like a stored one.
QString Text(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
// The default format keeps six significant digits and drops trailing zeros: a stored 0.50 compares
// as 0.5, and zero as 0.
QString Text(float f) { return QString::number(f); }
QString Text(const QString& s) { return s; }

// The return type of f picks the Text overload at compile time. A reader returning double would
// not compile here, because its conversions to int, bool and float are equally good. The callable
// is copied into the closure, so a Reader stays valid after R returns.
template <typename F>
Reader R(F f)
{
    return [f] { return Text(f()); };
}

class CfgIniTest : public testsupport::AppGlobalsTest {
protected:
    void SetUp() override
    {
        // The assertion leaves SetUp at once on failure, and gtest then skips the test body, so no
        // test runs without a path set.
        ASSERT_TRUE(globals.Ok());
        InitCfgIniPath();
    }

    // Writes below the typed writers, so a test can store text they would not produce, such as
    // "3a". The assertion returns only from Put: the calling test goes on after a failed write,
    // and its later expectations fail as well.
    static void Put(const QString& section, const QString& key, const QString& value)
    {
        ASSERT_TRUE(WritePrivateProfileText(section, key, value, g_cfgIniPath)) << key.toStdString();
    }

    static QString Raw(const QString& section, const QString& key)
    {
        // The default text tells an absent key from one that is stored but empty: the first gives
        // <missing>, the second an empty string.
        return GetPrivateProfileText(section, key, QStringLiteral("<missing>"), 1000, g_cfgIniPath);
    }

    static QByteArray FileBytes()
    {
        // Opened without text translation, so line endings are compared as they are on disk. A
        // file that cannot be opened gives an empty array, which fails the comparison with the
        // expected text.
        QFile file(g_cfgIniPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(CfgIniTest, NoFileGivesEachReadersOwnDefault)
{
    // The reader is stored and not called while the table is built; each call happens in the loop
    // below.
    struct Case {
        const char* name;
        Reader read;
        QString expected;
    };
    // Several keys have two readers with different defaults: an absent MEM is 0 on the settings
    // page but 2 for the reminders, and KESHILEFT is 3 against 5. Merging such a pair would change
    // one of the two. The backup path is plain concatenation, so g_appDir has to bring its own
    // trailing separator.
    const std::vector<Case> cases = {
        {"clock guard", R(CfgLastLoginTime), "2017-11-07 00:00:00"},
        {"login lock", R([] { return CfgLoginLockUntil("bob"); }), ""},
        {"start-up reminders", R(CfgWarningBootOn), "0"},
        // The reminder settings page.
        {"settings MEM", R(CfgWarningMemForSettings), "0"},
        {"settings BIRTH", R(CfgWarningBirthForSettings), "0"},
        {"settings BOOK", R(CfgWarningBookForSettings), "0"},
        {"settings BKKUCUN", R(CfgWarningBkKuCunForSettings), "0"},
        {"settings CiKa", R(CfgWarningCiKaForSettings), "1"},
        {"settings KESHILEFT", R(CfgWarningKeShiLeftForSettings), "3"},
        {"EXPDAYS", R(CfgWarningExpDays), "30"},
        // The home page and the current reminders.
        {"reminders MEM", R(CfgWarningMemForReminders), "2"},
        {"reminders BIRTH", R(CfgWarningBirthForReminders), "1"},
        {"reminders BOOK", R(CfgWarningBookForReminders), "0"},
        {"reminders BKKUCUN", R(CfgWarningBkKuCunForReminders), "0"},
        {"reminders CiKa", R(CfgWarningCiKaForReminders), "0"},
        {"reminders KESHILEFT", R(CfgWarningKeShiLeftForReminders), "5"},
        {"holiday use", R(CfgHolidayUse), "0"},
        {"holiday from", R(CfgHolidayFrom), ""},
        {"holiday to", R(CfgHolidayTo), ""},
        {"holiday bkAdd", R(CfgHolidayBkAdd), "0.5"},
        {"holiday mode", R(CfgHolidayMode), "0"},
        {"shelf", R(CfgBookEditRequiresShelf), "0"},
        {"category", R(CfgBookEditRequiresCategory), "0"},
        {"author", R(CfgBookEditRequiresAuthor), "0"},
        {"press", R(CfgBookEditRequiresPress), "0"},
        {"price", R(CfgBookEditRequiresPrice), "0"},
        {"chkBlank", R(CfgEditFillEmptyOnly), "0"},
        {"autoBookId", R(CfgSysAutoBookId), "1"},
        {"pageSize", R(CfgSearchPageSize), "50"},
        {"DAKA", R([] { return CfgDakaLastDeduction(3, 4); }), "2019-01-01 00:00:00"},
        {"bkPath", R(CfgDbBackupPath), g_appDir + "backup"},
        {"autoBk", R(CfgDbAutoBackup), "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read(), c.expected) << c.name;
    // This check has to come before CfgSkinPath below, whose write creates the file.
    EXPECT_FALSE(QFile::exists(g_cfgIniPath)) << "reading must not create the file";

    // The skin is the one reader that writes its default back.
    EXPECT_EQ(CfgSkinPath(), "default");
    // Reads the file itself, since the returned default alone would not show that it was written.
    EXPECT_EQ(Raw("skin", "path"), "default");
}

// An empty path counts as missing here and is overwritten with the default, while any other text
// is returned and left in the file unchanged.
TEST_F(CfgIniTest, SkinKeepsAValueAndReplacesAnEmptyOne)
{
    Put("skin", "path", "");
    EXPECT_EQ(CfgSkinPath(), "default");
    EXPECT_EQ(Raw("skin", "path"), "default");

    Put("skin", "path", "blue");
    EXPECT_EQ(CfgSkinPath(), "blue");
    EXPECT_EQ(Raw("skin", "path"), "blue");
}

// Each reader takes one character less than its buffer. A value that just
// fits is read whole; one character more is cut. Numbers are written with
// leading zeros so that the cut drops the only non-zero digit.
TEST_F(CfgIniTest, ValuesAreCutToEachReadersBuffer)
{
    // TextValue readers return the stored text itself. Number readers convert it, so leading zeros
    // vanish. Shown readers check that it is a number but return it as typed, except that a zero
    // value comes back as a single 0.
    enum Kind { TextValue, Number, Shown };
    struct Case {
        const char* section;
        QString key;
        // The reader's buffer size in characters, one of which is not available to the value: a
        // size of 30 keeps 29.
        int bufLen;
        Kind kind;
        Reader read;
    };
    const std::vector<Case> cases = {
        {"holiday", "from", 50, TextValue, R(CfgHolidayFrom)},
        {"holiday", "to", 50, TextValue, R(CfgHolidayTo)},
        {"DAKA", "3-4", 200, TextValue, R([] { return CfgDakaLastDeduction(3, 4); })},
        {"skin", "path", 30, TextValue, R(CfgSkinPath)},
        {"db", "bkPath", 200, TextValue, R(CfgDbBackupPath)},
        {"WARNING", "KESHILEFT", 10, TextValue, R(CfgWarningKeShiLeftForSettings)},
        {"WARNING", "MEM", 10, Shown, R(CfgWarningMemForSettings)},
        {"WARNING", "BIRTH", 10, Shown, R(CfgWarningBirthForSettings)},
        {"WARNING", "BOOK", 10, Shown, R(CfgWarningBookForSettings)},
        {"WARNING", "BKKUCUN", 10, Shown, R(CfgWarningBkKuCunForSettings)},
        {"WARNING", "CiKa", 10, Shown, R(CfgWarningCiKaForSettings)},
        {"WARNING", "MEM", 10, Number, R(CfgWarningMemForReminders)},
        {"WARNING", "BIRTH", 10, Number, R(CfgWarningBirthForReminders)},
        {"WARNING", "BOOK", 10, Number, R(CfgWarningBookForReminders)},
        {"WARNING", "BKKUCUN", 10, Number, R(CfgWarningBkKuCunForReminders)},
        {"WARNING", "CiKa", 10, Number, R(CfgWarningCiKaForReminders)},
        {"WARNING", "KESHILEFT", 10, Number, R(CfgWarningKeShiLeftForReminders)},
        {"WARNING", "EXPDAYS", 10, Number, R(CfgWarningExpDays)},
        {"holiday", "use", 10, Number, R(CfgHolidayUse)},
        {"holiday", "bkAdd", 10, Number, R(CfgHolidayBkAdd)},
        {"holiday", "mode", 10, Number, R(CfgHolidayMode)},
        {"bookedit", "shujia", 10, Number, R(CfgBookEditRequiresShelf)},
        {"bookedit", "bkCls", 10, Number, R(CfgBookEditRequiresCategory)},
        {"bookedit", "author", 10, Number, R(CfgBookEditRequiresAuthor)},
        {"bookedit", "press", 10, Number, R(CfgBookEditRequiresPress)},
        {"bookedit", "price", 10, Number, R(CfgBookEditRequiresPrice)},
        {"sys", "autoBookId", 20, Number, R(CfgSysAutoBookId)},
        {"search", "pageSize", 20, Number, R(CfgSearchPageSize)},
        {"db", "autoBk", 200, Number, R(CfgDbAutoBackup)},
    };
    // The longest probe is as long as the largest buffer, 200 characters. A case with a bigger
    // buffer needs a longer string here, because left() silently returns less than asked for and
    // the cut would go untested.
    QString letters;
    while (letters.size() < 200)
        letters += QStringLiteral("abcdefghij");
    for (const Case& c : cases) {
        const int keep = c.bufLen - 1;
        const QString label = QString("%1/%2 ").arg(c.section, c.key);
        if (c.kind == TextValue) {
            Put(c.section, c.key, letters.left(keep));
            EXPECT_EQ(c.read(), letters.left(keep)) << (label + "fits").toStdString();
            Put(c.section, c.key, letters.left(keep + 1));
            EXPECT_EQ(c.read(), letters.left(keep)) << (label + "cut").toStdString();
        } else {
            // With a buffer of 10, keep is 9: eight zeros and a 1 fit exactly and read as 1. The
            // longer probe, nine zeros and a 1, loses its last character and reads as 0.
            const QString fits = QString(keep - 1, u'0') + "1";
            Put(c.section, c.key, fits);
            EXPECT_EQ(c.read(), c.kind == Shown ? fits : "1") << (label + "fits").toStdString();
            Put(c.section, c.key, QString(keep, u'0') + "1");
            EXPECT_EQ(c.read(), "0") << (label + "cut").toStdString();
        }
    }
}

// The settings page shows a value that is not a strict number as 0 (and
// KESHILEFT as it is); the home page and the reminders take its leading digits.
TEST_F(CfgIniTest, WarningThresholdsDifferBetweenSettingsAndReminders)
{
    // Pairs the two readers of one stored key, so that both are asked about the same text.
    struct Key {
        const char* name;
        Reader settings;
        Reader reminders;
    };
    const Key keys[] = {
        {"MEM", R(CfgWarningMemForSettings), R(CfgWarningMemForReminders)},
        {"BIRTH", R(CfgWarningBirthForSettings), R(CfgWarningBirthForReminders)},
        {"BOOK", R(CfgWarningBookForSettings), R(CfgWarningBookForReminders)},
        {"BKKUCUN", R(CfgWarningBkKuCunForSettings), R(CfgWarningBkKuCunForReminders)},
        {"CiKa", R(CfgWarningCiKaForSettings), R(CfgWarningCiKaForReminders)},
    };
    // Here shown is what the settings reader gives and used is what the reminders reader gives.
    struct Value {
        const char* stored;
        const char* shown;
        const char* used;
    };
    // The readers part on "3a" and "+4", which the settings reader turns into 0, and on "3.5",
    // which it shows whole while the reminders count 3. Negative numbers pass through both
    // unchanged.
    const Value values[] = {
        {"3a", "0", "3"}, {"3.5", "3.5", "3"}, {"+4", "0", "4"},
        {"-2", "-2", "-2"}, {"", "0", "0"},  {"abc", "0", "0"},
    };
    for (const Key& k : keys) {
        for (const Value& v : values) {
            Put("WARNING", k.name, v.stored);
            EXPECT_EQ(k.settings(), v.shown) << k.name << " = " << v.stored;
            EXPECT_EQ(k.reminders(), v.used) << k.name << " = " << v.stored;
        }
    }
    // Tested apart from the table because the settings reader of this key does no number check and
    // hands back "3a" where the others give 0.
    Put("WARNING", "KESHILEFT", "3a");
    EXPECT_EQ(CfgWarningKeShiLeftForSettings(), "3a");
    EXPECT_EQ(CfgWarningKeShiLeftForReminders(), 3);
}

// Covers what happens to text that is present but odd. A stored value that is empty or unreadable
// becomes 0 and does not fall back to the default: an empty autoBookId reads as 0 although an
// absent one reads as 1.
TEST_F(CfgIniTest, FlagsAndNumbersFollowTheirReadersRule)
{
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        Reader read;
        QString expected;
    };
    // The strict rule refuses trailing letters and a plus sign but drops a fraction, so "3a" gives
    // 0 and "12.9" gives 12. The leading-integer rule takes the 3 from "3a". Flags are on for any
    // number other than zero, which is why 2 reads as 1.
    const std::vector<Case> cases = {
        // Exact text: only "Y" itself.
        {"WARNING", "BOOT", "Y", R(CfgWarningBootOn), "1"},
        {"WARNING", "BOOT", "y", R(CfgWarningBootOn), "0"},
        {"WARNING", "BOOT", "YES", R(CfgWarningBootOn), "0"},
        // StrictAtoi.
        {"WARNING", "EXPDAYS", "3a", R(CfgWarningExpDays), "0"},
        {"WARNING", "EXPDAYS", "12.9", R(CfgWarningExpDays), "12"},
        {"search", "pageSize", "3a", R(CfgSearchPageSize), "0"},
        {"holiday", "use", "1a", R(CfgHolidayUse), "0"},
        {"holiday", "use", "2", R(CfgHolidayUse), "1"},
        {"holiday", "mode", "+1", R(CfgHolidayMode), "0"},
        {"bookedit", "price", "2", R(CfgBookEditRequiresPrice), "1"},
        {"sys", "autoBookId", "", R(CfgSysAutoBookId), "0"},
        {"db", "autoBk", "yes", R(CfgDbAutoBackup), "0"},
        // Leading integer.
        {"edit", "chkBlank", "3a", R(CfgEditFillEmptyOnly), "1"},
        {"edit", "chkBlank", "x1", R(CfgEditFillEmptyOnly), "0"},
        // Decimal.
        {"holiday", "bkAdd", "1.5x", R(CfgHolidayBkAdd), "1.5"},
        {"holiday", "bkAdd", "", R(CfgHolidayBkAdd), "0"},
    };
    for (const Case& c : cases) {
        Put(c.section, c.key, c.stored);
        EXPECT_EQ(c.read(), c.expected) << c.section << "/" << c.key << " = " << c.stored;
    }
}

// Every writer, the whole file compared: key spelling and case, value forms,
// and that every reader then agrees with what the pages saved.
TEST_F(CfgIniTest, WritersStoreTheTablesKeysAndForms)
{
    // Sections and keys land in the file in the order they are first written, so the order of
    // these calls is part of the expected text below. Moving a call means moving its line there
    // too.
    CfgWriteLastLoginTime("2024-05-01 08:00:00");
    CfgWriteLoginLockUntil("bob", "2024-05-01 08:10:00");
    CfgWriteWarningBirth("4");
    CfgWriteWarningBook("9");
    CfgWriteWarningMem("7");
    CfgWriteWarningCiKa("2");
    CfgWriteWarningBkKuCun("3");
    CfgWriteWarningBoot(true);
    CfgWriteWarningKeShiLeft("6");
    CfgWriteWarningExpDays(45);
    CfgWriteHolidayMode(1);
    CfgWriteHolidayFrom(QDate(2024, 5, 1));
    CfgWriteHolidayTo(QDate(2024, 5, 3));
    CfgWriteHolidayBkAdd(0.5);
    CfgWriteHolidayUse(true);
    CfgWriteBookEditRequiresShelf(true);
    CfgWriteBookEditRequiresCategory(false);
    CfgWriteBookEditRequiresAuthor(true);
    CfgWriteBookEditRequiresPress(false);
    CfgWriteBookEditRequiresPrice(true);
    CfgWriteAppTitle(QStringLiteral(u"城东书馆"));
    CfgWriteAppUsrName(QStringLiteral(u"张三"));
    CfgWriteAppAddr(QStringLiteral(u"江苏省.南京市.玄武区"));
    CfgWriteAppPhone("13800000000");
    CfgWriteEditFillEmptyOnly(true);
    CfgWriteSysAutoBookId(false);
    // Zero is not stored as a page size; the writer puts 20 in its place, as the expected file
    // shows.
    CfgWriteSearchPageSize(0);
    CfgWriteDakaLastDeduction(3, 4, "2024-05-01 09:00:00");
    CfgWriteSkinPath("blue");
    CfgWriteDbBackupPath("/data/bk");
    CfgWriteDbAutoBackup(false);
    CfgWriteAsyncCardTypeSyncTime("2024-05-01 07:59:59");

    // The comparison text is UTF-8 with bare line feeds and no byte order mark. Two forms differ
    // from the arguments passed: 0.5 is stored with two decimals as 0.50, and the boot flag is a Y
    // while the other flags are 1 or 0.
    const QByteArray expected = QStringLiteral(
        u"[last]\nlogintime=2024-05-01 08:00:00\n"
        u"[login]\nbob=2024-05-01 08:10:00\n"
        u"[WARNING]\nBIRTH=4\nBOOK=9\nMEM=7\nCiKa=2\nBKKUCUN=3\nBOOT=Y\nKESHILEFT=6\nEXPDAYS=45\n"
        u"[holiday]\nmode=1\nfrom=2024-05-01\nto=2024-05-03\nbkAdd=0.50\nuse=1\n"
        u"[bookedit]\nshujia=1\nbkCls=0\nauthor=1\npress=0\nprice=1\n"
        u"[app]\ntitle=城东书馆\nusrName=张三\naddr=江苏省.南京市.玄武区\nphone=13800000000\n"
        u"[edit]\nchkBlank=1\n"
        u"[sys]\nautoBookId=0\n"
        u"[search]\npageSize=20\n"
        u"[DAKA]\n3-4=2024-05-01 09:00:00\n"
        u"[skin]\npath=blue\n"
        u"[db]\nbkPath=/data/bk\nautoBk=0\n"
        u"[async]\nmemtpye=2024-05-01 07:59:59\n").toUtf8();
    EXPECT_EQ(FileBytes().toStdString(), expected.toStdString());

    // For the plain numbers the writers were given, the settings and reminders readers must agree,
    // although they differ on odd text such as "3a".
    const std::pair<Reader, QString> agree[] = {
        {R(CfgWarningBirthForSettings), "4"}, {R(CfgWarningBirthForReminders), "4"},
        {R(CfgWarningBookForSettings), "9"},  {R(CfgWarningBookForReminders), "9"},
        {R(CfgWarningMemForSettings), "7"},   {R(CfgWarningMemForReminders), "7"},
        {R(CfgWarningCiKaForSettings), "2"},  {R(CfgWarningCiKaForReminders), "2"},
        {R(CfgWarningBkKuCunForSettings), "3"}, {R(CfgWarningBkKuCunForReminders), "3"},
        {R(CfgWarningKeShiLeftForSettings), "6"}, {R(CfgWarningKeShiLeftForReminders), "6"},
        {R(CfgWarningBootOn), "1"},           {R(CfgWarningExpDays), "45"},
        {R(CfgHolidayBkAdd), "0.5"},          {R(CfgHolidayMode), "1"},
        {R(CfgSearchPageSize), "20"},         {R(CfgEditFillEmptyOnly), "1"},
    };
    for (const auto& [read, value] : agree)
        EXPECT_EQ(read(), value);

    CfgWriteSearchPageSize(35);
    EXPECT_EQ(CfgSearchPageSize(), 35);
    // Switching the flag off stores an N and leaves the key in place.
    CfgWriteWarningBoot(false);
    EXPECT_EQ(Raw("WARNING", "BOOT"), "N");
}

// The function takes the day as an argument and does not ask the clock, so fixed dates cover every
// case. Both ends belong to the window.
TEST(CfgHolidayWindow, EmptyEndsStandForTodayAndFrom)
{
    struct Case {
        const char* day;
        const char* from;
        const char* to;
        bool applies;
    };
    // An empty from becomes the day asked about, and an empty to becomes from. So 2024-05-02 with
    // from 2024-05-01 and no to is outside, because the window is that one day. Reversed ends
    // match nothing and are not swapped.
    const Case cases[] = {
        {"2024-05-01", "", "", true}, // today only
        {"2024-04-30", "2024-05-01", "2024-05-03", false},
        {"2024-05-01", "2024-05-01", "2024-05-03", true},
        {"2024-05-03", "2024-05-01", "2024-05-03", true},
        {"2024-05-04", "2024-05-01", "2024-05-03", false},
        {"2024-05-01", "2024-05-01", "", true}, // the from day only
        {"2024-05-02", "2024-05-01", "", false},
        {"2024-04-30", "2024-05-01", "", false},
        {"2024-05-02", "", "2024-05-03", true}, // from today
        {"2024-05-04", "", "2024-05-03", false},
        {"2024-05-02", "2024-05-03", "2024-05-01", false}, // reversed window
    };
    for (const Case& c : cases)
        EXPECT_EQ(HolidayWindowContains(c.day, c.from, c.to), c.applies)
            << c.day << " in " << c.from << ".." << c.to;
}

// The key is the branch, a hyphen and the class, so 1-7 and 7-1 are different entries. A pair not
// yet written gives the 2019 default.
TEST_F(CfgIniTest, RollCallTimeIsKeptPerBranchAndClass)
{
    CfgWriteDakaLastDeduction(1, 7, "2024-05-01 09:00:00");
    CfgWriteDakaLastDeduction(2, 7, "2024-05-01 10:00:00");
    EXPECT_EQ(CfgDakaLastDeduction(1, 7), "2024-05-01 09:00:00");
    EXPECT_EQ(CfgDakaLastDeduction(2, 7), "2024-05-01 10:00:00");
    EXPECT_EQ(CfgDakaLastDeduction(1, 8), "2019-01-01 00:00:00");
    EXPECT_EQ(CfgDakaLastDeduction(7, 1), "2019-01-01 00:00:00");
    EXPECT_EQ(Raw("DAKA", "2-7"), "2024-05-01 10:00:00");
}

// A user name is typed at login; whatever it holds, its lock must read back
// and must not damage the file.
// The clock guard's time and the login locks are times or nothing: damage neither stops
// every start nor locks a user out for good.
TEST_F(CfgIniTest, ATimeKeyThatDoesNotParseReadsAsAbsent)
{
    // Covers plain text, impossible dates and times, unpadded fields, a wrong separator, a
    // trailing character and two values of over four million characters. The last one begins with
    // a valid time, so a reader that judged only its first 19 characters would accept it.
    const QString damaged[] = {
        "garbage", "9999-99-99", "9999-99-99 99:99:99", "2024-02-30 10:00:00", "2024-1-1 1:1:1",
        "2024-05-01T10:00:00", "2024-05-01 10:00:00x", QString(4 * 1024 * 1024, u'9'),
        "2030-01-01 00:00:00" + QString(4 * 1024 * 1024, u'x'),
    };
    for (const QString& value : damaged) {
        // Shortened so that a failure does not print millions of characters.
        const std::string label = value.left(40).toStdString();
        Put("last", "logintime", value);
        EXPECT_EQ(CfgLastLoginTime(), "2017-11-07 00:00:00") << label;
        // The order matters: reading the lock is what clears the damaged value, so Raw is asked
        // afterwards. It then gives an empty string and not <missing>, because the key itself
        // stays.
        Put("login", "bob", value);
        EXPECT_EQ(CfgLoginLockUntil("bob"), "") << label;
        EXPECT_EQ(Raw("login", "bob"), "") << label << ": the damage is cleared";
    }
    // Good times pass as they are.
    Put("last", "logintime", "2026-12-15 10:00:01");
    EXPECT_EQ(CfgLastLoginTime(), "2026-12-15 10:00:01");
    CfgWriteLoginLockUntil("bob", "2026-12-15 10:10:00");
    EXPECT_EQ(CfgLoginLockUntil("bob"), "2026-12-15 10:10:00");
}

TEST_F(CfgIniTest, AnyUserNameKeepsItsOwnLock)
{
    // Entries placed before and after the login section show whether a strange name spills into
    // its neighbours.
    Put("skin", "path", "blue");
    CfgWriteLoginLockUntil("bob", "2024-01-01 00:00:00");
    Put("WARNING", "MEM", "7");

    // Each name strains the line format: an equals sign splits key from value, brackets open a
    // section, a semicolon starts a comment, and a line break would begin an entry of its own. The
    // name that looks like an encoded one must not share an entry with the name it encodes.
    const QString names[] = {
        "a=b", "[admin]", "[admin", ";bob", "a]b", "x\ny=1", "x\r\n[WARNING]", "",
        "~hex:613d62", // the encoded form of "a=b" typed as a name
        QStringLiteral(u"张=三"), QStringLiteral(u"李四"),
    };
    // The index becomes the minutes, from 08:00:00 to 08:10:00, so every name gets a different
    // time that still parses. A list of more than 60 names would need another scheme, since minute
    // 60 is no valid time and would read as absent.
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i)
        EXPECT_TRUE(CfgWriteLoginLockUntil(names[i], QString("2024-05-01 08:%1:00").arg(i, 2, 10, QChar('0'))))
            << names[i].toStdString();
    // Read back only after all names are written, so that a later name overwriting an earlier one
    // is noticed.
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i)
        EXPECT_EQ(CfgLoginLockUntil(names[i]), QString("2024-05-01 08:%1:00").arg(i, 2, 10, QChar('0')))
            << names[i].toStdString();

    EXPECT_EQ(CfgLoginLockUntil("bob"), "2024-01-01 00:00:00");
    EXPECT_EQ(CfgLoginLockUntil("a"), "") << "no name may leak into another";
    EXPECT_EQ(Raw("skin", "path"), "blue");
    EXPECT_EQ(CfgWarningMemForReminders(), 7);
    // Fails if the line break in "x\ny=1" or "x\r\n[WARNING]" had reached the file and opened a
    // new entry.
    EXPECT_EQ(Raw("WARNING", "y"), "<missing>");

    // Like plain names, encoded ones match whatever their case.
    EXPECT_EQ(CfgLoginLockUntil("BOB"), "2024-01-01 00:00:00");
    EXPECT_EQ(CfgLoginLockUntil("A=B"), "2024-05-01 08:00:00");
}

} // namespace
