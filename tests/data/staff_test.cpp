// Staff accounts against the real server.
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/records/records_staff.h"
#include "data/records/records_teacher.h"
#include "data/store/staffstore.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

// Fixture for the staff tests: no accounts, and two companies with the fixed ids 5 and 6, so that
// each test can check that numbering, look-ups and deletes stay within one of them.
class StaffStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // Accounts of other companies are cleared too, because a phone may occur only once over
        // all of them and a leftover could block an add.
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM t_teacher"), 0);
        ASSERT_EQ(store->ExecuteUtf8("DELETE FROM companys WHERE cmp_uCompId IN (5, 6)"), 0);
        // The doubled quote is SQL for a single one, so the company is called O'Brien书店. The login
        // tests use that name to check the quoting of the company as well.
        ASSERT_EQ(store->ExecuteUtf8("INSERT INTO companys (cmp_uCompId, cmp_strCompName) VALUES"
                                     " (5, 'O''Brien书店'), (6, '别家')"),
                  0) << store->GetLastErrorText().toStdString();
    }

    // Leaves the id, the card number and the password unset, since AddTeacher is expected to
    // supply them.
    TeacherRec NewTeacher(int company, const QString& name, const QString& phone)
    {
        TeacherRec t;
        t.uCompId = company;
        t.strName = name;
        t.strPhone = phone;
        t.uAddOper = 1;
        t.strAddOper = "admin";
        t.uRoleId = 2;
        t.bAllowLogin = 1;
        return t;
    }
};

TEST_F(StaffStore, AccountsAreNumberedPerCompanyAndStartWithTheirPhoneAsPassword)
{
    TeacherRec a = NewTeacher(5, "张老师", "13800000001");
    ASSERT_EQ(CStaffStore(*store).AddTeacher(a), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(a.uTeacherId, 1);
    // An empty card number is derived from the new id, here 1 as JG001. The next account shows
    // that a number given by the caller is kept.
    EXPECT_EQ(a.strCardId, "JG001");
    TeacherRec b = NewTeacher(5, "李老师", "13800000002");
    b.strCardId = "T-9";
    ASSERT_EQ(CStaffStore(*store).AddTeacher(b), 0);
    EXPECT_EQ(b.uTeacherId, 2);
    EXPECT_EQ(b.strCardId, "T-9");
    TeacherRec c = NewTeacher(6, "王老师", "13800000003");
    ASSERT_EQ(CStaffStore(*store).AddTeacher(c), 0);
    EXPECT_EQ(c.uTeacherId, 1); // another company counts from 1

    // The password is a hash of the phone, never the phone itself.
    const std::string stored = Scalar("SELECT strPwd FROM t_teacher WHERE uCompId=5 AND uTeacherId=1");
    // rfind with position 0 can match only at the start, so this tests for the bcrypt prefix. The
    // salt makes each hash different, which is why the password itself is checked with
    // VerifyPassword.
    EXPECT_EQ(stored.rfind("$2b$", 0), 0u) << stored;
    EXPECT_TRUE(VerifyPassword("13800000001", stored));

    // A phone belongs to one account over all companies.
    EXPECT_EQ(CStaffStore(*store).HasTeacherPhone("13800000003"), 1);
    // The number without its last digit must not match, so the look-up compares whole numbers.
    EXPECT_EQ(CStaffStore(*store).HasTeacherPhone("1380000000"), 0);
    // The phone is already used in company 5, while this account is for company 6; the refusal
    // shows that uniqueness goes beyond the company.
    TeacherRec dup = NewTeacher(6, "赵老师", "13800000001");
    EXPECT_NE(CStaffStore(*store).AddTeacher(dup), 0);

    // Deleting the largest makes its id free again.
    ASSERT_EQ(CStaffStore(*store).DeleteTeacher(5, 2), 0);
    // Only id 1 is left in company 5, so the next id is again 2. A deleted id can thus come to
    // stand for another person.
    TeacherRec d = NewTeacher(5, "孙老师", "13800000004");
    ASSERT_EQ(CStaffStore(*store).AddTeacher(d), 0);
    EXPECT_EQ(d.uTeacherId, 2);
}

TEST_F(StaffStore, LoginLookUpIsExactAndStaysInsideTheCompany)
{
    // The same login name exists in both companies, so only the company name can decide which
    // account is found.
    TeacherRec a = NewTeacher(5, "O'Neil", "13900000001");
    ASSERT_EQ(CStaffStore(*store).AddTeacher(a), 0);
    TeacherRec b = NewTeacher(6, "O'Neil", "13900000002");
    ASSERT_EQ(CStaffStore(*store).AddTeacher(b), 0);

    auto found = CStaffStore(*store).GetTeacherByLogin("O'Neil", "O'Brien书店");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uCompId, 5);
    EXPECT_EQ(found->strPhone, "13900000001");
    EXPECT_TRUE(VerifyPassword("13900000001", found->strPwd.toStdString()));
    // Part of the company name is not enough, and a name that contains SQL is matched as plain
    // text. Both give a null pointer, which callers must test before use.
    EXPECT_EQ(CStaffStore(*store).GetTeacherByLogin("O'Neil", "O'Brien"), nullptr);
    EXPECT_EQ(CStaffStore(*store).GetTeacherByLogin("o'neil' OR '1'='1", "O'Brien书店"), nullptr);

    // Lists never carry the password.
    std::map<int, std::unique_ptr<TeacherRec>> list;
    ASSERT_EQ(CStaffStore(*store).LoadTeachers(list, 5), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.begin()->second->strName, "O'Neil");
    EXPECT_EQ(list.begin()->second->strPwd, "");
}

TEST_F(StaffStore, PasswordsLocksAndDeletes)
{
    TeacherRec a = NewTeacher(5, "周老师", "13700000001");
    ASSERT_EQ(CStaffStore(*store).AddTeacher(a), 0);

    // The copy keeps the company and teacher ids that AddTeacher filled in; only the new password,
    // in plain text, is changed.
    TeacherRec change = a;
    change.strPwd = "新密码1";
    EXPECT_EQ(CStaffStore(*store).SetTeacherPassword(change), 0);
    EXPECT_EQ(CStaffStore(*store).SetTeacherPassword(change), 1); // the same password again changes nothing
    auto found = CStaffStore(*store).GetTeacherByLogin("周老师", "O'Brien书店");
    ASSERT_TRUE(found);
    EXPECT_TRUE(VerifyPassword("新密码1", found->strPwd.toStdString()));
    EXPECT_FALSE(VerifyPassword("13700000001", found->strPwd.toStdString()));

    // Puts the phone back as the password, the state a new account starts in.
    ASSERT_EQ(CStaffStore(*store).ResetTeacherPassword(a), 0);
    found = CStaffStore(*store).GetTeacherByLogin("周老师", "O'Brien书店");
    EXPECT_TRUE(VerifyPassword("13700000001", found->strPwd.toStdString()));

    ASSERT_EQ(CStaffStore(*store).LockTeacher(a), 0);
    EXPECT_EQ(Scalar("SELECT uStatu FROM t_teacher WHERE uCompId=5 AND uTeacherId=1"), "1");
    ASSERT_EQ(CStaffStore(*store).UnlockTeacher(a), 0);
    EXPECT_EQ(Scalar("SELECT uStatu FROM t_teacher WHERE uCompId=5 AND uTeacherId=1"), "0");

    // Id 0 never empties the company by accident.
    EXPECT_NE(CStaffStore(*store).DeleteTeacher(5, 0), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_teacher WHERE uCompId=5"), "1");
    ASSERT_EQ(CStaffStore(*store).DeleteAllTeachersOfCompany(5), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_teacher WHERE uCompId=5"), "0");
}

TEST_F(StaffStore, RacingInsertsNeverShareAnId)
{
    // Two workstations take the same next id: the second insert must fail, not duplicate.
    auto other = Connect();
    ASSERT_TRUE(other);
    // The open transaction keeps the first account uncommitted while the second connection tries
    // to take the same id.
    ASSERT_EQ(store->Begin(), 0);
    TeacherRec a = NewTeacher(5, "甲", "13600000001");
    ASSERT_EQ(CStaffStore(*store).AddTeacher(a), 0);
    TeacherRec b = NewTeacher(5, "乙", "13600000002");
    // One thread drives both connections, so the first cannot commit while the second waits. The
    // timeout bounds that wait to about two seconds.
    ASSERT_EQ(other->ExecuteUtf8("SET SESSION innodb_lock_wait_timeout = 2"), 0);
    const int rc = CStaffStore(*other).AddTeacher(b); // waits for the first, then collides or times out
    ASSERT_EQ(store->Commit(), 0);
    // Both outcomes are allowed: a refusal, or success under a different id. In either case
    // exactly one row may hold id 1.
    if (rc == 0) {
        EXPECT_NE(b.uTeacherId, a.uTeacherId);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_teacher WHERE uCompId=5 AND uTeacherId=1"), "1");
}

TEST_F(StaffStore, LoginLog)
{
    ASSERT_EQ(CStaffStore(*store).AddLoginLog(5, "O'Brien书店", 0, "2.97N", "张老师", "10.0.0.1"), 0);
    // The caller does not pass the client name; AddLoginLog writes PCClient itself, as opposed to
    // the wxmin row inserted below.
    EXPECT_EQ(Scalar("SELECT CONCAT(lg_strLibName, '|', lg_strClient, '|', ip) FROM loginInfo WHERE lg_uLibId=5"),
              "O'Brien书店|PCClient|10.0.0.1");

    // The log reads the company's logins of the days asked, from the first day to the last.
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO loginInfo (lg_uLibId, lg_strUsr, lg_strClient, lg_strClientVer, lg_strDate)"
                                 " VALUES (5, '早', 'wxmin', '1', DATE_SUB(NOW(), INTERVAL 3 DAY)),"
                                 " (6, '别家', 'PCClient', '1', NOW())"),
              0);
    // The inserted rows are stamped with the server's NOW(), so the test machine and the server
    // must agree on the date for this range to match.
    const QDate today = QDate::currentDate();
    std::vector<LoginLogRec> rows;
    // Of the three rows, one is three days old and one belongs to company 6, which leaves the
    // login added at the start.
    ASSERT_EQ(CStaffStore(*store).ListLoginLog(today, today, 5, rows), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].lg_strUsr, "张老师");
    EXPECT_EQ(rows[0].lg_strClientVer, "2.97N");
    rows.clear();
    // The first day counts in full, so the row from three days ago is now included; company 6
    // still stays out.
    ASSERT_EQ(CStaffStore(*store).ListLoginLog(today.addDays(-3), today, 5, rows), 0);
    ASSERT_EQ(rows.size(), 2u);
}

TEST_F(StaffStore, TheStoredPasswordHashIsReadOfTheCompanysAccountOnly)
{
    TeacherRec a = NewTeacher(5, "周老师", "13700000001");
    ASSERT_EQ(CStaffStore(*store).AddTeacher(a), 0);
    QString hash;
    ASSERT_EQ(CStaffStore(*store).ReadTeacherPasswordHash(5, a.uTeacherId, hash), 0);
    EXPECT_TRUE(VerifyPassword("13700000001", hash.toStdString()));
    // Id 1 exists in company 5 but not in company 6, so the result is 1, for no such account, and
    // not the hash of the other company's teacher.
    EXPECT_EQ(CStaffStore(*store).ReadTeacherPasswordHash(6, a.uTeacherId, hash), 1);
}

TEST_F(StaffStore, ARefusedAccountLeavesNoBlankRowThatWouldKeepItsPhone)
{
    // A name of 601 characters is one the store must refuse. Afterwards no transaction may be
    // open, no row may remain and the record's id must be 0, so the caller can correct the record
    // and try again.
    TeacherRec tooLong = NewTeacher(5, QString(601, QChar(u'名')), "13900000601");
    EXPECT_NE(CStaffStore(*store).AddTeacher(tooLong), 0);
    EXPECT_FALSE(store->InTransaction());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_teacher"), "0");
    EXPECT_EQ(tooLong.uTeacherId, 0);
    // The phone is still free for the account as it should have been.
    TeacherRec fine = NewTeacher(5, "王老师", "13900000601");
    // Succeeds only if the refused attempt left no row with this phone, since the phone check
    // covers all companies.
    ASSERT_EQ(CStaffStore(*store).AddTeacher(fine), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', strName, strPhone) FROM t_teacher"), "王老师|13900000601");
}

} // namespace
