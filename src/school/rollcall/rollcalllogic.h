#pragma once
// The roll call's decisions, without a window: the ten-minute repeat guard, the three lists
// with their moves and selections, and which buttons are live.

#include "data/records/records_teacher.h"
#include "school/rollcall/webapi.h"

#include <QDateTime>
#include <QString>

#include <vector>

// Whole minutes from the stored "%Y-%m-%d %H:%M:%S" time to now, truncated toward zero
// (negative when the stored time lies ahead).
qint64 MinutesSinceDeduction(const QString& stored, const QDateTime& now);

// The class's last deduction on this workstation was less than ten minutes ago (or lies
// ahead) and the user holds neither role 1 nor right 98: shows "请勿短时间内对同一个班级进行消课"
// ("重复消课") and gives false.
bool RollCallGuardPasses(int branchId, int classId, const TeacherRec& user);

// One list entry: what is sent, and how it is shown in the list it is in.
struct RollCallEntry : AttendanceEntry {
    RollCallEntry() = default;
    // Made in place in a list: a class of thousands copies each record once.
    RollCallEntry(Kind kind, const ClassMemberRec& member, int serial) : AttendanceEntry{kind, member, {}}, serial(serial)
    {
    }
    RollCallEntry(const TrialLessonRec& trial, int serial) : AttendanceEntry{Trial, {}, trial}, serial(serial) {}
    QString Text(bool asCandidate = false) const;
    int serial = 0; // names the entry's row in the window's lists
};

// The class list, the attendance list and the make-up candidates with their selected rows
// (-1: none). Entries carry copies of their records, so nothing a cache reload frees is held.
class RollCallLists {
public:
    std::vector<RollCallEntry> classList, attendance, candidates;
    int classSel = -1, attendanceSel = -1, candidateSel = -1;

    void Clear();
    // ">" / ">>": class list to attendance; "<" / "<<": attendance to class list (every kind).
    // With nothing selected a message is shown and false returned.
    bool ClassToAttendance(bool all);
    bool AttendanceToClass(bool all);
    // "<" / "<<" of the make-up lists: candidates into the attendance list; ">" / ">>": the
    // make-up entries back to the candidates.
    bool CandidatesToAttendance(bool all);
    bool MakeUpToCandidates(bool all);

    bool SelectedAttendanceIsMakeUp() const;
    bool HasMakeUp() const;
    std::vector<AttendanceEntry> Attendance() const;

private:
    void MoveMakeUpBack(int index);
    void TakeCandidate(int index);
};

struct RollCallButtons {
    bool classOne = false, classAll = false;       // ">" 1163, ">>" 1029
    bool backOne = false, backAll = false;         // "<" 1028, "<<" 1030
    bool makeUpBackOne = false, makeUpBackAll = false; // ">" 1165, ">>" 1033
    bool candidateOne = false, candidateAll = false;   // "<" 1032, "<<" 1034
};
RollCallButtons ButtonsFor(const RollCallLists& lists);
