#pragma once
// The school editors' writes after their dialogs. An edit sets only the columns the editor
// changed, and only while each still holds what the page read; a delete after its confirmation
// goes only while the row still holds what the page showed. When another desk came first
// nothing is written and the call gives 1 with "<record>已被其他操作修改，请刷新后重试".

#include "data/records/records_consult.h"
#include "data/records/records_school.h"
#include "data/records/records_teacher.h"

class CDBRemote;

[[nodiscard]] int UpdateSubjectChanges(CDBRemote& store, const SubjectRec& read, const SubjectRec& edited);
[[nodiscard]] int DeleteSubjectAsRead(CDBRemote& store, const SubjectRec& read);
[[nodiscard]] int UpdateTimeBandChanges(CDBRemote& store, const TimeBandRec& read, const TimeBandRec& edited);
[[nodiscard]] int DeleteTimeBandAsRead(CDBRemote& store, const TimeBandRec& read);
// The course's changed fees, lessons, hours and name go on to its classes.
[[nodiscard]] int UpdateCourseChanges(CDBRemote& store, const CourseRec& read, const CourseRec& edited);
[[nodiscard]] int DeleteCourseAsRead(CDBRemote& store, const CourseRec& read);
[[nodiscard]] int UpdateClassroomChanges(CDBRemote& store, const ClassroomRec& read, const ClassroomRec& edited);
[[nodiscard]] int DeleteClassroomAsRead(CDBRemote& store, const ClassroomRec& read);
[[nodiscard]] int UpdateClassChanges(CDBRemote& store, const ClassRec& read, const ClassRec& edited);
[[nodiscard]] int DeleteClassAsRead(CDBRemote& store, const ClassRec& read);
[[nodiscard]] int UpdateConsultationChanges(CDBRemote& store, const ConsultationRec& read, const ConsultationRec& edited);
[[nodiscard]] int DeleteConsultationAsRead(CDBRemote& store, const ConsultationRec& read);
[[nodiscard]] int UpdateTrialLessonChanges(CDBRemote& store, const TrialLessonRec& read, const TrialLessonRec& edited);
[[nodiscard]] int DeleteTrialLessonAsRead(CDBRemote& store, const TrialLessonRec& read);
// The status is not the editor's: locking and unlocking are commands of their own.
[[nodiscard]] int UpdateTeacherChanges(CDBRemote& store, const TeacherRec& read, const TeacherRec& edited);
[[nodiscard]] int DeleteTeacherAsRead(CDBRemote& store, const TeacherRec& read);
// A class's weekly slot as the class editor read it.
[[nodiscard]] int UpdateClassBandChanges(CDBRemote& store, const ClassTimeBandRec& read, const ClassTimeBandRec& edited);
[[nodiscard]] int DeleteClassBandAsRead(CDBRemote& store, const ClassTimeBandRec& read);
