#pragma once
// The decisions of the class page and its editors, callable without a window.

#include "data/records/records_school.h"
#include "data/records/records_teacher.h"
#include "school/setup/setupcommon.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class CDBRemote;

using ClassBandList = std::vector<std::unique_ptr<ClassTimeBandRec>>;
// The stored bands as the class editor read them, by band id.
using ClassBandReads = std::map<int, ClassTimeBandRec>;

// Grid texts of a band: "每天", "周一".."周日" (a day above 6 as 0) or "%d日" of day + 1; and
// "%s--%s" of from and to.
QString ClassBandDayText(const ClassTimeBandRec& band);
QString ClassBandTimeText(const ClassTimeBandRec& band);
// The day list of a cycle: none for daily, "周一".."周日" weekly, "1日".."31日" monthly.
QStringList ClassBandDayNames(int mode);

// The time-band editor's result into the band: the cycle, the day (-1 for daily) and the
// first and last 5 characters of the time text.
void SetClassBandFromEditor(ClassTimeBandRec& band, int mode, int day, const QString& timeText);
// The time-band editor's OK check: an empty text, or the message (caption "提示").
QString ClassBandEditorProblem(int mode, int day, const QString& timeText);
// "E": a band that is not new becomes changed.
void MarkClassBandChanged(ClassTimeBandRec& band);
// "-": a new band leaves the list (true), any other is marked deleted and stays.
bool TakeClassBandOut(ClassBandList& bands, const ClassTimeBandRec* band);

// What the class editor gathers.
struct ClassForm {
    int courseId = 0;
    QString courseName;
    QString name;
    int teacherId = 0;
    QString teacher;
    int roomId = 0;
    QString room;
    int planNum = 0;
    int lessons = 0;
    int fee = 0;
    float hoursPerClass = 0;
    QDateTime start;
    QDateTime end; // with the time of day that the picker holds
    QString memo;
};
// The form of a stored class: its dates as midnight of their days.
ClassForm ClassFormOf(const ClassRec& cls);
// The editor's OK check, one line each ending in "\r\n"; empty when the form passes.
QString ClassFormProblems(const ClassForm& form, const QDateTime& now);
// A new class of the form, with the course's material fee, status 0.
ClassRec NewClassFromForm(const ClassForm& form, const CourseRec* course, int companyId, int branchId,
                          const TeacherRec& oper);
// A stored class takes the form; fee, lessons and hours stay its own, except that a fee (or
// a material fee) of 0 takes the course's.
void ApplyClassForm(ClassRec& cls, const ClassForm& form, const CourseRec* course, const TeacherRec& oper);

// Writes the editor's bands for the class inside the caller's transaction by their marks (new,
// changed, deleted), a stored band only while it holds what the editor read; the first failure
// stops with its step's caption.
[[nodiscard]] int SaveClassBands(CDBRemote& store, const ClassBandReads& read, ClassBandList& bands, int classId, int branchId,
                   const TeacherRec& oper, StoreFailure& failure);
// The bands as read, before the editor marks any.
ClassBandReads ClassBandReadsOf(const ClassBandList& bands);
// The new class and its bands in one transaction; the class id goes into cls on success only.
[[nodiscard]] int SaveNewClass(CDBRemote& store, ClassRec& cls, ClassBandList& bands, const TeacherRec& oper,
                 StoreFailure& failure);
// The changed class and its bands in one transaction.
[[nodiscard]] int SaveChangedClass(CDBRemote& store, const ClassRec& read, const ClassRec& cls, const ClassBandReads& readBands,
                     ClassBandList& bands, const TeacherRec& oper, StoreFailure& failure);
// Deletes the class and its bands in one transaction unless it has students or trial lessons.
DeleteOutcome DeleteUnusedClass(CDBRemote& store, const ClassRec& read, StoreFailure& failure);
