// Random sequences of the moves on class memberships at one desk against the real server:
// three students in two classes enrol, renew, owe and pay, refer, give lessons, change class,
// withdraw, take lessons, correct and undo. After every step the school's books hold
// (schoolbooks.h) and every balance is its start less what the journal took from it plus what
// was refunded into it; a refused move changes nothing, and the undo of the last move gives
// back the state before it. RapidCheck shrinks a failing sequence to its shortest form;
// RC_PARAMS="seed=N" runs a printed seed again.
#include "moves_fixture.h"

#include "data/payment.h"
#include "data/store/moverecord.h"
#include "data/store/schoolstore.h"
#include "school/students/clsmemmoves.h"
#include "school/students/enrolhistory.h"
#include "school/students/schoolbooks.h"

#include <rapidcheck.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

namespace enroltest {
namespace booksmodel {

constexpr int kStudents = 3;
const int kClasses[] = {kClass, kOtherClass};
const char* const kClassNames[] = {"英语一班", "数学二班"};

// One move as drawn: its kind and four numbers that choose whom and how much. Kind 0 does
// nothing, so that a shrunk sequence loses its moves one by one.
struct Move {
    int kind = 0;
    int a = 0, b = 0, c = 0, d = 0;
};

void showValue(const Move& m, std::ostream& os);

std::string Describe(const Move& m)
{
    static const char* const names[] = {"-", "报班", "欠费补交", "转赠课时", "调班", "退班", "上课", "修改报班", "删除报班"};
    std::ostringstream out;
    out << names[m.kind] << "(" << m.a << "," << m.b << "," << m.c << "," << m.d << ")";
    return out.str();
}

void showValue(const Move& m, std::ostream& os)
{
    os << Describe(m);
}

class BooksModel : public MovesStore {
protected:
    void SetUp() override
    {
        MovesStore::SetUp();
        if (HasFatalFailure())
            return;
        const char* names[kStudents] = {"甲同学", "乙同学", "丙同学"};
        for (int i = 0; i < kStudents; ++i)
            students[i] = Student(names[i], "300").mem_uId;
    }
    void Fresh()
    {
        for (const char* table : {"t_clsmem", "t_baobanhis", "t_baobanfx", "liushui", "qiankuan", "t_daka", "yajin"})
            ASSERT_EQ(Exec(std::string("delete from ") + table), 0) << table;
        ASSERT_EQ(Exec("update member set mem_dYuE=300"), 0);
    }
    MemberRec Fetched(int i)
    {
        MemberRec m = *g_appCache->FindCachedMember(students[i]);
        m.mem_dYuE = std::stof(Balance(m));
        return m;
    }
    std::unique_ptr<ClassMemberRec> Membership(int student, int cls)
    {
        return CSchoolStore(*store).GetClassMember(kClasses[cls], students[student]);
    }
    std::vector<std::unique_ptr<ClassMemberRec>> History(int student, int cls)
    {
        std::vector<std::unique_ptr<ClassMemberRec>> list;
        EXPECT_EQ(CSchoolStore(*store).ListEnrolmentHistory(kClasses[cls], students[student], list), 0);
        std::sort(list.begin(), list.end(), [](auto& x, auto& y) { return x->uId < y->uId; });
        return list;
    }
    // The n-th membership (in id order) of those that pass, wrapped round; null when none does.
    template <typename Pass>
    std::unique_ptr<ClassMemberRec> Pick(int n, Pass pass)
    {
        std::vector<std::unique_ptr<ClassMemberRec>> all, passing;
        EXPECT_EQ(CSchoolStore(*store).ListClassMembersBySql(all, "select * from t_clsmem order by uId"), 0);
        for (auto& m : all)
            if (pass(*m))
                passing.push_back(std::move(m));
        if (passing.empty())
            return nullptr;
        return std::move(passing[n % passing.size()]);
    }
    int StudentIndex(int memberId) const
    {
        int s = 0;
        while (s + 1 < kStudents && students[s] != memberId)
            ++s;
        return s;
    }
    static int ClassIndex(int classId) { return classId == kClasses[0] ? 0 : 1; }
    static bool Normal(const ClassMemberRec& m) { return m.uStatu == kClsMemNormal; }
    // Every history row, oldest first.
    std::vector<std::unique_ptr<ClassMemberRec>> AllHistory()
    {
        std::vector<std::unique_ptr<ClassMemberRec>> all;
        for (int s = 0; s < kStudents; ++s)
            for (int c = 0; c < 2; ++c)
                for (auto& h : History(s, c))
                    all.push_back(std::move(h));
        std::sort(all.begin(), all.end(), [](auto& x, auto& y) { return x->uId < y->uId; });
        return all;
    }
    // What a move may change, and an undo must give back.
    std::string State()
    {
        return Scalar("select concat_ws(' / ',"
                      " (select group_concat(concat_ws(':', uClsId, uMemId, uTotalKeShi, uCostTimes, uZengSongKeci, uStatu)"
                      "  order by uClsId, uMemId) from t_clsmem),"
                      " (select group_concat(concat_ws(':', mem_uId, mem_dYuE) order by mem_uId) from member),"
                      " (select group_concat(x order by m) from (select ls_uMemId m, concat_ws(':', ls_uMemId,"
                      "  sum(ls_fXianJin), sum(ls_fYuE)) x from liushui group by ls_uMemId having sum(ls_fXianJin)<>0 or"
                      "  sum(ls_fYuE)<>0) j),"
                      " (select group_concat(x order by m) from (select uMemId m, concat_ws(':', uMemId, count(*),"
                      "  sum(fQianKuan)) x from qiankuan where strPayDate='' group by uMemId) q),"
                      " (select count(*) from t_baobanhis))");
    }
    // The books, and each balance against the journal and the refunds into it.
    std::string Broken()
    {
        QStringList v;
        for (int s = 0; s < kStudents; ++s) {
            if (CheckSchoolBooks(*store, kCompany, kBranch, students[s], v) != 0)
                v << QStringLiteral("读取失败 %1").arg(store->GetLastErrorText());
            const std::string expected = Scalar(StrFormat(
                "select 300 - coalesce((select sum(ls_fYuE) from liushui where ls_uMemId=%d), 0)"
                " + coalesce((select sum(fMoney) from t_baobanfx where uKind=5 and uMemId=%d), 0)",
                students[s], students[s]));
            if (Money::FromColumnText(QString::fromStdString(expected)) !=
                Money::FromColumnText(QString::fromStdString(Balance(Fetched(s)))))
                v << QStringLiteral("学员%1余额%2，应为%3")
                         .arg(s)
                         .arg(QString::fromStdString(Balance(Fetched(s))), QString::fromStdString(expected));
        }
        return v.join(QStringLiteral("; ")).toStdString();
    }

    // Each move: true when it stood. The history row it made for its undo goes to made.
    bool Enrol(const Move& m, int& made);
    bool PayArrears(const Move& m);
    bool GiveLessons(const Move& m, int& made);
    bool ChangeClass(const Move& m, int& made);
    bool Withdraw(const Move& m);
    bool TakeLesson(const Move& m);
    bool Correct(const Move& m);
    bool Undo(const Move& m, int lastMade, bool& wasLast);

    void Run(const std::vector<Move>& moves);

    int students[kStudents] = {};
    std::map<std::string, int> refusals; // why undos were refused, for the summary
    bool reported = false;
    int tried[9] = {};
    int stoodCount[9] = {};
};

bool BooksModel::Enrol(const Move& m, int& made)
{
    const int s = m.a % kStudents, c = m.b % 2;
    const int lessons = 1 + m.c % 12;
    auto existing = Membership(s, c);
    EnrolmentOrder o = Order(Fetched(s), lessons, m.d % 3 == 0 ? 1 : 0, existing != nullptr);
    o.enrol.uClsId = kClasses[c];
    o.enrol.strClsName = QString::fromUtf8(kClassNames[c]);
    o.enrol.uXueFei = lessons * 50 + (m.c % 5 == 0 ? 1 : 0);
    o.enrol.uShuFei = m.d % 4 == 1 ? 20 : 0;
    if (m.d % 7 == 3)
        AddReferral(o, Fetched((s + 1) % kStudents), 2);
    o.referral.uClsId = o.referral.uMemId ? kClasses[c] : 0;
    o.referral.strClsName = o.enrol.strClsName;
    const int due = o.enrol.uXueFei + o.enrol.uShuFei;
    PaymentRec pay;
    pay.fTotal = Money::FromYuan(due);
    const int owed = m.d % 4 == 0 ? due / 2 : 0;
    const int fromBalance = m.d % 5 == 2 ? std::min<int>(due - owed, static_cast<int>(o.student.mem_dYuE)) : 0;
    pay.fQianKuan = Money::FromYuan(owed);
    pay.fYuE = Money::FromYuan(fromBalance);
    pay.fXianJin = Money::FromYuan(due - owed - fromBalance);
    if (WriteEnrolment(*store, o, pay, g_curUser).Failed())
        return false;
    made = o.enrol.uHisId;
    return true;
}

bool BooksModel::PayArrears(const Move& m)
{
    auto rec = Pick(m.a, [](const ClassMemberRec& r) { return r.uStatu == kClsMemArrears; });
    ArrearsDue due;
    if (!rec || FindUnpaidArrears(*store, *rec, due) != 0)
        return false;
    const int s = StudentIndex(rec->uMemId);
    MemberRec payer = Fetched(s);
    PaymentRec pay;
    pay.fTotal = pay.fXianJin = due.amount;
    return !WriteArrearsPayment(*store, *rec, due, payer, pay, g_curUser).Failed();
}

bool BooksModel::GiveLessons(const Move& m, int& made)
{
    auto giver = Pick(m.a, [](const ClassMemberRec& r) { return Normal(r) && r.uTotalKeShi > r.uCostTimes; });
    if (!giver)
        return false;
    const int to = m.c % kStudents, toClass = m.d % 2;
    ClassMemberRec out, in;
    BuildGift(*giver, Fetched(to), kClasses[toClass], 1 + m.d % (giver->uTotalKeShi - giver->uCostTimes), out, in);
    LessonTransferForm form;
    form.receiverId = in.uMemId;
    form.classId = in.uClsId;
    form.outLessons = out.uTotalKeShi;
    form.inLessons = in.uTotalKeShi;
    if (LessonTransferRefusal(*giver, form).Refused())
        return false;
    if (WriteLessonTransfer(*store, out, in).Failed())
        return false;
    made = in.uHisId;
    return true;
}

bool BooksModel::ChangeClass(const Move& m, int& made)
{
    auto old = Pick(m.a, Normal);
    if (!old)
        return false;
    const int s = StudentIndex(old->uMemId), c = ClassIndex(old->uClsId);
    ClassTransferOrder order;
    order.old = *old;
    order.student = Fetched(s);
    const int lessons = 1 + m.c % 10;
    const int tuition = lessons * 40 + m.d % 3;
    order.enrol = BuildTransferEnrolment(*old, *g_appCache->FindCachedClass(kClasses[1 - c]), tuition, 0, lessons,
                                         QStringLiteral("调班"), kBranch, g_curUser);
    order.paidTuition = SumPaidFees(History(s, c)).tuition;
    order.amount = ProposeTransferAmount(order.paidTuition, old->uTotalKeShi, old->uCostTimes, tuition, 0);
    order.refundMode = m.d % 2 ? RefundMode::kCash : RefundMode::kToBalance;
    PaymentRec pay;
    if (order.amount >= 0)
        pay.fTotal = pay.fXianJin = Money::FromYuan(order.amount);
    if (WriteClassTransfer(*store, order, order.amount >= 0 ? &pay : nullptr, g_curUser).Failed())
        return false;
    made = order.enrol.uHisId;
    return true;
}

bool BooksModel::Withdraw(const Move& m)
{
    auto rec = Pick(m.a, Normal);
    if (!rec)
        return false;
    const int s = StudentIndex(rec->uMemId), c = ClassIndex(rec->uClsId);
    const int paid = SumPaidFees(History(s, c)).tuition;
    MemberRec payer = Fetched(s);
    const int refund = ProposeRefund(paid, rec->uTotalKeShi, rec->uCostTimes);
    return !WriteWithdrawal(*store, *rec, payer, refund, paid, m.c % 2 ? RefundMode::kCash : RefundMode::kToBalance,
                            g_curUser)
                .Failed();
}

bool BooksModel::TakeLesson(const Move& m)
{
    auto rec = Pick(m.a, [](const ClassMemberRec& r) { return r.uStatu <= kClsMemArrears && r.uTotalKeShi > r.uCostTimes; });
    if (!rec)
        return false;
    return CSchoolStore(*store).AddConsumedLessons(rec->uLibId, rec->uId, 1) == 0;
}

bool BooksModel::Correct(const Move& m)
{
    auto all = AllHistory();
    std::vector<const ClassMemberRec*> rows;
    for (const auto& h : all)
        if (h->uBaoBanType == kEnrolFirst || h->uBaoBanType == kEnrolRenewal || h->uBaoBanType == kEnrolShort)
            rows.push_back(h.get());
    if (rows.empty())
        return false;
    ClassMemberRec h = *rows[m.a % rows.size()];
    ClassMemberRec edited = h;
    edited.uXueFei = std::max(0, h.uXueFei + 50 * (m.b % 3 - 1));
    edited.uTotalKeShi = std::max(1, h.uTotalKeShi + m.c % 3 - 1);
    edited.strRemark = QStringLiteral("改");
    if (!CorrectionRedoesPayment(h, edited))
        return !WriteHistoryCorrection(*store, h, edited, nullptr, nullptr, g_curUser).Failed();
    // What the page offers the payment dialog: the balance with the old payment's balance part.
    MemberRec payer = Fetched(StudentIndex(h.uMemId));
    payer.mem_dYuE += std::stof(Scalar(StrFormat("select ls_fYuE from liushui where ls_uId=%d", h.uFkId)));
    PaymentRec pay;
    pay.fTotal = Money::FromYuan(edited.uXueFei + edited.uShuFei + edited.uYaJin);
    if (m.d % 3 == 0)
        pay.fQianKuan = Money::FromYuan((edited.uXueFei + edited.uShuFei) / 2);
    pay.fXianJin = pay.fTotal - pay.fQianKuan;
    return !WriteHistoryCorrection(*store, h, edited, &payer, &pay, g_curUser).Failed();
}

bool BooksModel::Undo(const Move& m, int lastMade, bool& wasLast)
{
    auto all = AllHistory();
    std::vector<const ClassMemberRec*> rows;
    for (const auto& h : all)
        if (!HistoryDeleteRefusal(*h).Refused())
            rows.push_back(h.get());
    if (rows.empty())
        return false;
    const ClassMemberRec* pick = rows[m.a % rows.size()];
    if (m.b % 2 == 0 && lastMade != 0)
        for (const ClassMemberRec* r : rows)
            if (r->uId == lastMade)
                pick = r;
    wasLast = pick->uId == lastMade;
    const EnrolStepFailure f = UndoHistoryRow(*store, *pick, g_curUser);
    if (f.Failed())
        ++refusals[f.text.toStdString()];
    return !f.Failed();
}

void BooksModel::Run(const std::vector<Move>& moves)
{
    Fresh();
    int lastMade = 0;        // the history row of the last move that stood, when it made one
    std::string beforeLast;  // the state before that move
    std::string trail;
    for (const Move& m : moves) {
        if (m.kind == 0)
            continue;
        trail += Describe(m) + " ";
        const std::string before = State();
        int made = 0;
        bool wasLast = false;
        bool stood = false;
        switch (m.kind) {
        case 1: stood = Enrol(m, made); break;
        case 2: stood = PayArrears(m); break;
        case 3: stood = GiveLessons(m, made); break;
        case 4: stood = ChangeClass(m, made); break;
        case 5: stood = Withdraw(m); break;
        case 6: stood = TakeLesson(m); break;
        case 7: stood = Correct(m); break;
        default: stood = Undo(m, lastMade, wasLast); break;
        }
        std::string wrong = Broken();
        if (wrong.empty() && !stood && State() != before)
            wrong = ": a refused move changed " + before + " into " + State();
        if (wrong.empty() && stood && wasLast && State() != beforeLast)
            wrong = ": the undo left " + State() + " instead of " + beforeLast;
        if (!wrong.empty()) {
            // The first failure as found, before the shrinking that may take a while.
            if (!reported) {
                std::cout << "[model] first failure: " << trail << "\n" << wrong << std::endl;
                reported = true;
            }
            RC_FAIL(trail + "\n" + wrong);
        }
        ++tried[m.kind];
        stoodCount[m.kind] += stood;
        if (stood) {
            lastMade = made;
            beforeLast = before;
        }
    }
}

TEST_F(BooksModel, RandomSequencesOfMovesKeepTheBooks)
{
    // A seed of its own unless RC_PARAMS names one, printed so that the run can be repeated.
    std::string params = std::getenv("RC_PARAMS") ? std::getenv("RC_PARAMS") : "";
    if (params.find("seed=") == std::string::npos) {
        const auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        params += " seed=" + std::to_string(seed);
    }
    if (params.find("max_success=") == std::string::npos)
        params += " max_success=200";
    // A failing sequence shrinks far enough to read within the suite's time.
    if (params.find("max_shrinks=") == std::string::npos)
        params += " max_shrinks=150";
    setenv("RC_PARAMS", params.c_str(), 1);
    std::cout << "[model] RC_PARAMS=\"" << params << "\"" << std::endl;
    int sequences = 0;
    const bool held = rc::check("the school's books hold after every move", [&] {
        const int length = *rc::gen::inRange(20, 41);
        // Drawn at full size: every kind of move as likely from the first sequence on.
        const auto moves = *rc::gen::resize(
            100, rc::gen::container<std::vector<Move>>(
                     static_cast<std::size_t>(length),
                     rc::gen::construct<Move>(rc::gen::inRange(0, 9), rc::gen::inRange(0, 1000),
                                              rc::gen::inRange(0, 1000), rc::gen::inRange(0, 1000),
                                              rc::gen::inRange(0, 1000))));
        if (++sequences % 50 == 0)
            std::cout << "[model] " << sequences << " sequences" << std::endl;
        Run(moves);
    });
    std::cout << "[model] " << sequences << " sequences; moves that stood of those tried:";
    for (int k = 1; k < 9; ++k)
        std::cout << " " << Describe(Move{k, 0, 0, 0, 0}).substr(0, Describe(Move{k, 0, 0, 0, 0}).find('(')) << " "
                  << stoodCount[k] << "/" << tried[k];
    std::cout << "\n";
    for (const auto& [why, n] : refusals)
        std::cout << "[model] undo refused " << n << "x: " << why << "\n";
    EXPECT_TRUE(held);
}

} // namespace booksmodel
} // namespace enroltest
