/*
 * Pins down the helpers for text, numbers, dates, money, files and processes, mostly through
 * tables that pair an input with the exact result expected. Many rows are edge cases where a
 * helper clamps, refuses or falls back, so they serve as the statement of those rules. Three tests
 * replace state of the whole process, namely the clock source, the process starter and the numeric
 * locale, and each puts it back at its end so that later tests are not affected. The file test
 * works inside a temporary directory that goes away with it.
 */
#include "data/text/textutil.h"
#include "data/schemacolumns.h"
#include "msg_recorder.h"
#include "platform/clock.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>

namespace {

// An input and the text it must give; in the loose date table an empty expected text means the
// input is refused.
struct DateCase {
    const char* text;
    const char* expected;
};

// Every text here is accepted, even an empty one: fields out of range are moved to the nearest
// allowed value instead of failing. The year is held to 1970 to 2038, then the month to 1 to 12,
// then the day to the length of that month, so "2021-13-40" becomes December 31. A missing time
// reads as 23:00:00.
TEST(ParseDateTime, ClampsDateFieldsAndDefaultsTheTime)
{
    const DateCase cases[] = {
        {"2020年3月5日", "2020-03-05 23:00:00"},
        {"1969-12-31", "1970-12-31 23:00:00"},
        {"2021-2-30 08:15:00", "2021-02-28 08:15:00"},
        {"2024-2-30", "2024-02-29 23:00:00"},
        {"2100-01-01", "2038-01-01 23:00:00"},
        {"", "1970-01-01 23:00:00"},
        {"2000-2-30", "2000-02-29 23:00:00"},  // divisible by 400: leap
        {"1900-2-30", "1970-02-28 23:00:00"},  // clamped to 1970 first
        {"2021-13-40", "2021-12-31 23:00:00"},
        {"2021-0-0", "2021-01-01 23:00:00"},
        {"2021-06-01 25:00:00", "2021-06-02 01:00:00"}, // the time carries over
    };
    for (const DateCase& c : cases) {
        QDateTime t;
        ASSERT_TRUE(ParseDateTime(QString::fromUtf8(c.text), t)) << c.text;
        EXPECT_EQ(t.toString("yyyy-MM-dd HH:mm:ss").toStdString(), c.expected) << c.text;
    }
}

TEST(LooseDates, DottedFormsOnly)
{
    // A date without a year is put in 2020, and a two-digit year counts from 2000, so "21.3.5" is
    // 2021. Dashes, slashes and a fourth part are refused.
    const DateCase loose[] = {
        {"3.15", "2020-03-15"}, {"21.3.5", "2021-03-05"}, {"2021.3.5", "2021-03-05"},
        {"2021-3-5", ""},       {"2021/3/5", ""},          {"1.2.3.4", ""},
    };
    for (const DateCase& c : loose) {
        std::string out = "unchanged";
        EXPECT_EQ(ParseLooseDateA(c.text, out), c.expected) << c.text;
    }

    QString from, to;
    EXPECT_EQ(ParseDateRange("2021.3.1--2021.6.30", from, to), 0);
    EXPECT_EQ(from, "2021-03-01");
    EXPECT_EQ(to, "2021-06-30");
    // 1 means no range: either the "--" is missing or one end is not in the dotted form.
    EXPECT_EQ(ParseDateRange("2021.3.1", from, to), 1);
    EXPECT_EQ(ParseDateRange("2021.3.1--2021-6-30", from, to), 1);

    QString out;
    // What is not a full dotted date comes back as typed, so a caller cannot take the result for a
    // valid date.
    EXPECT_EQ(NormalizeDottedDate(".5.6", out), ".5.6");
    EXPECT_EQ(NormalizeDottedDate("2021.3.5", out), "2021-03-05");
    EXPECT_EQ(NormalizeDottedDate("2021-3-5", out), "2021-3-5");
}

TEST(SchemaColumns, TextColumnsHaveTheSchemasLengthOthersNone)
{
    // 0 stands both for a column that is not text and for an unknown table, so a caller cannot
    // tell the two apart by the result.
    EXPECT_EQ(SchemaColumnLength("librarys", "lb_strName"), 100);
    EXPECT_EQ(SchemaColumnLength("LIBRARYS", "LB_STRNAME"), 100) << "names are case-insensitive";
    EXPECT_EQ(SchemaColumnLength("roles", "strName"), 100);
    EXPECT_EQ(SchemaColumnLength("librarys", "lb_uId"), 0) << "not a text column";
    EXPECT_EQ(SchemaColumnLength("nosuch", "strName"), 0);
}

TEST(Numbers, StrictRules)
{
    // The whole text must be a number: an optional minus, at least one digit, then at most one
    // point with its fraction, which is cut off towards zero, so "-12.5" gives -12. Anything else
    // gives 0, including a plus sign, a leading blank or an exponent, and 0 is thus no proof that
    // "0" was typed.
    const std::pair<const char*, int> cases[] = {
        {"12.9", 12}, {"-3", -3}, {"3-", 0}, {"1.2.3", 0}, {"+4", 0}, {"", 0},
        {"-", 0},     {".5", 0},  {" 5", 0}, {"1e3", 0},   {"007", 7}, {"-12.5", -12},
        // More digits than a sum in 64 bits is sure to hold.
        {"0000000000000000000042", 42}, {"-000000000000000000042.5", -42}, {"42.0000000000000000000009", 42},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(StrictAtoi(text), value) << text;
        EXPECT_EQ(StrictAtoiW(QString::fromUtf8(text)), value) << text;
    }
    EXPECT_EQ(StrictAtoiW(QStringLiteral("１２")), 0); // full-width digits are not digits
    // Unlike the strict integers, this reads the number at the start and ignores what follows it.
    EXPECT_FLOAT_EQ(TextToFloatW(""), 0.0f);
    EXPECT_FLOAT_EQ(TextToFloatW("12.5abc"), 12.5f);
    // An empty text counts as all digits, so a caller that needs a number has to check for empty
    // as well.
    EXPECT_EQ(IsAllDigits(""), 1);
    EXPECT_EQ(IsAllDigits("0123"), 1);
    EXPECT_EQ(IsAllDigits("12a"), 0);
    EXPECT_EQ(IsAllDigits(QStringLiteral("一二")), 0);
}

TEST(DisplayNumbers, PaddingAndLongNumbers)
{
    // The padding is a least width, eight digits for members and three for staff; a longer number
    // is kept whole, never cut.
    EXPECT_EQ(FormatMemberNo(42), "HY00000042");
    EXPECT_EQ(FormatMemberNo(123456789), "HY123456789");
    EXPECT_EQ(FormatStaffNo(7), "JG007");
    EXPECT_EQ(FormatStaffNo(1000), "JG1000");
}

TEST(Text, UrlEncodeAndUtf8RoundTrip)
{
    QString out;
    // Every byte of the UTF-8 form is encoded, letters too, with lower-case hex digits: "a"
    // becomes %61 and one Chinese character becomes three groups.
    EXPECT_EQ(UrlEncode("a b", out), "%61%20%62");
    EXPECT_EQ(UrlEncode("\n", out), "%0a");
    EXPECT_EQ(UrlEncode("", out), "");
    EXPECT_EQ(UrlEncode(QStringLiteral("书"), out), "%e4%b9%a6");

    // The first character lies outside the basic plane, so it takes two units in a QString and
    // four bytes in UTF-8; the quote and the backslash must pass through without escaping.
    const QString rare = QString::fromUtf8("𠀀张三'\\");
    EXPECT_EQ(Utf8ToWide(WideToUtf8(rare)), rare);
    EXPECT_EQ(WideToUtf8(QString()), "");
    EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), "");
}

TEST(Text, NowTextForms)
{
    // One-digit month, day, hour, minute and second, so that a lost leading zero would show.
    SetClockSource([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
    QString out;
    // The first argument set to 1 leaves out the time; the last one set to 1 leaves out the
    // separators.
    EXPECT_EQ(NowText(0, out, 0), "2026-03-04 05:06:07");
    EXPECT_EQ(NowText(0, out, 1), "20260304050607");
    EXPECT_EQ(NowText(1, out, 0), "2026-03-04");
    EXPECT_EQ(NowText(1, out, 1), "20260304");
    EXPECT_EQ(NowStamp(out), "20260304050607");
    // Without this the fixed time would stay in force for the tests that run later in this
    // process.
    SetClockSource({});
}

TEST(Files, AppendAndDeleteFolders)
{
    QTemporaryDir tmp;
    const QString log = tmp.path() + "/test.log";
    // An empty text means success; a failure returns the path followed by the message.
    EXPECT_EQ(AppendToFile(log, "one\n"), "");
    EXPECT_EQ(AppendToFile(log, "two\n"), "");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "one\ntwo\n");

    // The failure is told by the caller: nothing below the windows shows a box.
    testsupport::MsgRecorder recorder;
    // The folder is missing and is not created for the caller, so opening fails.
    EXPECT_EQ(AppendToFile(tmp.path() + "/missing/x.log", "x"), tmp.path() + "/missing/x.log 打开失败");
    EXPECT_TRUE(recorder.Shown().empty());

    // A tree with a read-only file, a read-only sub-folder and a hidden entry.
    const QString cache = tmp.path() + "/cach";
    QDir().mkpath(cache + "/sub/deeper");
    for (const QString& name : {cache + "/comp1.cach", cache + "/sub/deeper/x", cache + "/.hidden"}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Set only after the files exist, since they could not be created in a read-only folder.
    // Without its write bit, sub does not let an ordinary user remove what is in it, so
    // DeleteFolder has to get past that first.
    QFile::setPermissions(cache + "/comp1.cach", QFileDevice::ReadOwner);
    QFile::setPermissions(cache + "/sub", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(DeleteFolder(cache));
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_FALSE(DeleteFolder(cache)); // nothing to list
    EXPECT_EQ(DeleteFolderContents(tmp.path() + "/none"), 0);
}

TEST(Processes, RunProgramSplitsTheCommandLine)
{
    QString program;
    QStringList args;
    // The starter only records what it is given, so nothing is launched. It holds references to
    // the two locals above and must be replaced before they go out of scope.
    auto previous = SetProcessStarter([&](const QString& p, const QStringList& a) {
        program = p;
        args = a;
        return true;
    });
    // The quotes keep a path with a blank together as one program and are not part of the name
    // passed on.
    EXPECT_EQ(RunProgram("\"/opt/my app/AutoUpdate.exe\" -silent", 0), 1);
    EXPECT_EQ(program, "/opt/my app/AutoUpdate.exe");
    EXPECT_EQ(args, QStringList{"-silent"});
    // The recording starter would answer true, so the 0 comes from the empty command line itself.
    EXPECT_EQ(RunProgram("", 1), 0);
    SetProcessStarter([](const QString&, const QStringList&) { return false; });
    EXPECT_EQ(RunProgram("missing", 1), 0);
    SetProcessStarter(previous);
}

} // namespace

namespace {
TEST(Numbers, FormattingAndParsingIgnoreTheLocale)
{
    // A locale with a decimal comma, where one is installed; C.UTF-8 otherwise changes nothing.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the storage the returned pointer refers
    // to.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(StrFormat("%.2f", 12.5), "12.50");
    EXPECT_FLOAT_EQ(TextToFloat("0.50"), 0.5f);
    EXPECT_FLOAT_EQ(TextToFloat("  -3.25x"), -3.25f);
    std::setlocale(LC_NUMERIC, saved.c_str());
}
} // namespace

TEST(Text, MoneyIsRoundedToCentsAndFormattedExactly)
{
    struct Case {
        double amount;
        qint64 cents;
        const char* text;
    };
    // Half a cent rounds up, so 0.005 is one cent. An amount that rounds to nothing loses its sign
    // and shows "0.00", not "-0.00". 0.1f is slightly more than 0.1 as a double and must still
    // give 10 cents.
    const Case cases[] = {
        {0, 0, "0.00"},           {12.5, 1250, "12.50"},         {0.1f, 10, "0.10"},
        {-12.5, -1250, "-12.50"}, {0.005, 1, "0.01"},            {-0.004, 0, "0.00"},
        {262144.01, 26214401, "262144.01"}, {9999999999.99, 999999999999, "9999999999.99"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToCents(c.amount), c.cents) << c.amount;
        EXPECT_EQ(MoneyText(c.amount), c.text) << c.amount;
    }
}

// The money the records carry in floats: an amount is held when it reads back to the same cent
// and fits the DECIMAL(12,2) columns.
TEST(Numbers, MoneyHeldToTheCent)
{
    struct Case {
        double amount;
        bool held;
    };
    // A float has 24 significant bits. From 131072 on its steps are 1/64, wider than a cent:
    // 131072.01 is stored as 131072.015625 and reads back as .02, while 131072.00 and 200000.00
    // are exact. Below that the steps are at most 1/128, so the error stays under half a cent.
    const Case cases[] = {
        {0, true},           {0.01, true},         {0.3, true},           {-850, true},
        {131071.99, true},   {131072.00, true},    {200000.00, true},     {16777216, true},
        {1234567.89, false}, {2097153.01, false},  {16777217, false},     {99999999.99, false},
        {9999999999.99, false}, {1e11, false},     {131072.01, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoneyHeldToTheCent(c.amount), c.held) << QString::number(c.amount, 'f', 2).toStdString();
}

// A date computed on and stored again keeps its year, in every form ParseDateTime reads; a
// text that holds no date reads as ParseDateTime reads it.
TEST(ParseDateTime, DayOfDateTextKeepsTheStoredYear)
{
    struct Case {
        const char* text;
        QDate day;
    };
    // The year is not clamped for a real date, so "1965-05-01" stays in 1965. "1965-02-30" is no
    // real date and takes the path of ParseDateTime: the year goes to 1970 first, then the day to
    // 28.
    const Case cases[] = {
        {"2099-01-01", QDate(2099, 1, 1)},       {"9999-12-31", QDate(9999, 12, 31)},
        {"2040-02-29 10:00:00", QDate(2040, 2, 29)}, {"2020年3月5日", QDate(2020, 3, 5)},
        {"2100年1月1日", QDate(2100, 1, 1)},     {"", QDate(1970, 1, 1)},
        {"1965-05-01", QDate(1965, 5, 1)},       {"1948-02-29", QDate(1948, 2, 29)},
        {"1965年5月1日", QDate(1965, 5, 1)},     {"1900-1-1 00:00:00", QDate(1900, 1, 1)},
        {"abc", QDate(1970, 1, 1)},              {"1965-02-30", QDate(1970, 2, 28)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayOfDateText(QString::fromUtf8(c.text)), c.day) << c.text;
}
