#pragma once
// Shared text, date and number functions. They hold no state.

#include <QDateTime>
#include <QString>
#include <string>

// The form of a day in the forms' date fields and in the records' date texts.
inline const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// The current local time in one of four forms (see the table in textutil.cpp).
QString& NowText(int dateOnly, QString& out, int compact);
// The current local time as "%Y%m%d%H%M%S".
QString& NowStamp(QString& out);

// Date parsers.
bool ParseDateTime(const QString& text, QDateTime& out);
// The day of a date text that is computed on and stored again: a date of any form
// ParseDateTime reads (a time after it left aside) over the whole range of a DATE column, else
// the day ParseDateTime reads, whose years stop at 2038.
QDate DayOfDateText(const QString& text);
QString& NormalizeDottedDate(const QString& text, QString& out);
std::string& ParseLooseDateA(const std::string& text, std::string& out);
[[nodiscard]] int ParseDateRange(const QString& text, QString& from, QString& to);

// Text encodings. Narrow texts are UTF-8.
std::string WideToUtf8(const QString& text);
QString Utf8ToWide(const std::string& text);
QString Utf8ToWide(const char* text);
// The system code page of this platform is the locale's, UTF-8.
std::string WideToCodePage(const QString& text);
QString CodePageToWide(const std::string& text);

// Numbers.
[[nodiscard]] int StrictAtoi(const std::string& text);
[[nodiscard]] int StrictAtoi(const char* text);
[[nodiscard]] int StrictAtoiW(const QString& text);
float TextToFloatW(const QString& text);
float TextToFloat(const std::string& text);
// The C library's atof rule, independent of the locale.
double LeadingDouble(const char* text);
[[nodiscard]] int IsAllDigits(const QString& text);
// Money: an amount in whole cents, rounded half away from zero (the records hold 32-bit floats,
// whose sums are off by fractions of a cent); and the amount rounded to cents as "%.2f" for a
// statement, so that a float's stray digits never reach the server.
qint64 ToCents(double amount);
std::string MoneyText(double amount);
// The same text for a window: a grid cell, a label.
QString MoneyTextW(double amount);
// An amount in whole cents as the same texts.
std::string CentsText(qint64 cents);
QString CentsTextW(qint64 cents);
// Whether an amount survives the 32-bit float the records carry money in, to the cent, and
// fits the DECIMAL(12,2) money columns: every cent up to 131072.00 does, every whole yuan up to
// kMaxWholeMoney; 1234567.89 does not (it reads back as 1234567.88).
bool MoneyHeldToTheCent(double amount);
constexpr int kMaxWholeMoney = 16777216;
constexpr double kMaxCentMoney = 131072.00;

// Display numbers.
QString FormatMemberNo(int n);
QString FormatStaffNo(int n);

// URL encoding: every UTF-8 byte as "%xx".
QString& UrlEncode(const QString& text, QString& out);

// Files and processes.
// Appends the bytes to the file (made when missing); the text to tell the user when it cannot
// be opened (the path and " 打开失败"), else empty.
QString AppendToFile(const QString& path, const std::string& text);
int RunProgram(const QString& commandLine, int show);
int DeleteFolderContents(const QString& folder);
bool DeleteFolder(const QString& folder);
QString AppendBackslash(const QString& text);

// printf-style formatting into a narrow text (statements, display texts).
std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
