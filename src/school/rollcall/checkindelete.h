#pragma once
// Deleting a student's check-ins and giving their lessons back to the membership: the one way
// both the attendance query and the student page do it.

#include <QString>

#include <vector>

class CDBRemote;

struct CheckInDeletion {
    int checkInBranchId = 0; // the branch the check-ins were recorded in
    int classId = 0;
    int memberId = 0;
    std::vector<int> ids; // check-in ids (uId of t_daka)
};

struct CheckInDeletionResult {
    enum class Step { kNone, kDelete, kCount };
    Step failedStep = Step::kNone;
    int code = 0;
    QString error;
    int deleted = 0;     // rows this call really deleted
    int costTimes = -1;  // the membership's consumed lessons afterwards (-1: no membership)
    bool Failed() const { return code != 0; }
};

// In one transaction: deletes each check-in of the student and class that still exists and
// lowers the membership's consumed lessons by the rows really deleted (never below 0), then
// spreads the consumption over the enrolment history again. A check-in already deleted, by an
// earlier call or by another desk at the same time, gives nothing back. After a failure nothing
// has changed.
CheckInDeletionResult DeleteCheckIns(CDBRemote& store, const CheckInDeletion& what);
