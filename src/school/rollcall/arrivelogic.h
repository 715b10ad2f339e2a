#pragma once
// What the arrival list decides without a window: the status texts and colours, the rows of
// today and the marking of one student's row of one day.

#include "data/records/records_school.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

class CDBRemote;

// Arrival status (uStatu of t_arrive).
enum ArrivalStatus : int {
    kArrived = 0,
    kAbsent = 1,
    kOnLeave = 2,
    kUnreachable = 3,
};

// "已到(0)" ... "联系不上(3)"; empty for any other value.
QString ArrivalStatusText(int status);
QColor ArrivalStatusColor(int status);

// The branch's arrival rows of today, ordered by class; 0, or 1 when the query failed.
[[nodiscard]] int ListTodayArrivals(CDBRemote& store, int branchId, std::vector<std::unique_ptr<ClassMemberRec>>& list);

// The refusal of a mark on a row (empty when it may run); "nothing" is set when the mark has
// nothing to do (an arrived student marked arrived).
QString ArrivalMarkRefusal(const ClassMemberRec& rec, int newStatus, bool& nothing);

// Sets the status of the student's row of that class on the record's day only; the record
// takes the new status after success. 0 or the statement's code.
[[nodiscard]] int MarkArrival(CDBRemote& store, ClassMemberRec& rec, int newStatus);
