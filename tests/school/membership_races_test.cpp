// The acts that end or move one membership against each other, and an enrolment's undo against
// a withdrawal and an arrears payment, on the real server: each desk on its own connection and
// thread, released together, many rounds; and once with the other desk's step inside the window
// where this desk's dialog is open.
#include "data/store/schoolstore.h"
#include "moves_fixture.h"

#include "school/students/clsmemacts.h"
#include "school/students/clsmemmoves.h"
#include "school/students/enrolhistory.h"
#include "school/schoolservice.h"
#include "support/payment_script.h"
#include "support/race.h"

#include <functional>
#include <map>
#include <string>

namespace enroltest {
namespace {

// The four acts on one membership that need it normal.
enum class Move { Withdraw, ClassTransfer, LessonTransfer, Pause };

const char* NameOf(Move m)
{
    switch (m) {
    case Move::Withdraw:
        return "withdrawal";
    case Move::ClassTransfer:
        return "class transfer";
    case Move::LessonTransfer:
        return "lesson transfer";
    case Move::Pause:
        return "pause";
    }
    return "";
}

class MembershipRaces : public MovesDesks {
protected:
    void SetUp() override
    {
        MovesDesks::SetUp();
        if (HasFatalFailure())
            return;
        student = &Student("李雷");
        receiver = &Student("韩梅梅");
    }
    void Reset()
    {
        Fresh();
        ASSERT_EQ(Exec("update member set mem_dYuE=0"), 0);
    }
    // Every membership, history row and journal sum with each student's balance; no ids or dates.
    std::string State()
    {
        return Scalar("select concat_ws('#', (select group_concat(concat_ws(',', uMemId, uClsId, uTotalKeShi, uCostTimes,"
                      " uStatu, uXueFei, uTuiFei) order by uMemId, uClsId) from t_clsmem),"
                      " (select group_concat(concat_ws(',', uMemId, uClsId, uTotalKeShi, uXueFei) order by uMemId,"
                      " uClsId, uTotalKeShi) from t_baobanhis), (select count(*) from liushui),"
                      " (select group_concat(mem_dYuE order by mem_uId) from member))") +
               "#" + JournalSums();
    }

    // Paid 1000 for 10 lessons, 2 taken: a withdrawal pays back 800, a class transfer to the
    // class of 1100 costs 300 more, a lesson transfer gives 3 to the other student.
    ClassMemberRec Membership() { return Enrolled(*student, 1000, 10, 2); }
    ClassTransferOrder TransferOrder(const ClassMemberRec& rec)
    {
        ClassTransferOrder o;
        o.old = rec;
        o.student = *student;
        o.paidTuition = 1000;
        o.enrol = BuildTransferEnrolment(rec, *g_appCache->FindCachedClass(kOtherClass), 1000, 100, 24, QString(),
                                         kBranch, g_curUser);
        o.amount = ProposeTransferAmount(1000, 10, 2, 1000, 100);
        return o;
    }

    // The move written straight at a desk, from the membership as the page read it.
    bool Write(Move m, CDBRemote& s, const ClassMemberRec& rec)
    {
        ClassMemberRec mine = rec;
        MemberRec payer = *student;
        switch (m) {
        case Move::Withdraw:
            return !WriteWithdrawal(s, mine, payer, 800, 1000, RefundMode::kCash, g_curUser).Failed();
        case Move::ClassTransfer: {
            ClassTransferOrder o = TransferOrder(rec);
            PaymentRec pay;
            pay.fTotal = pay.fXianJin = Money::FromYuan(o.amount);
            return !WriteClassTransfer(s, o, &pay, g_curUser).Failed();
        }
        case Move::LessonTransfer: {
            ClassMemberRec out, in;
            BuildGift(rec, *receiver, kClass, 3, out, in);
            return !WriteLessonTransfer(s, out, in).Failed();
        }
        case Move::Pause:
            return WriteMemberStatus(s, mine, kClsMemPaused, g_curUser) == 0;
        }
        return false;
    }
    // The move as the page runs it, `meanwhile` inside its dialog; whether it stood.
    bool RunAsPage(Move m, const ClassMemberRec& rec, const std::function<void()>& meanwhile)
    {
        CSchoolService service(nullptr, [this] { return Connect(); });
        const QString caption = QStringLiteral("提示");
        switch (m) {
        case Move::Withdraw: {
            meanwhile();
            CWithdrawalAct act(rec, 800, 1000, RefundMode::kCash, g_curUser);
            return service.RunStudentAct(act, caption);
        }
        case Move::ClassTransfer: {
            CClassTransferAct act(TransferOrder(rec), g_curUser);
            testsupport::PaymentScript script([&](PaymentRec& pay, QWidget*) {
                meanwhile();
                pay.fXianJin = pay.fTotal;
                return true;
            });
            return service.RunStudentAct(act, caption);
        }
        case Move::LessonTransfer: {
            ClassMemberRec out, in;
            BuildGift(rec, *receiver, kClass, 3, out, in);
            meanwhile();
            CLessonTransferAct act(rec, out, in);
            return service.RunStudentAct(act, caption);
        }
        case Move::Pause: {
            meanwhile();
            CMemberStatusAct act(rec, kClsMemPaused, QStringLiteral("错误"), g_curUser);
            return service.RunStudentAct(act, caption);
        }
        }
        return false;
    }
    // What stands after the moves given, written one after the other on a fresh membership.
    std::string After(std::vector<Move> moves)
    {
        std::string key;
        for (Move m : moves)
            key += NameOf(m) + std::string(";");
        if (auto it = known.find(key); it != known.end())
            return it->second;
        Reset();
        const ClassMemberRec rec = Membership();
        for (Move m : moves)
            EXPECT_TRUE(Write(m, *store, rec)) << NameOf(m);
        return known[key] = State();
    }

    MemberRec* student = nullptr;
    MemberRec* receiver = nullptr;
    std::map<std::string, std::string> known;
};

// What the second move at the other desk is told once the first stood; empty: it stands too.
QString RefusalAfter(Move first, Move second)
{
    const bool lessonsMoved = first == Move::LessonTransfer;
    switch (second) {
    case Move::Withdraw:
        return lessonsMoved ? QStringLiteral("剩余课时已变化，请重新退班") : QStringLiteral("非正常状态学员不能退班");
    case Move::ClassTransfer:
        return lessonsMoved ? QStringLiteral("剩余课时已变化，请重新调班") : QStringLiteral("非正常状态学员不能调班");
    case Move::LessonTransfer:
        return QStringLiteral("非正常状态班课不能转增！");
    case Move::Pause:
        // A pause needs the membership normal, not its lessons: it stands after a lesson transfer.
        return lessonsMoved ? QString() : QStringLiteral("学员状态已被其他操作修改，请刷新后重试");
    }
    return QString();
}

TEST_F(MembershipRaces, OfTwoMovesOfOneMembershipTheSecondIsRefusedAndWritesNothing)
{
    const Move all[] = {Move::Withdraw, Move::ClassTransfer, Move::LessonTransfer, Move::Pause};
    for (Move first : all)
        for (Move second : all) {
            if (first == second)
                continue;
            const std::string name = std::string(NameOf(second)) + " after a " + NameOf(first);
            SCOPED_TRACE(name);
            const QString refusal = RefusalAfter(first, second);
            const std::string expected =
                refusal.isEmpty() ? After({first, second}) : After({first});

            // The other desk's move lands while this desk's dialog is open.
            Reset();
            const ClassMemberRec rec = Membership();
            recorder.Clear();
            const bool stood = RunAsPage(second, rec, [&] { EXPECT_TRUE(Write(first, *desks[1], rec)); });
            EXPECT_EQ(stood, refusal.isEmpty());
            EXPECT_EQ(recorder.Texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
            EXPECT_EQ(State(), expected);

            // Both released together: one stands, or both where neither needs what the other changed.
            if (first > second)
                continue;
            constexpr int kRounds = 24;
            int wrong = 0;
            for (int round = 0; round < kRounds; ++round) {
                Reset();
                const ClassMemberRec r = Membership();
                const auto [a, b] = testsupport::RaceTogether([&] { return Write(first, *desks[0], r); },
                                                              [&] { return Write(second, *desks[1], r); });
                const std::string got = State();
                std::string want;
                if (a && b)
                    want = RefusalAfter(first, second).isEmpty()   ? After({first, second})
                           : RefusalAfter(second, first).isEmpty() ? After({second, first})
                                                                   : "both stood";
                else if (a != b)
                    want = After({a ? first : second});
                wrong += !((a || b) && got == want);
            }
            Report((std::string(NameOf(first)) + " against a " + NameOf(second)).c_str(), kRounds, wrong);
            EXPECT_EQ(wrong, 0);
        }
}

// An enrolment undone from the history the page listed, against a withdrawal or an arrears
// payment of the same membership.
TEST_F(MembershipRaces, AnUndoneEnrolmentIsNeitherPaidBackTwiceNorPaidForAfterwards)
{
    struct Listed {
        ClassMemberRec membership, history;
        ArrearsDue due;
    };
    // The order written; the page lists its history row, the membership and what it owes.
    auto listed = [&](EnrolmentOrder o, PaymentRec pay) -> Listed {
        Listed l;
        EXPECT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
        auto h = CSchoolStore(*store).GetEnrolment(o.enrol.uHisId);
        auto m = CSchoolStore(*store).GetClassMember(kClass, student->mem_uId);
        EXPECT_TRUE(h && m);
        if (h && m) {
            l.history = *h;
            l.membership = *m;
            EXPECT_LE(FindUnpaidArrears(*store, l.membership, l.due), 1);
        }
        return l;
    };
    // 800 for 10 lessons, then a renewal of 5 paid 500: the history row is the renewal's.
    auto renewed = [&] {
        Enrolled(*student, 800, 10, 0);
        EnrolmentOrder o = Order(*student, 5, 0, true);
        o.enrol.uXueFei = 500;
        o.enrol.uShuFei = 0;
        return listed(o, Pay(o, 500));
    };
    // 850 due, 350 paid at the enrolment: 500 owed; the history row is the enrolment's.
    auto owing = [&] {
        EnrolmentOrder o = Order(*student, 10, 0);
        return listed(o, Pay(o, 350, 500));
    };
    // Each act written straight at a desk, and as the page runs it with `meanwhile` in its dialog.
    auto undo = [&](CDBRemote& s, const Listed& l) { return !UndoHistoryRow(s, l.history, g_curUser).Failed(); };
    auto withdraw = [&](CDBRemote& s, const Listed& l) {
        ClassMemberRec mine = l.membership;
        MemberRec payer = *student;
        return !WriteWithdrawal(s, mine, payer, 1300, 1300, RefundMode::kCash, g_curUser).Failed();
    };
    auto payArrears = [&](CDBRemote& s, const Listed& l) {
        ClassMemberRec mine = l.membership;
        MemberRec payer = *student;
        PaymentRec pay;
        pay.fTotal = pay.fXianJin = l.due.amount;
        return !WriteArrearsPayment(s, mine, l.due, payer, pay, g_curUser).Failed();
    };
    using Step = std::function<bool(CDBRemote&, const Listed&)>;
    using PageStep = std::function<bool(const Listed&, const std::function<void()>&)>;
    auto run = [this](CClsMemAct& act) {
        return CSchoolService(nullptr, [this] { return Connect(); }).RunStudentAct(act, QStringLiteral("提示"));
    };
    const PageStep undoAtPage = [&](const Listed& l, const std::function<void()>& meanwhile) {
        meanwhile();
        CHistoryUndoAct act(l.history);
        return run(act);
    };
    const PageStep withdrawAtPage = [&](const Listed& l, const std::function<void()>& meanwhile) {
        meanwhile();
        CWithdrawalAct act(l.membership, 1300, 1300, RefundMode::kCash, g_curUser);
        return run(act);
    };
    const PageStep arrearsAtPage = [&](const Listed& l, const std::function<void()>& meanwhile) {
        CArrearsAct act(l.membership, l.due, *student);
        testsupport::PaymentScript script([&](PaymentRec& pay, QWidget*) {
            meanwhile();
            pay.fXianJin = pay.fTotal;
            return true;
        });
        return run(act);
    };
    struct Case {
        const char* name;
        std::function<Listed()> listed;
        Step first;
        PageStep second;       // as the page runs it, the first act inside its dialog
        Step secondAtDesk;     // the same act written straight, for the rounds
        const char* refusal;   // what the second is told; empty: it stands too
        const char* afterBoth; // cash|balance|alipay|wechat|credit|debit once both were tried
        bool race;             // released together too (once a pair)
    };
    const Case cases[] = {
        {"a withdrawal after the undo", renewed, undo, withdrawAtPage, withdraw, "剩余课时已变化，请重新退班",
         "800.00|0.00|0.00|0.00|0.00|0.00", true},
        // The withdrawal paid the renewal's lessons back already.
        {"an undo after the withdrawal", renewed, withdraw, undoAtPage, undo, "已退班的学员不能删除报班历史",
         "0.00|0.00|0.00|0.00|0.00|0.00", false},
        // The enrolment is gone: nothing of it is owed any more.
        {"an arrears payment after the undo", owing, undo, arrearsAtPage, payArrears, "报班记录已不存在",
         "0.00|0.00|0.00|0.00|0.00|0.00", true},
        // The arrears payment goes back with the enrolment whose arrears it paid.
        {"an undo after the arrears payment", owing, payArrears, undoAtPage, undo, "",
         "0.00|0.00|0.00|0.00|0.00|0.00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString told = QString::fromUtf8(c.refusal);
        Reset();
        const Listed l = c.listed();
        std::string before;
        recorder.Clear();
        const bool stood = c.second(l, [&] {
            EXPECT_TRUE(c.first(*desks[1], l));
            before = State();
        });
        EXPECT_EQ(stood, told.isEmpty());
        EXPECT_EQ(recorder.Texts(), told.isEmpty() ? QStringList() : QStringList{told});
        if (!told.isEmpty()) {
            EXPECT_EQ(State(), before);
        }
        EXPECT_EQ(JournalSums(), c.afterBoth);
        if (!c.race)
            continue;

        // Released together: the outcome, and who stood, is that of one order or the other.
        struct Outcome {
            std::string state;
            bool first, second;
        };
        auto inOrder = [&](bool firstFirst) {
            Reset();
            const Listed r = c.listed();
            Outcome o;
            if (firstFirst) {
                o.first = c.first(*store, r);
                o.second = c.secondAtDesk(*store, r);
            } else {
                o.second = c.secondAtDesk(*store, r);
                o.first = c.first(*store, r);
            }
            o.state = State();
            return o;
        };
        const Outcome orders[] = {inOrder(true), inOrder(false)};
        EXPECT_TRUE(orders[0].first);
        EXPECT_EQ(orders[0].second, told.isEmpty());
        constexpr int kRounds = 24;
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            Reset();
            const Listed r = c.listed();
            const auto [a, b] = testsupport::RaceTogether([&] { return c.first(*desks[0], r); },
                                                          [&] { return c.secondAtDesk(*desks[1], r); });
            const std::string got = State();
            bool right = false;
            for (const Outcome& o : orders)
                right = right || (o.first == a && o.second == b && o.state == got);
            wrong += !right;
        }
        Report(c.name, kRounds, wrong);
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace enroltest
