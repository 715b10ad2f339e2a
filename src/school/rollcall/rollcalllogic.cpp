/*
 * Decides what the roll call allows and keeps its three lists in step with their selections. A
 * move copies the entry to the end of the target list, selects it there, erases it from the source
 * and then picks the source's new selection from the shrunken size. The window's button states are
 * derived afresh from these lists by ButtonsFor. The repeat guard stands apart from the lists and
 * works on the stored time of the class's last deduction.
 */
#include "school/rollcall/rollcalllogic.h"

#include "data/cfgini.h"
#include "data/rights.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <algorithm>

namespace {

constexpr int kRepeatRight = 98;
constexpr qint64 kRepeatMinutes = 10;

bool Valid(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// The row selected after the entry at index left a list: the same index, or the previous
// one when the last was taken.
int AfterRemoval(int index, std::size_t size)
{
    // The size is the one after the removal: taking row 2 of three leaves 2 and selects min(2, 1)
    // = 1, while taking row 0 keeps 0, now the entry that moved up.
    if (size == 0)
        return -1;
    return std::min(index, static_cast<int>(size) - 1);
}

// The previous row, or the first when the first was taken.
int PreviousOrFirst(int index, std::size_t size)
{
    if (size == 0)
        return -1;
    // Taking row 2 selects row 1; taking row 0 gives max(-1, 0) = 0, the entry that moved up.
    return std::max(index - 1, 0);
}

} // namespace

qint64 MinutesSinceDeduction(const QString& stored, const QDateTime& now)
{
    QDateTime last;
    ParseDateTime(stored, last);
    // Integer division drops the started minute: 599 seconds give 9 and still block, 600 give 10
    // and pass the guard.
    return last.secsTo(now) / 60;
}

// Only reads the stored time; whoever completes a deduction has to store the new one, or the next
// check compares with the old.
bool RollCallGuardPasses(int branchId, int classId, const TeacherRec& user)
{
    const qint64 minutes = MinutesSinceDeduction(CfgDakaLastDeduction(branchId, classId), ClockNow());
    if (minutes >= kRepeatMinutes || UserHasRight(user, kRepeatRight))
        return true;
    ShowMessageBox(QStringLiteral("请勿短时间内对同一个班级进行消课"), QStringLiteral("重复消课"), MB_OK);
    return false;
}

QString RollCallEntry::Text(bool asCandidate) const
{
    switch (kind) {
    case Trial:
        return trial.strMemName + QStringLiteral("[试听]");
    case MakeUp:
        return asCandidate ? member.strMemName : member.strMemName + QStringLiteral("[补课]");
    case Regular:
        break;
    }
    return member.uStatu == kClsMemArrears ? member.strMemName + QStringLiteral("<欠费>") : member.strMemName;
}

// The candidates and their selection stay, since they come from the separately chosen make-up
// class. Make-up entries already in the attendance list are dropped, not handed back.
void RollCallLists::Clear()
{
    classList.clear();
    attendance.clear();
    classSel = attendanceSel = -1;
}

namespace {

// ">" / ">>" between the class list and the attendance list: the selected entry (or all, in
// order) goes over and is selected there.
bool MoveEntries(std::vector<RollCallEntry>& from, int& fromSel, std::vector<RollCallEntry>& to, int& toSel,
                 bool all)
{
    if (all) {
        if (from.empty())
            return true;
        // Taken before the insert, so it is the first entry that came over: three entries added to
        // a list of two select row 2.
        toSel = static_cast<int>(to.size());
        to.insert(to.end(), from.begin(), from.end());
        from.clear();
        fromSel = -1;
        return true;
    }
    if (!Valid(fromSel, from.size())) {
        ShowMessageBox(QStringLiteral("请选中要操作学员"), QStringLiteral("提示"), MB_OK);
        return false;
    }
    // The copy must come before the erase, which shifts the later entries and makes the index name
    // another student.
    to.push_back(from[fromSel]);
    toSel = static_cast<int>(to.size()) - 1;
    from.erase(from.begin() + fromSel);
    fromSel = AfterRemoval(fromSel, from.size());
    return true;
}

} // namespace

bool RollCallLists::ClassToAttendance(bool all)
{
    return MoveEntries(classList, classSel, attendance, attendanceSel, all);
}

bool RollCallLists::AttendanceToClass(bool all)
{
    // The kind travels with the entry, so a make-up student put into the class list is still one
    // when moved to attendance again.
    return MoveEntries(attendance, attendanceSel, classList, classSel, all);
}

// The index must be valid; the callers check it.
void RollCallLists::TakeCandidate(int index)
{
    attendance.push_back(candidates[index]);
    attendanceSel = static_cast<int>(attendance.size()) - 1;
    candidates.erase(candidates.begin() + index);
    candidateSel = PreviousOrFirst(index, candidates.size());
}

bool RollCallLists::CandidatesToAttendance(bool all)
{
    if (all) {
        // Runs from the end so that each erase leaves the indexes still to come unchanged.
        // Candidates A, B, C therefore arrive as C, B, A, with A selected last.
        for (int i = static_cast<int>(candidates.size()) - 1; i >= 0; --i)
            TakeCandidate(i);
        return true;
    }
    if (!Valid(candidateSel, candidates.size())) {
        ShowMessageBox(QStringLiteral("请选中补课学员"), QStringLiteral("错误操作"), MB_OK);
        return false;
    }
    TakeCandidate(candidateSel);
    return true;
}

void RollCallLists::MoveMakeUpBack(int index)
{
    candidates.push_back(attendance[index]);
    candidateSel = static_cast<int>(candidates.size()) - 1;
    attendance.erase(attendance.begin() + index);
    attendanceSel = PreviousOrFirst(index, attendance.size());
}

bool RollCallLists::MakeUpToCandidates(bool all)
{
    if (all) {
        // Backwards for the same reason, skipping the other kinds: from M1, R, M2 the candidates
        // get M2, then M1, and R stays as the selected row 0. Without make-up entries nothing
        // changes and the result is still true.
        for (int i = static_cast<int>(attendance.size()) - 1; i >= 0; --i) {
            if (attendance[i].kind == AttendanceEntry::MakeUp)
                MoveMakeUpBack(i);
        }
        return true;
    }
    // Tested apart from the kind, because SelectedAttendanceIsMakeUp is also false when nothing is
    // selected and the user would get the wrong message.
    if (!Valid(attendanceSel, attendance.size())) {
        ShowMessageBox(QStringLiteral("没有选中学员"), QStringLiteral("错误操作"), MB_OK);
        return false;
    }
    if (!SelectedAttendanceIsMakeUp()) {
        ShowMessageBox(QStringLiteral("选中的不是补课学员"), QStringLiteral("错误操作"), MB_OK);
        return false;
    }
    MoveMakeUpBack(attendanceSel);
    return true;
}

bool RollCallLists::SelectedAttendanceIsMakeUp() const
{
    return Valid(attendanceSel, attendance.size()) && attendance[attendanceSel].kind == AttendanceEntry::MakeUp;
}

bool RollCallLists::HasMakeUp() const
{
    return std::any_of(attendance.begin(), attendance.end(),
                       [](const RollCallEntry& e) { return e.kind == AttendanceEntry::MakeUp; });
}

std::vector<AttendanceEntry> RollCallLists::Attendance() const
{
    // Copies just the AttendanceEntry part of each entry, in list order; the row serial is left
    // behind, as it matters only to the window.
    return {attendance.begin(), attendance.end()};
}

RollCallButtons ButtonsFor(const RollCallLists& l)
{
    RollCallButtons b;
    b.classAll = !l.classList.empty();
    b.classOne = b.classAll && Valid(l.classSel, l.classList.size());
    // A selected make-up entry turns this button off and makeUpBackOne on, so the two are never
    // live together. backAll has no such limit and takes make-up entries along.
    b.backOne = Valid(l.attendanceSel, l.attendance.size()) && !l.SelectedAttendanceIsMakeUp();
    b.backAll = !l.attendance.empty();
    b.makeUpBackOne = l.SelectedAttendanceIsMakeUp();
    b.makeUpBackAll = l.HasMakeUp();
    b.candidateOne = Valid(l.candidateSel, l.candidates.size());
    b.candidateAll = !l.candidates.empty();
    return b;
}
