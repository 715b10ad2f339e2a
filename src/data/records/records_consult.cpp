/*
 * Describes the consultation and trial lesson tables column by column and reads their server rows
 * through those descriptions. Each column's flags decide which subsets it belongs to, so one list
 * serves both reading and editing. The readers select the server columns without the owner column
 * once, keep that selection in a static, and apply it to each row. A new column therefore needs a
 * field and one entry in the table, not a change in the reader.
 */
#include "data/records/records_consult.h"

#include "data/records/columntable.h"
#include "data/dbbase.h"

// The ids and the operator who added the consultation lack kConsultEdited, so they are outside the
// subset an edit writes. uZxCnt has no entry because it is a query's count and not a stored
// column. The table is a local static, built on the first call and shared by reference afterwards.
const ColumnTable<ConsultationRec>& ConsultColumns()
{
    using R = ConsultationRec;
    // The two null arguments stand where the card table names its cache table: these records have
    // server columns only.
    static const ColumnTable<R> table("t_zixun", nullptr, nullptr,
        {
            Col<&R::uSeekId>("uSeekId", kOnServer | kKeyColumn),
            Col<&R::uCompId>("uCompId", kOnServer | kKeyColumn | kOwnerColumn),
            Col<&R::uLibId>("uLibId", kOnServer | kKeyColumn),
            Col<&R::uMemId>("uMemId", kOnServer | kConsultEdited),
            Col<&R::strMemName>("strMemName", kOnServer | kConsultEdited),
            Col<&R::uSubId>("uSubId", kOnServer | kConsultEdited),
            Col<&R::strSubName>("strSubName", kOnServer | kConsultEdited),
            Col<&R::uTeacher>("uTeacher", kOnServer | kConsultEdited),
            Col<&R::strTeacher>("strTeacher", kOnServer | kConsultEdited),
            Col<&R::strSeekMode>("strSeekMode", kOnServer | kConsultEdited),
            Col<&R::strNextTime>("strNextTime", kOnServer | kConsultEdited),
            Col<&R::strSkContent>("strSkContent", kOnServer | kConsultEdited),
            Col<&R::strMemo>("strMemo", kOnServer | kConsultEdited),
            Col<&R::uLevl>("uLevl", kOnServer | kConsultEdited),
            Col<&R::uStatu>("uStatu", kOnServer | kConsultEdited),
            Col<&R::seekDate>("seekDate", kOnServer | kNullWhenEmpty | kConsultEdited),
            Col<&R::uAddOper>("uAddOper", kOnServer),
            Col<&R::strAddOper>("strAddOper", kOnServer),
        });
    return table;
}

// uCompId stays 0 in the result, since the owner column is excluded from the selection. Code that
// needs the company must take it from elsewhere.
ConsultationRec ConsultationRec::FromRemoteRow(const dbRow& r)
{
    static const ColumnSet<ConsultationRec> read = ConsultColumns().Select(kOnServer, kOwnerColumn);
    ConsultationRec c;
    read.Read(c, r);
    // The count only where the list query counts: a count is never an empty cell, and an absent
    // column reads as empty, which leaves the 1 (a column table reads an absent one as 0).
    if (!r.GetString("uZxCnt").isEmpty())
        c.uZxCnt = r.GetInt("uZxCnt");
    return c;
}

// uSeekId is read but lacks kTrialEdited, so the link to the consultation is not part of an edit.
// The operator of the edit belongs to that subset, while the operator who added the lesson does
// not.
const ColumnTable<TrialLessonRec>& TrialColumns()
{
    using R = TrialLessonRec;
    static const ColumnTable<R> table("t_shiting", nullptr, nullptr,
        {
            Col<&R::uId>("uId", kOnServer | kKeyColumn),
            Col<&R::uCompId>("uCompId", kOnServer | kKeyColumn | kOwnerColumn),
            Col<&R::uLibId>("uLibId", kOnServer | kKeyColumn),
            Col<&R::uSeekId>("uSeekId", kOnServer),
            Col<&R::uClsId>("uClsId", kOnServer | kTrialEdited),
            Col<&R::uMemId>("uMemId", kOnServer | kTrialEdited),
            Col<&R::strShiTingId>("strShiTingId", kOnServer | kTrialEdited),
            Col<&R::strMemName>("strMemName", kOnServer | kTrialEdited),
            Col<&R::strClsName>("strClsName", kOnServer | kTrialEdited),
            Col<&R::testDate>("testDate", kOnServer | kTrialEdited),
            Col<&R::uCuCheng>("uCuCheng", kOnServer | kTrialEdited),
            Col<&R::strCuCheng>("strCuCheng", kOnServer | kTrialEdited),
            Col<&R::uTeacher>("uTeacher", kOnServer | kTrialEdited),
            Col<&R::strTeacher>("strTeacher", kOnServer | kTrialEdited),
            Col<&R::fHours>("fHours", kOnServer | kTrialEdited),
            Col<&R::uEditOper>("uEditOper", kOnServer | kTrialEdited),
            Col<&R::strEditOper>("strEditOper", kOnServer | kTrialEdited),
            Col<&R::uStatu>("uStatu", kOnServer | kTrialEdited),
            Col<&R::strRemark>("strRemark", kOnServer | kTrialEdited),
            Col<&R::uAddOper>("uAddOper", kOnServer),
            Col<&R::strAddOper>("strAddOper", kOnServer),
            // Written by the server's clock (now()) wherever a statement writes them.
            Col<&R::addDate>("addDate", kOnServer),
            Col<&R::editDate>("editDate", kOnServer),
        });
    return table;
}

// Needs no step after the column read, unlike the consultation reader: every field it fills has an
// entry in the table. uCompId stays 0 here too.
TrialLessonRec TrialLessonRec::FromRemoteRow(const dbRow& r)
{
    static const ColumnSet<TrialLessonRec> read = TrialColumns().Select(kOnServer, kOwnerColumn);
    TrialLessonRec t;
    read.Read(t, r);
    return t;
}
