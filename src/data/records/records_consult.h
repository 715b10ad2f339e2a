#pragma once
// Consultations (t_zixun) and trial lessons (t_shiting) of a school branch.

#include <QString>

class dbRow;
template <class Rec>
class ColumnTable;

// Consultation status (uStatu).
enum ConsultationStatus : int {
    kConsultFollowUp = 0,
    kConsultInTrial = 1,
    kConsultTrialTaken = 2,
    kConsultEnrolled = 3,
};

struct ConsultationRec {
    int uSeekId = 0;
    int uLibId = 0;
    int uCompId = 0;
    int uMemId = 0;
    QString strMemName;
    int uSubId = 0;
    QString strSubName;
    QString strNextTime;
    int uTeacher = 0;
    QString strTeacher;
    QString strSeekMode;
    QString strSkContent;
    QString strMemo;
    int uLevl = 0;
    int uStatu = 0;
    QString seekDate;
    int uZxCnt = 1; // consultations of the member, when the list query counts them
    int uAddOper = 0;
    QString strAddOper;

    // Every column but the company; uZxCnt stays 1 when the row has no such column.
    static ConsultationRec FromRemoteRow(const dbRow& row);
};

// Every column of a consultation (server only); the subset an edit writes.
const ColumnTable<ConsultationRec>& ConsultColumns();
constexpr unsigned kConsultEdited = 1u << 8;

struct TrialLessonRec {
    int uId = 0;
    int uCompId = 0;
    int uLibId = 0;
    int uClsId = 0;
    int uMemId = 0;
    QString strShiTingId; // "ST%06d" of the id unless the page gave one
    QString strMemName;
    QString strClsName;
    QString testDate;
    float fHours = 0;
    int uCuCheng = 0;
    QString strCuCheng;
    int uTeacher = 0;
    QString strTeacher;
    int uAddOper = 0;
    QString strAddOper;
    QString addDate;
    int uEditOper = 0;
    QString strEditOper;
    QString editDate;
    int uStatu = 0; // 0 not taken yet, any other value taken
    int uSeekId = 0;
    QString strRemark;

    // Every column but the company.
    static TrialLessonRec FromRemoteRow(const dbRow& row);
};

// Every column of a trial lesson (server only); the subset an edit writes.
const ColumnTable<TrialLessonRec>& TrialColumns();
constexpr unsigned kTrialEdited = 1u << 8;
