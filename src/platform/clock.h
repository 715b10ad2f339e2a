#pragma once
// The clock that every layer reads; tests set it.

#include <QDateTime>
#include <functional>

// The current local time.
QDateTime ClockNow();
// Replaces the clock (an empty function restores the system clock).
void SetClockSource(std::function<QDateTime()> source);
