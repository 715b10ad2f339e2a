/*
 * Converts dates, numbers and money between values and texts, and does small file and process
 * jobs. ParseDateTime and DayOfDateText share ScanDateFields, which writes only the fields it
 * finds, so the caller's starting values decide what a missing part means. Amounts are rounded by
 * ToCents before CentsText prints them through StrFormat, which fixes the decimal point. Failures
 * come back as fallback values or return codes.
 */
#include "data/text/textutil.h"

#include "platform/clock.h"
#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <charconv>
#include <cmath>
#include <clocale>
#include <cmath>
#include <locale.h>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <vector>

QString& NowText(int dateOnly, QString& out, int compact)
{
    static const char* const forms[2][2] = {
        {"yyyy-MM-dd HH:mm:ss", "yyyyMMddHHmmss"},
        {"yyyy-MM-dd", "yyyyMMdd"},
    };
    out = ClockNow().toString(QLatin1String(forms[dateOnly ? 1 : 0][compact ? 1 : 0]));
    return out;
}

QString& NowStamp(QString& out)
{
    return NowText(0, out, 1);
}

namespace {
bool IsLeapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since it indexes the table; ParseDateTime clamps it first.
int MonthLength(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The fields of a date text as far as they are there ("年" and "月" read as "-"); the others
// keep what they hold.
void ScanDateFields(const QString& text, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    QString t = text;
    t.replace(QStringLiteral("年"), QStringLiteral("-")).replace(QStringLiteral("月"), QStringLiteral("-"));
    if (t.isEmpty())
        return;
    const std::string bytes = WideToCodePage(t);
    // Ten bytes or more may hold a time after the date. sscanf stops at the first mismatch and
    // leaves the later fields alone, so "2024-02-05" keeps the caller's hour.
    if (bytes.size() > 9)
        std::sscanf(bytes.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    else
        std::sscanf(bytes.c_str(), "%d-%d-%d", &year, &month, &day);
}
} // namespace

bool ParseDateTime(const QString& text, QDateTime& out)
{
    // Missing parts fall back to these values: a date without a time means 23:00 of that day, and
    // an empty text gives 1970-01-01 23:00.
    int year = 1970, month = 1, day = 1, hour = 23, minute = 0, second = 0;
    ScanDateFields(text, year, month, day, hour, minute, second);
    year = Clamp(year, 1970, 2038);
    month = Clamp(month, 1, 12);
    // The day is limited last, because its bound needs the clamped year and month: 2023-2-31
    // becomes 2023-02-28.
    day = Clamp(day, 1, MonthLength(year, month));
    // Time fields are not clamped: like mktime, an hour of 25 carries into the next day.
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    out = QDateTime(QDate(year, month, day), QTime(0, 0)).addSecs(seconds);
    return out.isValid();
}

QDate DayOfDateText(const QString& text)
{
    // Starting from zeros makes a partial date invalid here: "2024-5" has day 0 and goes on to
    // ParseDateTime, which gives 2024-05-01, while "2045-03-01" is returned as it stands.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ScanDateFields(text, year, month, day, hour, minute, second);
    const QDate stored(year, month, day);
    if (stored.isValid() && year >= 1000 && year <= 9999)
        return stored;
    QDateTime when;
    ParseDateTime(text, when);
    return when.date();
}

QString& NormalizeDottedDate(const QString& text, QString& out)
{
    // A dot at the very start does not count. "2024.3.5" becomes "2024-03-05".
    if (text.indexOf(QLatin1Char('.')) > 0) {
        int y = 0, m = 0, d = 0;
        std::sscanf(WideToCodePage(text).c_str(), "%d.%d.%d", &y, &m, &d);
        out = QString::asprintf("%d-%02d-%02d", y, m, d);
    } else {
        out = text;
    }
    return out;
}

// The number of dots chooses the form: "3.5" is a month and day of 2020, "24.3.5" gets 2000 added
// and becomes "2024-03-05", and another count leaves out empty, which ParseDateRange takes as
// failure.
std::string& ParseLooseDateA(const std::string& text, std::string& out)
{
    std::string t = text;
    int dots = 0;
    for (char& c : t) {
        if (c == '.') {
            c = '-';
            ++dots;
        }
    }
    int y = 0, m = 0, d = 0;
    if (dots == 1) {
        y = 2020;
        std::sscanf(t.c_str(), "%d-%d", &m, &d);
    } else if (dots == 2) {
        std::sscanf(t.c_str(), "%d-%d-%d", &y, &m, &d);
        if (y < 2000)
            y += 2000;
    } else {
        out.clear();
        return out;
    }
    out = StrFormat("%d-%02d-%02d", y, m, d);
    return out;
}

// "24.3.1--24.3.31" gives 2024-03-01 and 2024-03-31. Without "--" the left half is empty, so the
// result is 1. from and to are written only when both halves give a date text.
int ParseDateRange(const QString& text, QString& from, QString& to)
{
    const int at = text.indexOf(QStringLiteral("--"));
    const QString left = at < 0 ? QString() : text.left(at);
    const QString right = at < 0 ? text : text.mid(at + 2);
    std::string a, b;
    ParseLooseDateA(WideToCodePage(left), a);
    ParseLooseDateA(WideToCodePage(right), b);
    if (a.empty() || b.empty())
        return 1;
    from = CodePageToWide(a);
    to = CodePageToWide(b);
    return 0;
}

std::string WideToUtf8(const QString& text)
{
    return text.toStdString();
}

QString Utf8ToWide(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Utf8ToWide(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

std::string WideToCodePage(const QString& text)
{
    return text.toStdString();
}

QString CodePageToWide(const std::string& text)
{
    return QString::fromStdString(text);
}

// The whole text must be a number, or the result is 0: "12.9" gives 12, "-5" gives -5, "12a" gives
// 0. Digits after the dot are checked but not added.
int StrictAtoi(const char* text)
{
    if (!text || !*text)
        return 0;
    bool dot = false;
    // The integer part as strtol reads it, summed on the way while it cannot overflow.
    long value = 0;
    int digits = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '-' && p == text)
            continue;
        if (c >= '0' && c <= '9') {
            if (!dot && ++digits <= 18)
                value = value * 10 + (c - '0');
            continue;
        }
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        return 0;
    }
    // Eighteen digits fit a 64-bit long; longer numbers go to strtol, which stops at the limits of
    // long instead of overflowing.
    if (digits > 18)
        return static_cast<int>(std::strtol(text, nullptr, 10));
    return static_cast<int>(*text == '-' ? -value : value);
}

int StrictAtoi(const std::string& text)
{
    return StrictAtoi(text.c_str());
}

int StrictAtoiW(const QString& text)
{
    return StrictAtoi(WideToCodePage(text));
}

double LeadingDouble(const char* text)
{
    // atof's rule (leading blanks, a sign, the longest number), but never the locale's
    // decimal comma: Qt sets the C locale from the environment.
    if (!text)
        return 0.0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    // from_chars refuses a leading plus, so it is skipped. "+-5" keeps it and yields 0.0, as atof
    // does.
    if (*text == '+' && text[1] != '-')
        ++text;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    std::from_chars(text, end, value, std::chars_format::general);
    return value;
}

float TextToFloat(const std::string& text)
{
    if (text.empty())
        return 0.0f;
    return static_cast<float>(LeadingDouble(text.c_str()));
}

float TextToFloatW(const QString& text)
{
    return TextToFloat(WideToCodePage(text));
}

// An empty text passes, since no character fails; a sign, a dot or a blank gives 0.
int IsAllDigits(const QString& text)
{
    for (char c : WideToCodePage(text)) {
        if (c < '0' || c > '9')
            return 0;
    }
    return 1;
}

QString FormatMemberNo(int n)
{
    return QString::asprintf("HY%08d", n);
}

QString FormatStaffNo(int n)
{
    return QString::asprintf("JG%03d", n);
}

// text and out must be different objects, because out is emptied before text is read. Letters are
// encoded as well: "A" becomes "%41".
QString& UrlEncode(const QString& text, QString& out)
{
    out.clear();
    static const char hex[] = "0123456789abcdef";
    for (unsigned char b : WideToUtf8(text)) {
        out += QLatin1Char('%');
        out += QLatin1Char(hex[b >> 4]);
        out += QLatin1Char(hex[b & 0xF]);
    }
    return out;
}

QString AppendToFile(const QString& path, const std::string& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return path + QStringLiteral(" 打开失败");
    file.write(text.data(), static_cast<qint64>(text.size()));
    return QString();
}

int RunProgram(const QString& commandLine, int show)
{
    // There is no console window to show or hide here; the program runs detached either way.
    (void)show;
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty())
        return 0;
    const QString program = parts.takeFirst();
    return StartProcess(program, parts) ? 1 : 0;
}

// Removes the contents depth first and then the folder itself. The result is 1 only when the
// folder is gone afterwards; a folder that was not there gives 0.
int DeleteFolderContents(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return 0;
    // Hidden entries are removed too: on this platform a leading "." is an ordinary name,
    // and leaving them would keep the folder alive.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // Comes before the recursion: an ordinary user can list and delete a folder's entries only
        // with read, write and execute rights on it.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ReadOwner |
                                        QFileDevice::ExeOwner);
        // A link to a folder is removed as a file, so the folder it points to keeps its contents.
        if (entry.isDir() && !entry.isSymLink())
            DeleteFolderContents(path);
        else
            QFile::remove(path);
    }
    dir.rmdir(dir.absolutePath());
    return QFileInfo::exists(folder) ? 0 : 1;
}

bool DeleteFolder(const QString& folder)
{
    if (DeleteFolderContents(folder) != 1)
        return false;
    QDir().rmdir(folder);
    return true;
}

QString AppendBackslash(const QString& text)
{
    // The path separator of this platform.
    return text + QLatin1Char('/');
}

std::string StrFormat(const char* fmt, ...)
{
    // Statements need "%f" with a decimal point whatever the user's locale says.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // uselocale changes the calling thread only, and the old locale is put back before returning.
    const locale_t previous = uselocale(cLocale);
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // Measuring uses up one argument list, so the second vsnprintf needs its own.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    uselocale(previous);
    return out;
}

qint64 ToCents(double amount)
{
    // llround is needed because 0.29 * 100.0 is slightly below 29, which a plain cast would turn
    // into 28.
    return static_cast<qint64>(std::llround(amount * 100.0));
}

bool MoneyHeldToTheCent(double amount)
{
    constexpr double kColumnEnd = 9999999999.99;
    // Tested first, because llround has no defined result for NaN, infinity or values beyond its
    // range.
    if (!std::isfinite(amount) || std::fabs(amount) > kColumnEnd)
        return false;
    // Just above 131072 neighbouring floats lie 0.015625 apart: 131072.01 becomes 131072.015625,
    // which is 13107202 cents instead of 13107201, so the answer is false.
    return ToCents(static_cast<float>(amount)) == ToCents(amount);
}

std::string MoneyText(double amount)
{
    return CentsText(ToCents(amount));
}

std::string CentsText(qint64 cents)
{
    // The sign is split off because -5 / 100 is 0 and would lose it: -5 cents print as "-0.05".
    const qint64 whole = cents < 0 ? -cents : cents;
    return StrFormat("%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(whole / 100),
                     static_cast<long long>(whole % 100));
}

QString MoneyTextW(double amount)
{
    return QString::fromStdString(MoneyText(amount));
}

QString CentsTextW(qint64 cents)
{
    return QString::fromStdString(CentsText(cents));
}
