#pragma once
// What the consultation and trial lesson pages decide without a window: the texts and colours
// of their grids, the editors' checks, the listing by age, and the two ways a consultation
// leads on (a trial lesson, a paid enrolment), each in one transaction.

#include "data/records/records_consult.h"
#include "school/students/dlgclsmemlogic.h"

#include <QColor>
#include <QDate>
#include <QString>

#include <memory>
#include <vector>

class CDBRemote;
struct PaymentRec;

// "跟进…", "试听中(1)", "已试听(2)", "已报班(3)", else "未知".
QString ConsultationStatusText(int status);
// "★" repeated level times, drawn in this colour on every row.
QString IntentionStars(int level);
extern const QColor kIntentionStarsColor;
// Whole days from the consultation's date to today (negative for a later date).
int ConsultationAgeDays(const QString& seekDate, const QDate& today);
// "今天", "昨天", "前天", else "%d天前".
QString ConsultationAgeText(int days);
// The row colour by age; an enrolled student's row is green at any age.
QColor ConsultationRowColor(int days, int status);
// The channels of the editor, "到校" the default.
QStringList ConsultationChannels();

// The branch's latest consultation of every student, with the student's number of
// consultations in the branch as uZxCnt, newest date first. 0, or 1 when the query failed.
[[nodiscard]] int ListLatestConsultations(CDBRemote& store, int branchId, std::vector<std::unique_ptr<ConsultationRec>>& list);

// The editor's fields as OK checks them.
struct ConsultForm {
    int memberId = 0;
    QString memberName;
    QString memberCardId;
    int subjectId = 0;
    QString subjectName;
    QString channel = QStringLiteral("到校");
    int teacherId = 0;
    QString teacherName;
    int levelIndex = 0; // level - 1
    QString content;
    QString memo;
    QDate date;
    QDate nextContact;
};
// The editor's presets for a consultation record.
ConsultForm ConsultFormOf(const ConsultationRec& rec);
// Every problem, one line each, in the editor's order; empty when all pass. A consultation
// may not be dated before today, except that a modification keeps the date it had.
QString ConsultFormProblems(const ConsultForm& form, const QDate& today, const QDate& storedDate);
// The record takes the form's values (the student only when takeStudent is set).
void ApplyConsultForm(const ConsultForm& form, ConsultationRec& rec, bool takeStudent);

// "同步状态": when the student has a class membership in the consultation's branch, the
// consultation becomes enrolled. 0 changed, 1 nothing to change, else the statement's code.
[[nodiscard]] int SyncConsultationState(CDBRemote& store, ConsultationRec& rec);

// A new trial lesson (its id and number into rec), only while its class is still there: else 1
// with "班级已被其他操作修改，请刷新后重试" and nothing stored.
[[nodiscard]] int AddTrialLessonOfClass(CDBRemote& store, TrialLessonRec& rec);

// A trial lesson arranged from a consultation: the lesson stored (its id and number into
// trial) and the consultation set in trial with the server's date, in one transaction, only
// while the consultation holds the student, state and date the page read.
EnrolStepFailure ArrangeTrialFromConsultation(CDBRemote& store, ConsultationRec& consult, TrialLessonRec& trial);

// An enrolment from a consultation after the payment dialog's OK: the enrolment as the
// student page writes it and the student's latest consultation of the consultation's branch
// marked enrolled, in one transaction; consult takes state 3 after the commit.
EnrolStepFailure EnrolFromConsultation(CDBRemote& store, ConsultationRec& consult, EnrolmentOrder& order,
                                       PaymentRec& pay, const TeacherRec& oper);

// ---- trial lessons ----

// "已试听√" or "未试听×".
QString TrialStatusText(int status);

struct TrialForm {
    bool autoNumber = true;
    QString number;
    int memberId = 0;
    QString memberName;
    QString memberCardId;
    int classId = 0;
    QString className;
    bool classChosen = false; // a class of the current branch was chosen in this run
    float hours = 1.0f;
    int promoterId = 0;
    QString promoterName;
    QDate date;
    QString remark;
    int branchId = 0;
};
// "试听编号为空（非自动生成模式不能为空）", "请选择试听会员", "请分配试听班级", run together.
QString TrialFormProblems(const TrialForm& form);
// The editor's presets for a stored trial lesson.
TrialForm TrialFormOf(const TrialLessonRec& rec);
// A new trial lesson from the form: the user as adding operator, state 0.
TrialLessonRec NewTrialLesson(const TrialForm& form, int companyId, const TeacherRec& user);
// A modification: the hours only when a class of the current branch was chosen.
void ApplyTrialForm(const TrialForm& form, TrialLessonRec& rec, const TeacherRec& user);
