#pragma once
// The SQL condition of a birthday window, shared by the home page's counts and the reminders.

#include <QDate>

#include <string>

// The condition that the birthday ("%m-%d" of `column`) falls from `first` up to `days` days
// later, both ends included; a window that crosses the new year takes the days on both sides of
// it. A negative window holds nothing; one of a year or more holds every birthday.
std::string BirthdayWindowCondition(const QDate& first, int days, const char* column = "mem_strBirth");
