#include "data/store/birthdaywindow.h"

std::string BirthdayWindowCondition(const QDate& first, int days, const char* column)
{
    const std::string md = std::string("DATE_FORMAT(") + column + ",'%m-%d')";
    if (days < 0)
        return "1=0";
    if (days >= 365)
        return md + " is not null";
    const QDate last = first.addDays(days);
    const std::string from = first.toString(QStringLiteral("MM-dd")).toStdString();
    const std::string to = last.toString(QStringLiteral("MM-dd")).toStdString();
    if (last.year() == first.year())
        return md + " between '" + from + "' and '" + to + "'";
    // From the first day to the year's end, and from its start to the last day.
    return "(" + md + " >= '" + from + "' or " + md + " <= '" + to + "')";
}
