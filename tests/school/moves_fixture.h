#pragma once
// A second class of the branch and stored enrolments with lessons consumed, for the tests of
// withdrawal, transfers and the enrolment history.

#include "data/store/schoolstore.h"
#include "enrol_fixture.h"

#include "data/payment.h"
#include "school/students/clsmemmoves.h"
#include "ui/workbookimport.h"

#include <iostream>
#include <memory>

namespace enroltest {

constexpr int kOtherClass = 11;

class MovesStore : public EnrolStore {
protected:
    void SetUp() override
    {
        EnrolStore::SetUp();
        auto cls = std::make_unique<ClassRec>();
        cls->uClassId = kOtherClass;
        cls->uCompId = kCompany;
        cls->uLibId = kBranch;
        cls->strClsName = QStringLiteral("数学二班");
        cls->strTeacher = QStringLiteral("李老师");
        cls->uXueFei = 1000;
        cls->uJiaoCaiFei = 100;
        cls->uTotalKeShi = 24;
        cls->fHoursPerClass = 2;
        Session().PutClass(*cls);
        ClassOnServer(kOtherClass, "数学二班");
        BranchRec record = *Session().Cache().GetCurBranch()->branch;
        record.lb_uId = kBranch;
        record.lb_uCompId = kCompany;
        Session().PutBranch(record);
    }

    // A stored enrolment of lessons paid in cash (tuition only), with some consumed.
    ClassMemberRec Enrolled(MemberRec& student, int tuition, int lessons, int consumed, int classId = kClass)
    {
        EnrolmentOrder o = Order(student, lessons, 0);
        o.enrol.uXueFei = tuition;
        o.enrol.uShuFei = 0;
        if (classId == kOtherClass) {
            o.enrol.uClsId = kOtherClass;
            o.enrol.strClsName = QStringLiteral("数学二班");
        }
        PaymentRec pay = Pay(o, static_cast<float>(tuition));
        const EnrolStepFailure f = WriteEnrolment(*store, o, pay, g_curUser);
        EXPECT_FALSE(f.Failed()) << f.text.toStdString();
        EXPECT_EQ(Exec(StrFormat("update t_clsmem set uCostTimes=%d where uId=%d", consumed, o.enrol.uId)), 0);
        auto m = CSchoolStore(*store).GetClassMember(o.enrol.uClsId, student.mem_uId);
        return m ? *m : ClassMemberRec();
    }
    // The lesson transfer the dialog builds: `lessons` of the giver's to the receiver in the class.
    static void BuildGift(const ClassMemberRec& giver, const MemberRec& receiver, int classId, int lessons,
                          ClassMemberRec& out, ClassMemberRec& in)
    {
        const ClassRec& cls = *g_appCache->FindCachedClass(classId);
        LessonTransferForm form;
        form.receiverId = receiver.mem_uId;
        form.receiverName = receiver.mem_strName;
        form.classId = classId;
        form.className = cls.strClsName;
        form.outLessons = form.inLessons = lessons;
        BuildLessonTransfer(giver, form, cls, g_curUser, out, in);
    }
    int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }
    std::string Balance(const MemberRec& m)
    {
        return Scalar(StrFormat("select mem_dYuE from member where mem_uId=%d", m.mem_uId));
    }
    // Per channel, the journal's sums: cash|balance|alipay|wechat|credit|debit.
    std::string JournalSums()
    {
        return Scalar("select concat_ws('|', sum(ls_fXianJin), sum(ls_fYuE), sum(ls_fZfb), sum(ls_fWx), sum(ls_fXyk),"
                      " sum(ls_fJjk)) from liushui");
    }
};

// One row of the past-enrolment sheet, by column name (the columns a test leaves out are empty).
inline WbImportRow EnrolSheetRow(std::map<QString, QString> cells)
{
    WbImportRow row;
    row.row = 1;
    row.texts = {{QStringLiteral("校区"), QStringLiteral("总校")},         {QStringLiteral("姓名"), QStringLiteral("周大")},
                 {QStringLiteral("班级名称"), QStringLiteral("英语一班")}, {QStringLiteral("联系电话"), QStringLiteral("13922223333")},
                 {QStringLiteral("缴费日期"), QStringLiteral("2020-09-01")}, {QStringLiteral("缴费金额"), QStringLiteral("100")},
                 {QStringLiteral("总课时"), QStringLiteral("10")},         {QStringLiteral("剩余课时"), QStringLiteral("0")},
                 {QStringLiteral("缴费方式"), QStringLiteral("现金")}};
    for (auto& [column, text] : cells)
        row.texts[column] = text;
    return row;
}

// Two desks of the branch, each on a connection of its own, for the races.
class MovesDesks : public MovesStore {
protected:
    void SetUp() override
    {
        MovesStore::SetUp();
        if (HasFatalFailure())
            return;
        for (auto& desk : desks) {
            desk = Connect();
            ASSERT_TRUE(desk);
        }
    }
    void Fresh()
    {
        for (const char* table : {"t_clsmem", "t_baobanhis", "liushui", "qiankuan", "t_daka", "t_zixun"})
            ASSERT_EQ(Exec(std::string("delete from ") + table), 0) << table;
    }
    static void Report(const char* race, int rounds, int wrong)
    {
        std::cout << "[race] " << race << ": " << rounds << " rounds, " << wrong << " wrong\n";
    }

    std::unique_ptr<CDBRemote> desks[2];
};

} // namespace enroltest
