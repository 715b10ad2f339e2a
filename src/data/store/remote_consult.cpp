// Consultations and trial lessons of a school branch.
#include "data/records/columntable.h"
#include "data/dbremote.h"
#include "data/records/records_consult.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "platform/debugout.h"

#include <mysql.h>

// ---- consultations ----

int CMoneyStore::AddConsultation(ConsultationRec& rec)
{
    // The insert writes only the ids and the operator; UpdateConsultation then fills in the rest.
    // Both run in one transaction, so that a failed update does not leave a bare row behind.
    return RunTransaction(m_db, [&] {
        int rc = m_db.ExecuteUtf8(StrFormat("insert into t_zixun(uCompId, uLibId, uAddOper, strAddOper, addDate)"
                                   " values(%d, %d, %d, '%s', now());",
                                   rec.uCompId, rec.uLibId, rec.uAddOper, m_db.EscapeString(rec.strAddOper).c_str()));
        if (rc != 0)
            return rc;
        // Read straight after the insert, because a later statement on the connection would
        // replace the value. UpdateConsultation needs it to find the new row.
        rec.uSeekId = static_cast<int>(mysql_insert_id(m_db.Handle()));
        rc = UpdateConsultation(rec);
        return rc;
    });
}

// The statement is built once, on the first call, and reused; only the values taken from r differ
// between calls. uLibId and uSeekId pick the row, so both must be set in r.
int CMoneyStore::UpdateConsultation(const ConsultationRec& r)
{
    // A contact day not known (empty) is stored as NULL.
    static const BoundUpdate<ConsultationRec> update(ConsultColumns().ServerTable(),
                                                     ConsultColumns().Select(kOnServer | kConsultEdited),
                                                     ConsultColumns().Named({"uLibId", "uSeekId"}));
    OutputDebugText(update.Sql() + "\r\n");
    return m_db.ExecuteBound(update.Sql(), update.Texts(r));
}

// Moves the status and the date only, leaving the other columns as they are. The date is the
// server's and is not copied back into rec.
int CMoneyStore::SetConsultationInTrial(ConsultationRec& rec)
{
    const std::string sql = StrFormat("update t_ZiXun set uStatu=%d, seekDate=CURDATE() where uLibId=%d and uSeekId=%d;",
                                      kConsultInTrial, rec.uLibId, rec.uSeekId);
    OutputDebugText(sql + "\r\n");
    const int rc = m_db.ExecuteUtf8(sql);
    // The record in memory takes the new status only after the server accepted it, so a failed
    // call leaves rec as it was.
    if (rc == 0)
        rec.uStatu = kConsultInTrial;
    return rc;
}

// The latest consultation is the one with the highest uSeekId: with 4, 9 and 12 for the member,
// only 12 is marked. With none, max() gives NULL, the join matches nothing and no row changes.
int CMoneyStore::SetLatestConsultationEnrolled(int branchId, int memberId)
{
    // The maximum comes from a joined subquery because MySQL refuses an update whose where clause
    // selects from the table being updated.
    const std::string sql = StrFormat(
        "update t_zixun z join (select max(uSeekId) as lastId from t_zixun where uLibId=%d and uMemId=%d) m"
        " on z.uSeekId=m.lastId set z.uStatu=%d;",
        branchId, memberId, kConsultEnrolled);
    OutputDebugText(sql + "\r\n");
    return m_db.ExecuteUtf8(sql);
}

int CMoneyStore::DeleteConsultation(int branchId, int seekId)
{
    // An id of 0 means no saved row; it is refused here, with a message for the desk, before the
    // server is asked.
    if (seekId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的咨询记录"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from t_zixun where uLibId=%d and uSeekId=%d;", branchId, seekId));
}

// Trial lessons that carry the uSeekId of a deleted consultation are not touched here.
int CMoneyStore::DeleteAllConsultationsOfBranch(int branchId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from t_zixun where uLibId=%d;", branchId));
}

int CMoneyStore::ListConsultationsBySql(std::vector<std::unique_ptr<ConsultationRec>>& list, const std::string& sql)
{
    return m_db.AppendRows(sql, list);
}

// ---- trial lessons ----

namespace {

// Lesson ids count separately in each branch, so two branches can both have a lesson 5. The update
// and the delete therefore filter on uLibId as well as uId.
constexpr SerialTable kTrialLessonSerials{"t_shiting", "uId", "uLibId"};

} // namespace

int CMoneyStore::AddTrialLesson(TrialLessonRec& rec)
{
    return RunTransaction(m_db, [&] {
        // The branch's next serial.
        int rc = InsertWithSerial(m_db, kTrialLessonSerials, rec.uLibId, rec.uId, [&](int id) {
            return m_db.ExecuteUtf8(StrFormat("insert into t_shiting(uId, uCompId, uLibId, uAddOper, strAddOper, addDate,"
                                         " uSeekId) values(%d, %d, %d, %d, '%s', now(), %d);",
                                         id, rec.uCompId, rec.uLibId, rec.uAddOper,
                                         m_db.EscapeString(rec.strAddOper).c_str(), rec.uSeekId));
        });
        if (rc != 0)
            return rc;
        // The default number needs the serial, so it is made after the insert, and before the
        // update that stores it. Serial 42 gives ST000042; 1234567 gives ST1234567, as six digits
        // is only the minimum. A number already entered is kept.
        if (rec.strShiTingId.isEmpty())
            rec.strShiTingId = QString::fromStdString(StrFormat("ST%06d", rec.uId));
        rc = UpdateTrialLesson(rec);
        return rc;
    });
}

// The extra text stamps editDate on each call, so a lesson just added by AddTrialLesson gets one
// too.
int CMoneyStore::UpdateTrialLesson(const TrialLessonRec& r)
{
    static const BoundUpdate<TrialLessonRec> update(TrialColumns().ServerTable(),
                                                    TrialColumns().Select(kOnServer | kTrialEdited),
                                                    TrialColumns().Named({"uLibId", "uId"}), ", editDate=now()");
    OutputDebugText(update.Sql() + "\r\n");
    return m_db.ExecuteBound(update.Sql(), update.Texts(r));
}

int CMoneyStore::DeleteTrialLesson(int branchId, int trialId)
{
    if (trialId == 0) {
        m_db.SetLastError(QStringLiteral("没有指定要删除的试听"));
        return 1;
    }
    return m_db.ExecuteUtf8(StrFormat("delete from t_shiting where uLibId=%d and uId=%d;", branchId, trialId));
}

int CMoneyStore::DeleteAllTrialLessonsOfBranch(int branchId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from t_shiting where uLibId=%d;", branchId));
}

int CMoneyStore::LoadTrialLessons(std::map<int, std::unique_ptr<TrialLessonRec>>& trials, int branchId)
{
    return LoadTrialLessonsBySql(trials, StrFormat("select * from t_shiting where ulibId=%d;", branchId));
}

// The map is keyed by uId alone, which is unique only within a branch, so the query should stay
// within one branch. Entries already in the map are not cleared first.
int CMoneyStore::LoadTrialLessonsBySql(std::map<int, std::unique_ptr<TrialLessonRec>>& trials, const std::string& sql)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<TrialLessonRec>(TrialLessonRec::FromRemoteRow(*row));
        const int id = rec->uId;
        // A lesson already in the map under this id is freed and replaced, so pointers to the old
        // record must not be kept across a reload.
        trials[id] = std::move(rec);
    }
    return 0;
}
