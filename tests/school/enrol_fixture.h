/*
 * Puts a cached branch, a class and a logged-in operator on top of a test-server store, then
 * builds the data that enrolment tests feed to the code under test. SetUp fills the cache and the
 * server with the same class, so either side can be asked for it. A test then takes a student,
 * builds an order from it, optionally adds a referral or a gift card, and last makes a payment
 * from the finished order. That order of calls matters because the payment total is summed from
 * the fees already on the order. After the write, the row counts show which tables were touched.
 */
#pragma once
// A branch with a class, a gift card type and stored students, for the enrolment tests.

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records/records_money.h"
#include "data/store/memberstore.h"
#include "data/text/textutil.h"
#include "platform/worker.h"
#include "school/students/dlgclsmemlogic.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

namespace enroltest {

constexpr int kCompany = 1;
constexpr int kBranch = 1;
constexpr int kClass = 10;
constexpr int kGiftType = 5; // deposit 100, 6 months, 4 uses

class EnrolStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .current = kBranch});
        auto branch = std::make_unique<BranchCache>(kBranch);
        branch->branch = std::make_unique<BranchRec>();
        branch->branch->lb_strName = QStringLiteral("总校");
        auto cls = std::make_unique<ClassRec>();
        cls->uClassId = kClass;
        cls->uCompId = kCompany;
        cls->uLibId = kBranch;
        cls->strClsName = QStringLiteral("英语一班");
        cls->strTeacher = QStringLiteral("张老师");
        cls->uXueFei = 800;
        cls->uJiaoCaiFei = 50;
        cls->uTotalKeShi = 10;
        cls->fHoursPerClass = 1.5f;
        branch->classes[kClass] = std::move(cls);
        auto type = std::make_unique<CardTypeRec>();
        type->mt_uId = kGiftType;
        type->mt_uCompId = kCompany;
        type->mt_uLibId = kBranch;
        type->mt_strName = QStringLiteral("赠送卡");
        type->mt_uShouFeiMode = 3;
        type->mt_uYajin = 100;
        type->mt_uYouXiaoQi = 6;
        type->mt_uTimes = 4;
        branch->cardTypes[kGiftType] = std::move(type);
        testsupport::CacheBranch(std::move(branch));
        ClassOnServer(kClass, "英语一班");
        testsupport::LogIn({.user = [&](TeacherRec& u) {
                                u.uTeacherId = 3;
                                u.strName = QStringLiteral("王老师");
                                u.uRoleId = 1;
                            }});
    }
    // Background work must end before the fixture's members, such as the recorder, are destroyed.
    void TearDown() override { WaitForWorkers(); }

    // The cached class on the server too: an enrolment or a trial lands only on a class that is there.
    void ClassOnServer(int classId, const char* name)
    {
        EXPECT_EQ(Exec(StrFormat("replace into t_class(uClassId, uCompId, uLibId, strClsName) values(%d, %d, %d, '%s')",
                                 classId, kCompany, kBranch, name)),
                  0);
    }

    // A stored student, also in the cache.
    MemberRec& Student(const char* name, const char* balance = "0")
    {
        // Storing the member fills in mem_uId, which the later steps use. The cached copy and the
        // row then hold the same balance.
        MemberRec m;
        m.mem_uCompId = kCompany;
        m.mem_uLibId = kBranch;
        m.mem_strName = QString::fromUtf8(name);
        m.mem_strPhone = QStringLiteral("13900000001");
        EXPECT_EQ(CMemberStore(*store).AddNewMember(m), 0) << store->GetLastErrorText().toStdString();
        // The balance is set by a plain update, so it leaves no row in liushui and the payment
        // counts of a test still start at zero.
        EXPECT_EQ(Exec(StrFormat("update member set mem_dYuE=%s where mem_uId=%d", balance, m.mem_uId)), 0);
        m.mem_dYuE = QString::fromUtf8(balance).toFloat();
        m.ClearPassword();
        const int id = m.mem_uId;
        Session().PutMember(m);
        // The reference is to the cache's own record, not to the local m. A test that must not
        // disturb the cache takes a copy first.
        return *g_appCache->FindCachedMember(id);
    }
    // An order as the dialog hands it over: lessons bought and given, the fees of the class.
    static EnrolmentOrder Order(const MemberRec& student, int lessons, int gift, bool renewal = false)
    {
        // Lessons bought and lessons given stay apart here and are summed in the membership: 10
        // and 2 give 12. The fees repeat those of the cached class, 800 and 50, whatever the
        // number of lessons.
        EnrolmentOrder o;
        o.renewal = renewal;
        o.student = student;
        ClassMemberRec& e = o.enrol;
        e.uCompId = kCompany;
        e.uLibId = kBranch;
        e.uClsId = kClass;
        e.strClsName = QStringLiteral("英语一班");
        e.uMemId = student.mem_uId;
        e.strMemName = student.mem_strName;
        e.strMemCId = student.mem_strCardId;
        e.uXueFei = 800;
        e.uShuFei = 50;
        e.uTotalKeShi = lessons;
        e.uZengSongKeci = gift;
        e.fHoursPerClass = 1.5f;
        e.uTeacher = 3;
        e.strTeacher = QStringLiteral("王老师");
        e.uAddOper = 3;
        e.strAddOper = QStringLiteral("王老师");
        e.strRemark = QStringLiteral("暑期");
        return o;
    }
    void AddReferral(EnrolmentOrder& o, const MemberRec& referrer, int lessons)
    {
        // The referrer gets free lessons and no fee, so the payment built from the order is
        // unaffected by a referral.
        ClassMemberRec& r = o.referral;
        r.uCompId = kCompany;
        r.uLibId = kBranch;
        r.uClsId = kClass;
        r.strClsName = QStringLiteral("英语一班");
        r.uMemId = referrer.mem_uId;
        r.strMemName = referrer.mem_strName;
        r.strMemCId = referrer.mem_strCardId;
        r.uZengSongKeci = lessons;
        r.uAddOper = 3;
        r.strAddOper = QStringLiteral("王老师");
    }
    void AddGiftCard(EnrolmentOrder& o)
    {
        // Call this before Pay. The deposit of 100 enters the total through uYaJin, making 950
        // instead of 850.
        o.giftTypeId = kGiftType;
        o.giftType = *g_appCache->GetCurBranch()->cardTypes.at(kGiftType);
        o.enrol.uYaJin = 100;
        o.enrol.uMonthBkCard = 6;
    }
    static PaymentRec Pay(const EnrolmentOrder& o, float cash, float owed = 0, float balance = 0)
    {
        // The total comes from the order but the split comes from the caller, who must make it add
        // up: for a total of 950, cash 700 and owed 250.
        PaymentRec p;
        p.fTotal = Money::FromYuan(o.enrol.uXueFei + o.enrol.uShuFei + o.enrol.uYaJin);
        p.fXianJin = Money::FromRecord(cash);
        p.fQianKuan = Money::FromRecord(owed);
        p.fYuE = Money::FromRecord(balance);
        return p;
    }
    // Rows of the tables an enrolment writes.
    std::string Counts()
    {
        // Whole tables are counted, with no filter by student, so a referrer's rows count too. The
        // order is memberships, enrolment history, payments, arrears, cards, deposits.
        return Scalar("select concat_ws('|', (select count(*) from t_clsmem), (select count(*) from t_baobanhis),"
                      " (select count(*) from liushui), (select count(*) from qiankuan),"
                      " (select count(*) from memBkCards), (select count(*) from yajin))");
    }

    testsupport::MsgRecorder recorder;
};

} // namespace enroltest
