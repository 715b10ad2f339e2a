#pragma once
// The record of a UM_SYNC_PROGRESS message: a new range 0..nCount for the receiver's
// progress bar and the caption to show with it. It travels by value as the event's
// payload, so it is freed with the event on whichever thread that happens.
// A UM_SYNC_PROGRESS without this payload carries the new position in wParam.

#include <QString>

struct ProgressInfo {
    int nCount = 0;
    QString strText;
};
