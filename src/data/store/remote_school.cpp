// The training school's set-up: subjects, time bands, courses, classrooms, classes and their slots.
#include "data/records/columntable.h"
#include "data/dbremote.h"
#include "data/records/records_school.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"

#include <mysql.h>

#include <functional>

namespace {
// Files one record per row under its id (a record of the same id is replaced); false when the
// query failed.
template <class Rec, class Key>
bool ReadIntoMap(CDBRemote& store, std::map<int, std::unique_ptr<Rec>>& map, const std::string& sql, Key key)
{
    // A failed query leaves the map as it was. The text must select the columns that the record's
    // FromRemoteRow reads, since the callers pass whole statements through here.
    auto result = store.QueryResult(sql, 1);
    if (!result)
        return false;
    // The map is not cleared first: records already there stay unless a row with the same id
    // arrives. A caller that wants exactly the server's rows passes an empty map.
    while (auto row = result->FetchRow()) {
        auto rec = std::make_unique<Rec>(Rec::FromRemoteRow(*row));
        const int id = key(*rec);
        // Assigning over an existing entry frees the old record, so a raw pointer kept from an
        // earlier listing dangles once the same id is read again.
        map[id] = std::move(rec);
    }
    return true;
}

// The three names are the table, its id column and the column of the owner within which the ids
// count. Two companies can therefore both have a subject 5, and a statement on one row has to name
// the owner as well as the id.
constexpr SerialTable kSubjectSerials{"t_subject", "uSubId", "uCompId"};
constexpr SerialTable kTimeBandSerials{"t_timeband", "uBandId", "uCompId"};
// Classrooms and class slots count per branch, where subjects and time bands count per company.
constexpr SerialTable kClassroomSerials{"t_clsroom", "uRoomId", "uLibId"};
constexpr SerialTable kClassTimeBandSerials{"t_clstmband", "uClsBandId", "uLib"};

// The first row's column as a count: 0 without a row, -1 when the query failed.
int CountOf(CDBRemote& store, const std::string& sql, const char* column)
{
    // Callers must tell -1 from 0: taking a failed count for "none in use" would let them go on as
    // if nothing depended on the row.
    auto result = store.QueryResult(sql, 1);
    if (!result)
        return -1;
    auto row = result->FetchRow();
    return row ? row->GetInt(column) : 0;
}

// Runs the owner insert (which gives the new row's id) and the update of the other columns as
// one change; the id goes to the caller only when both are written.
int InsertThenUpdate(CDBRemote& store, const std::function<int(int& id)>& insert, int& idOut,
                     const std::function<int(int)>& update)
{
    // The id is kept in a local while the transaction runs, because idOut is usually a field of
    // the caller's own record. After a failure that field still has its old value, and the record
    // can be submitted again.
    int id = 0;
    const int rc = RunTransaction(store, [&] {
        const int rc = insert(id);
        if (rc != 0)
            return rc;
        // The update sees the id through its argument, not through the caller's record, which has
        // not received it yet.
        return update(id);
    });
    if (rc != 0)
        return rc;
    idOut = id;
    return 0;
}

// The same with the server's id of the new row.
int InsertThenUpdate(CDBRemote& store, const std::string& insert, int& idOut, const std::function<int(int)>& update)
{
    return InsertThenUpdate(
        store,
        [&](int& id) {
            const int rc = store.ExecuteUtf8(insert);
            // The id belongs to the connection's last insert, so it is read before another
            // statement runs on the same handle. A failed insert gives 0 and not the id of some
            // earlier row.
            id = rc == 0 ? static_cast<int>(mysql_insert_id(store.Handle())) : 0;
            return rc;
        },
        idOut, update);
}

// The same with the owner's next serial as the new row's id.
int InsertThenUpdate(CDBRemote& store, const SerialTable& table, int owner, const std::function<std::string(int)>& insert,
                     int& idOut, const std::function<int(int)>& update)
{
    return InsertThenUpdate(
        store,
        [&](int& id) {
            // The statement is built inside the callback because its id is known only when
            // InsertWithSerial hands over the serial. The same number reaches the update through
            // id.
            return InsertWithSerial(store, table, owner, id, [&](int serial) { return store.ExecuteUtf8(insert(serial)); });
        },
        idOut, update);
}

} // namespace

// ---- subjects ----

int CSchoolStore::AddSubject(SubjectRec& rec)
{
    // The insert writes just the two keys and UpdateSubject fills in the rest. If company 3 gets
    // serial 7, the row (7, 3) is inserted and then updated where uSubId=7 and uCompId=3. The
    // column list thus stands in one place, and a new field is added to UpdateSubject alone.
    return InsertThenUpdate(
        m_db, kSubjectSerials, rec.uCompId,
        [&](int id) { return StrFormat("INSERT into t_subject(uSubId,uCompId ) values(%d, %d);", id, rec.uCompId); },
        rec.uSubId, [&](int id) {
                                // rec.uSubId still holds the caller's value at this point, so the
                                // update works on a copy with the new id. Passing rec itself would
                                // address the wrong row.
                                SubjectRec written = rec;
                                written.uSubId = id;
                                return UpdateSubject(written);
                            });
}

// Both keys are in the condition because subject ids repeat between companies. An update that
// matches no row is not an SQL error, so success here does not prove that the subject still
// exists.
int CSchoolStore::UpdateSubject(const SubjectRec& r)
{
    return m_db.ExecuteUtf8(StrFormat("update t_subject set  strName='%s',uStatu=%d, editDate =now(),strEditOper='%s',"
                                 "strMemo='%s' where uSubId=%d and uCompId=%d;",
                                 m_db.EscapeString(r.strName).c_str(), r.uStatu, m_db.EscapeString(r.strEditOper).c_str(),
                                 m_db.EscapeString(r.strMemo).c_str(), r.uSubId, r.uCompId));
}

int CSchoolStore::DeleteSubject(int companyId, int subjectId)
{
    // Id 0 means that nothing was chosen. It is refused with a message, where the delete would
    // match no row and look like a success.
    if (subjectId == 0)
        return m_db.RefuseWith(QString::fromUtf8("没有指定要删除的科目"));
    return m_db.ExecuteUtf8(
        StrFormat("delete from  t_subject  where uSubId=%d and uCompId=%d ;", subjectId, companyId));
}

int CSchoolStore::DeleteAllSubjectsOfCompany(int companyId)
{
    // Only t_subject is touched. Courses refer to subjects by uSubId, and what happens to them is
    // for the caller to settle.
    return m_db.ExecuteUtf8(StrFormat("delete from  t_subject  where uCompId=%d ;", companyId));
}

int CSchoolStore::ListSubjects(std::map<int, std::unique_ptr<SubjectRec>>& subjects, int companyId)
{
    return ListSubjectsBySql(subjects, StrFormat("select * from t_subject where uCompId =%d  ;", companyId));
}

int CSchoolStore::ListSubjectsBySql(std::map<int, std::unique_ptr<SubjectRec>>& subjects, const std::string& sql)
{
    // The store's functions answer 0 for success, the reverse of ReadIntoMap's bool, hence the
    // turn to 0 or 1 here and in the other listings by id.
    return ReadIntoMap(m_db, subjects, sql, [](const SubjectRec& r) { return r.uSubId; }) ? 0 : 1;
}

// ---- time bands ----

int CSchoolStore::AddTimeBand(TimeBandRec& rec)
{
    // Works as AddSubject does: keys first, then the remaining columns through UpdateTimeBand in
    // the same transaction, so a refused update does not leave an empty band behind.
    return InsertThenUpdate(
        m_db,
        kTimeBandSerials, rec.uCompId,
        [&](int id) { return StrFormat("INSERT into t_timeband(uBandId,uCompId ) values(%d, %d);", id, rec.uCompId); },
        rec.uBandId, [&](int id) {
            TimeBandRec written = rec;
            written.uBandId = id;
            return UpdateTimeBand(written);
        });
}

int CSchoolStore::UpdateTimeBand(const TimeBandRec& r)
{
    // The pointers from c_str() belong to temporaries that live until the end of this full
    // expression. Moving an EscapeString(...).c_str() into a variable ahead of the call would
    // leave it dangling.
    return m_db.ExecuteUtf8(StrFormat("update t_timeband set  tmFrom='%s',tmTo='%s',uKeShi=%d ,uStatu=%d ,strMemo='%s',"
                                 " lstEdit =now(),uOperId=%d,strOperName='%s' where uBandId=%d and uCompId=%d;",
                                 m_db.EscapeString(r.tmFrom).c_str(), m_db.EscapeString(r.tmTo).c_str(), r.uKeShi, r.uStatu,
                                 m_db.EscapeString(r.strMemo).c_str(), r.uOperId, m_db.EscapeString(r.strOperName).c_str(),
                                 r.uBandId, r.uCompId));
}

int CSchoolStore::DeleteTimeBand(int companyId, int bandId)
{
    if (bandId == 0)
        return m_db.RefuseWith(QString::fromUtf8("没有指定要删除的时间段"));
    return m_db.ExecuteUtf8(StrFormat("delete from  t_timeband  where uBandId=%d and uCompId=%d ;", bandId, companyId));
}

int CSchoolStore::DeleteAllTimeBandsOfCompany(int companyId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from  t_timeband  where uCompId=%d ;", companyId));
}

int CSchoolStore::ListTimeBands(std::map<int, std::unique_ptr<TimeBandRec>>& bands, int companyId)
{
    return ListTimeBandsBySql(bands, StrFormat("select * from t_timeband where uCompId=%d  ;", companyId));
}

int CSchoolStore::ListTimeBandsBySql(std::map<int, std::unique_ptr<TimeBandRec>>& bands, const std::string& sql)
{
    return ReadIntoMap(m_db, bands, sql, [](const TimeBandRec& r) { return r.uBandId; }) ? 0 : 1;
}

// ---- courses ----

int CSchoolStore::CountCoursesOfSubject(int companyId, int subjectId)
{
    // Subject 0 asks for the courses of the whole company, not for courses without a subject.
    if (subjectId == 0)
        return CountOf(m_db, StrFormat("select count(*) as cnt from t_course where uCompId=%d ;", companyId), "cnt");
    // The share lock reads the latest committed rows and, inside a transaction, keeps them from
    // being changed until it ends. A check followed by a delete must therefore run in one
    // transaction; outside of one the lock is gone as soon as the statement is done.
    return CountOf(m_db,
                   StrFormat("select count(*) as cnt from t_course where uCompId=%d and uSubId=%d lock in share mode;", companyId,
                             subjectId),
                   "cnt");
}

int CSchoolStore::AddCourse(CourseRec& rec)
{
    // Course ids come from the server's counter and not from a serial per company, so the insert
    // names only the owner and InsertThenUpdate reads the id back.
    return InsertThenUpdate(m_db, StrFormat("INSERT into t_course(uCompId ) values(%d)  ;", rec.uCompId),
                            rec.uCourseId, [&](int id) {
                                CourseRec written = rec;
                                written.uCourseId = id;
                                // The update sets editDate with now(), so the date can be read
                                // back only after it.
                                if (const int rc = UpdateCourse(written); rc != 0)
                                    return rc;
                                // The new row's date as the server set it: the list shows it at once.
                                return m_db.QueryText(StrFormat("select editDate from t_course where uCompId=%d and uCourseId=%d;",
                                                                rec.uCompId, id),
                                                      rec.editDate);
                            });
}

int CSchoolStore::UpdateCourse(const CourseRec& r)
{
    // editDate is the server's time, not the record's, so r.editDate is out of date after this
    // call. The record is const and gets no new date; AddCourse reads it back with a query of its
    // own.
    return m_db.ExecuteUtf8(StrFormat(
        "update t_course set uSubId=%d,strSubName='%s',strKeChengName='%s',strJianPin='%s',uKeShi=%d,uXueFei=%d,"
        "uJiaoCaiFei=%d,fHoursPerClass=%f,uStatu=%d,strMemo='%s',editDate=now(),strEditOper='%s'"
        " where uCompId = %d and uCourseId=%d;",
        r.uSubId, m_db.EscapeString(r.strSubName).c_str(), m_db.EscapeString(r.strKeChengName).c_str(),
        m_db.EscapeString(r.strJianPin).c_str(), r.uKeShi, r.uXueFei, r.uJiaoCaiFei, static_cast<double>(r.fHoursPerClass),
        r.uStatu, m_db.EscapeString(r.strMemo).c_str(), m_db.EscapeString(r.strEditOper).c_str(), r.uCompId, r.uCourseId));
}

int CSchoolStore::DeleteCourse(int companyId, int courseId)
{
    if (courseId == 0)
        return m_db.RefuseWith(QString::fromUtf8("没有指定要删除的课程"));
    return m_db.ExecuteUtf8(
        StrFormat("delete from  t_course  where uCourseId = %d and uCompId=%d ;", courseId, companyId));
}

int CSchoolStore::DeleteAllCoursesOfCompany(int companyId)
{
    // Classes keep their own copy of the course's name, fees and lessons in t_class, and this
    // statement does not reach them.
    return m_db.ExecuteUtf8(StrFormat("delete from  t_course  where uCompId = %d ;", companyId));
}

int CSchoolStore::ListCourses(std::map<int, std::unique_ptr<CourseRec>>& courses, int companyId)
{
    return ListCoursesBySql(courses, StrFormat("select * from t_course where uCompId=%d;", companyId));
}

int CSchoolStore::ListCoursesBySql(std::map<int, std::unique_ptr<CourseRec>>& courses, const std::string& sql)
{
    return ReadIntoMap(m_db, courses, sql, [](const CourseRec& r) { return r.uCourseId; }) ? 0 : 1;
}

// Classes hold copies of the course's values, and UpdateCourse does not refresh them: the caller
// runs this as a second step. It overwrites the copies in each class of the course whatever its
// uStatu, so values set for a single class are lost.
int CSchoolStore::CopyCourseToClasses(const CourseRec& r)
{
    // Two names differ between the tables: strKeChengName goes to strCourseName and uKeShi to
    // uTotalKeShi. The hours are written with two decimals, so 1.5 is sent as 1.50.
    return m_db.ExecuteUtf8(StrFormat("update t_class set strCourseName='%s',uXueFei=%d , uJiaoCaiFei=%d , uTotalKeShi=%d ,"
                                 " fHoursPerClass=%.2f where uCompId=%d and uCourseId=%d;",
                                 m_db.EscapeString(r.strKeChengName).c_str(), r.uXueFei, r.uJiaoCaiFei, r.uKeShi,
                                 static_cast<double>(r.fHoursPerClass), r.uCompId, r.uCourseId));
}

// ---- classrooms ----

int CSchoolStore::AddClassroom(ClassroomRec& rec)
{
    // The owner is the branch, uLibId, so room numbers start over in each branch. The steps are
    // those of AddCourse: keys, remaining columns, then the edit date as the server stored it.
    return InsertThenUpdate(
        m_db,
        kClassroomSerials, rec.uLibId,
        [&](int id) { return StrFormat("INSERT into t_clsroom(uRoomId,uLibId ) values(%d, %d);", id, rec.uLibId); },
        rec.uRoomId, [&](int id) {
            ClassroomRec written = rec;
            written.uRoomId = id;
            if (const int rc = UpdateClassroom(written); rc != 0)
                return rc;
            return m_db.QueryText(
                StrFormat("select editDate from t_clsroom where uLibId=%d and uRoomId=%d;", rec.uLibId, id), rec.editDate);
        });
}

int CSchoolStore::UpdateClassroom(const ClassroomRec& r)
{
    // uRoomId and uLibId appear only in the condition, so a room cannot be moved to another branch
    // through this update.
    return m_db.ExecuteUtf8(StrFormat("update t_clsroom set strName='%s',strJianPin='%s',uMianJi=%d,uPNum=%d,strLinker='%s',"
                                 "strPhone='%s',strAddr='%s',strMemo='%s',editDate=now(),strEditOper='%s'"
                                 " where uLibId = %d and uRoomId=%d;",
                                 m_db.EscapeString(r.strName).c_str(), m_db.EscapeString(r.strJianPin).c_str(), r.uMianJi,
                                 r.uPNum, m_db.EscapeString(r.strLinker).c_str(), m_db.EscapeString(r.strPhone).c_str(),
                                 m_db.EscapeString(r.strAddr).c_str(), m_db.EscapeString(r.strMemo).c_str(),
                                 m_db.EscapeString(r.strEditOper).c_str(), r.uLibId, r.uRoomId));
}

int CSchoolStore::DeleteClassroom(int branchId, int roomId)
{
    if (roomId == 0)
        return m_db.RefuseWith(QString::fromUtf8("没有指定要删除的教室"));
    return m_db.ExecuteUtf8(StrFormat("delete from  t_clsRoom  where uRoomId = %d and uLibId=%d ;", roomId, branchId));
}

int CSchoolStore::DeleteAllClassroomsOfBranch(int branchId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from  t_clsRoom  where uLibId = %d ;", branchId));
}

int CSchoolStore::ListClassrooms(std::map<int, std::unique_ptr<ClassroomRec>>& rooms, int branchId)
{
    return ListClassroomsBySql(rooms, StrFormat("select * from t_clsRoom where uLibId=%d;", branchId));
}

int CSchoolStore::ListClassroomsBySql(std::map<int, std::unique_ptr<ClassroomRec>>& rooms, const std::string& sql)
{
    return ReadIntoMap(m_db, rooms, sql, [](const ClassroomRec& r) { return r.uRoomId; }) ? 0 : 1;
}

// ---- classes ----

int CSchoolStore::CountClassesOfCourse(int companyId, int courseId)
{
    // Course 0 counts the classes of the whole company. The count goes by uCompId, while the
    // deletes and lists of classes go by the branch in uLibId.
    if (courseId == 0)
        return CountOf(m_db, StrFormat("select count(*) as cnt from t_class where uCompId=%d ;", companyId), "cnt");
    return CountOf(
        m_db, StrFormat("select count(*) as cnt from t_class where uCompId=%d and uCourseId=%d lock in share mode;", companyId, courseId),
        "cnt");
}

int CSchoolStore::AddClass(ClassRec& rec)
{
    // Only uLibId is inserted, yet CountClassesOfCourse and CopyCourseToClasses find classes by
    // uCompId and uCourseId. Those columns have to arrive through UpdateClass, in the same
    // transaction.
    return InsertThenUpdate(m_db, StrFormat("INSERT into t_class(uLibId )values(%d);", rec.uLibId), rec.uClassId,
                            [&](int id) {
                                ClassRec written = rec;
                                written.uClassId = id;
                                if (const int rc = UpdateClass(written); rc != 0)
                                    return rc;
                                return m_db.QueryText(StrFormat("select editDate from t_class where uLibId=%d and uClassId=%d;",
                                                                rec.uLibId, id),
                                                      rec.editDate);
                            });
}

int CSchoolStore::UpdateClass(const ClassRec& r)
{
    // The statement is the same for each record, so it is built once, on the first call, and kept.
    // The column table decides which fields are written: a new class field is sent when its entry
    // there carries the flags selected here. The last argument begins with a comma because it
    // continues the set list, and now() has to be SQL text since a bound value would arrive as
    // plain text.
    static const BoundUpdate<ClassRec> update(SchoolClassColumns().ServerTable(),
                                              SchoolClassColumns().Select(kOnServer | kClassEdited),
                                              SchoolClassColumns().Named({"uLibId", "uClassId"}), ", editDate=now()");
    return m_db.ExecuteBound(update.Sql(), update.Texts(r));
}

int CSchoolStore::DeleteClass(int branchId, int classId)
{
    if (classId == 0)
        return m_db.RefuseWith(QString::fromUtf8("没有指定要删除的班级"));
    // The class's slots in t_clstmband are not removed with it; DeleteClassTimeBands does that as
    // a separate call.
    return m_db.ExecuteUtf8(StrFormat("delete from  t_class  where uClassId = %d and uLibId=%d ;", classId, branchId));
}

int CSchoolStore::DeleteAllClassesOfBranch(int branchId)
{
    return m_db.ExecuteUtf8(StrFormat("delete from  t_class  where uLibId = %d ;", branchId));
}

int CSchoolStore::ListOpenClasses(std::map<int, std::unique_ptr<ClassRec>>& classes, int branchId)
{
    // A class counts as open while its uStatu is 0. Classes in another state do not reach the map,
    // so a missing id does not mean that the class was deleted.
    return ListClassesBySql(classes, StrFormat("select * from t_class where uLibId=%d and uStatu=%d ;", branchId, 0));
}

int CSchoolStore::ListClassesBySql(std::map<int, std::unique_ptr<ClassRec>>& classes, const std::string& sql)
{
    return ReadIntoMap(m_db, classes, sql, [](const ClassRec& r) { return r.uClassId; }) ? 0 : 1;
}

// ---- class time slots ----

int CSchoolStore::AddClassTimeBand(const ClassTimeBandRec& r)
{
    // The serial is needed only for the insert. The record is const and does not learn its new
    // uClsBandId, so a caller that wants to edit the slot afterwards has to list the slots again.
    int id = 0;
    return InsertWithSerial(m_db, kClassTimeBandSerials, r.uLib, id, [&](int serial) {
        // All columns go into one insert, so no second statement could leave a half-filled row and
        // no transaction is opened here, unlike in the Add functions above.
        return m_db.ExecuteUtf8(StrFormat(
            "INSERT into t_clstmband(uClsBandId,uLib ,uClsId,uMode,uDay,strFrom,strTo, uOperId ,strOper,lstEdit)"
            " values(%d, %d, %d, %d, %d, '%s', '%s', %d, '%s', now());",
            serial, r.uLib, r.uClsId, r.uMode, r.uDay, m_db.EscapeString(r.strFrom).c_str(), m_db.EscapeString(r.strTo).c_str(),
            r.uOperId, m_db.EscapeString(r.strOper).c_str()));
    });
}

int CSchoolStore::UpdateClassTimeBand(const ClassTimeBandRec& r)
{
    // uClsId is not in the set list: a slot can change its mode, day and times but stays with its
    // class.
    return m_db.ExecuteUtf8(StrFormat("update t_clstmband set uMode=%d,uDay=%d,strFrom='%s',strTo='%s', uOperId=%d ,"
                                 "strOper='%s',lstEdit=now()  where uLib=%d and uClsBandId=%d;",
                                 r.uMode, r.uDay, m_db.EscapeString(r.strFrom).c_str(), m_db.EscapeString(r.strTo).c_str(),
                                 r.uOperId, m_db.EscapeString(r.strOper).c_str(), r.uLib, r.uClsBandId));
}

int CSchoolStore::DeleteClassTimeBands(int branchId, int classId)
{
    // Removes the slots of the class together. A class without slots is no error, as a delete that
    // matches nothing succeeds.
    return m_db.ExecuteUtf8(StrFormat("delete from t_clstmband  where uLib=%d and uClsId=%d;", branchId, classId));
}

int CSchoolStore::ListClassTimeBands(std::vector<std::unique_ptr<ClassTimeBandRec>>& list, int branchId, int classId)
{
    // The statement has no order by, so the order of the slots is not guaranteed; a caller that
    // shows them by day or time sorts them itself.
    return ListClassTimeBandsBySql(
        list, StrFormat("select * from t_clstmband where ulib=%d and uClsId=%d ;", branchId, classId));
}

int CSchoolStore::ListClassTimeBandsBySql(std::vector<std::unique_ptr<ClassTimeBandRec>>& list, const std::string& sql)
{
    // The slots go into a vector and are appended, so listing twice into the same vector gives
    // each slot twice, where the maps above would replace the record.
    return m_db.AppendRows(sql, list);
}
