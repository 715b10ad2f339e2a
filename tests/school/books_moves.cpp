/*
 * Turns one drawn move, a kind and four numbers, into a write through the school's own functions
 * at one desk, and reads back what such writes left. Step chooses the move by its kind, and each
 * move takes its numbers modulo what it may choose from, so any draw from 0 up lands on a valid
 * choice. A move returns false when nothing suits it as well as when its write fails. The caller
 * must hand the made of one step back as the next step's lastMade, or Undo cannot aim at it. State
 * and Broken read through a reader given to them and write nothing.
 */
#include "books_moves.h"

#include "data/payment.h"
#include "data/store/moverecord.h"
#include "data/store/schoolstore.h"
#include "school/students/clsmemmoves.h"
#include "school/students/enrolhistory.h"
#include "school/students/schoolbooks.h"

#include <algorithm>
#include <sstream>

namespace enroltest {
namespace booksmoves {

namespace {

// Both arrays share one index, 0 or 1. ChangeClass finds the other class as 1 - c, so a third
// entry would need that rewritten.
const int kClasses[] = {kClass, kOtherClass};
const char* const kClassNames[] = {"英语一班", "数学二班"};

int ClassIndex(int classId)
{
    // Any id but the first class's gives 1, so the desk's students may hold memberships in these
    // two classes only.
    return classId == kClasses[0] ? 0 : 1;
}

bool Normal(const ClassMemberRec& m)
{
    return m.uStatu == kClsMemNormal;
}

int StudentIndex(const MovesDesk& desk, int memberId)
{
    int s = 0;
    // The search stops at the last slot, so an id that is not the desk's gives kStudents - 1 and
    // never an index out of range. The callers pass ids from rows read for the desk's own
    // students.
    while (s + 1 < kStudents && desk.students[s] != memberId)
        ++s;
    return s;
}

// The desk's students, for a statement's "in (...)".
std::string StudentList(const MovesDesk& desk)
{
    return StrFormat("%d,%d,%d", desk.students[0], desk.students[1], desk.students[2]);
}

// The first column of the one row sql gives at the desk; a read that fails fails the test.
std::string DeskText(MovesDesk& desk, const std::string& sql)
{
    QString out;
    const int rc = desk.store->QueryText(sql, out);
    EXPECT_EQ(rc, 0) << sql << ": " << desk.store->GetLastErrorText().toStdString();
    // EXPECT_EQ lets the test run on, so a failed read gives "0", which the callers' std::stof can
    // still parse.
    return rc == 0 ? out.toStdString() : "0";
}

} // namespace

std::string KindName(int kind)
{
    // The order is that of the cases in Step, and kind is used as the index unchecked: it must lie
    // from 0 to kKinds - 1.
    static const char* const names[kKinds] = {"-", "报班", "欠费补交", "转赠课时", "调班", "退班", "上课", "修改报班", "删除报班"};
    return names[kind];
}

std::string Describe(const Move& m)
{
    std::ostringstream out;
    out << KindName(m.kind) << "(" << m.a << "," << m.b << "," << m.c << "," << m.d << ")";
    return out.str();
}

void showValue(const Move& m, std::ostream& os)
{
    os << Describe(m);
}

MemberRec BooksMoves::Fetched(MovesDesk& desk, int student)
{
    // Takes a copy from the cache and puts the balance now in the table over it, so what a move
    // plans with does not hang on how fresh the cached balance is. The student must already be in
    // the cache.
    MemberRec m = *g_appCache->FindCachedMember(desk.students[student]);
    m.mem_dYuE = std::stof(DeskText(desk, StrFormat("select mem_dYuE from member where mem_uId=%d", m.mem_uId)));
    return m;
}

std::unique_ptr<ClassMemberRec> BooksMoves::Membership(MovesDesk& desk, int student, int cls)
{
    return CSchoolStore(*desk.store).GetClassMember(kClasses[cls], desk.students[student]);
}

std::vector<std::unique_ptr<ClassMemberRec>> BooksMoves::History(MovesDesk& desk, int student, int cls)
{
    std::vector<std::unique_ptr<ClassMemberRec>> list;
    EXPECT_EQ(CSchoolStore(*desk.store).ListEnrolmentHistory(kClasses[cls], desk.students[student], list), 0)
        << desk.store->GetLastErrorText().toStdString();
    std::sort(list.begin(), list.end(), [](auto& x, auto& y) { return x->uId < y->uId; });
    return list;
}

// Every history row of the desk's students, oldest first.
std::vector<std::unique_ptr<ClassMemberRec>> BooksMoves::AllHistory(MovesDesk& desk)
{
    std::vector<std::unique_ptr<ClassMemberRec>> all;
    for (int s = 0; s < kStudents; ++s)
        for (int c = 0; c < 2; ++c)
            for (auto& h : History(desk, s, c))
                all.push_back(std::move(h));
    // Each list came sorted, but joined by student and class they are not. One order over all of
    // them makes the same draw choose the same row of the same history.
    std::sort(all.begin(), all.end(), [](auto& x, auto& y) { return x->uId < y->uId; });
    return all;
}

// The n-th membership (in id order) of the desk's students of those that pass, wrapped round;
// null when none does.
template <typename Pass>
std::unique_ptr<ClassMemberRec> BooksMoves::Pick(MovesDesk& desk, int n, Pass pass)
{
    std::vector<std::unique_ptr<ClassMemberRec>> all, passing;
    EXPECT_EQ(CSchoolStore(*desk.store)
                  .ListClassMembersBySql(all, StrFormat("select * from t_clsmem where uLibId=%d and uMemId in (%s)"
                                                        " order by uId",
                                                        kBranch, StudentList(desk).c_str())),
              0)
        << desk.store->GetLastErrorText().toStdString();
    for (auto& m : all)
        if (pass(*m))
            passing.push_back(std::move(m));
    if (passing.empty())
        return nullptr;
    // With three memberships passing, n = 7 takes index 1. The order by uId above keeps that
    // choice repeatable, and the empty list had to leave earlier because of the modulo.
    return std::move(passing[n % passing.size()]);
}

int BooksMoves::State(CDBRemote& reader, const MovesDesk& desk, std::string& state)
{
    // The result is compared as text, so every list in it is ordered. Row ids of memberships stay
    // out: one deleted and made again with the same values reads the same. Journal sums that are
    // both zero drop out too, so a payment of 100 with its reversal of -100 reads like no payment
    // at all.
    const std::string in = StudentList(desk);
    const char* s = in.c_str();
    QString out;
    // The arguments are five pairs of branch and student list, one pair for each part. concat_ws
    // skips a part that is NULL for want of rows instead of making the whole text NULL.
    const int rc = reader.QueryText(
        StrFormat("select concat_ws(' / ',"
                  " (select group_concat(concat_ws(':', uClsId, uMemId, uTotalKeShi, uCostTimes, uZengSongKeci, uStatu)"
                  "  order by uClsId, uMemId) from t_clsmem where uLibId=%d and uMemId in (%s)),"
                  " (select group_concat(concat_ws(':', mem_uId, mem_dYuE) order by mem_uId) from member"
                  "  where mem_uLibId=%d and mem_uId in (%s)),"
                  " (select group_concat(x order by m) from (select ls_uMemId m, concat_ws(':', ls_uMemId,"
                  "  sum(ls_fXianJin), sum(ls_fYuE)) x from liushui where ls_uLibId=%d and ls_uMemId in (%s)"
                  "  group by ls_uMemId having sum(ls_fXianJin)<>0 or sum(ls_fYuE)<>0) j),"
                  " (select group_concat(x order by m) from (select uMemId m, concat_ws(':', uMemId, count(*),"
                  "  sum(fQianKuan)) x from qiankuan where uLibId=%d and uMemId in (%s) and strPayDate=''"
                  "  group by uMemId) q),"
                  " (select count(*) from t_baobanhis where uLibId=%d and uMemId in (%s)))",
                  kBranch, s, kBranch, s, kBranch, s, kBranch, s, kBranch, s),
        out);
    state = out.toStdString();
    return rc;
}

int BooksMoves::Broken(CDBRemote& reader, const MovesDesk& desk, std::string& wrong)
{
    QStringList v;
    for (int s = 0; s < kStudents; ++s) {
        const int id = desk.students[s];
        // A failed read returns at once and leaves wrong as it was, so wrong means something only
        // when the result is 0.
        if (const int rc = CheckSchoolBooks(reader, kCompany, kBranch, id, v); rc != 0)
            return rc;
        QString balances;
        // Gives the expected balance and the stored one as "expected|stored". From 300, with 80
        // paid out of the balance and 30 refunded into it, 300 - 80 + 30 = 250 is expected. The
        // coalesce calls matter: a sum over no rows is NULL, and concat with a NULL gives NULL.
        if (const int rc = reader.QueryText(
                StrFormat("select concat(%d - coalesce((select sum(ls_fYuE) from liushui where ls_uLibId=%d and"
                          " ls_uMemId=%d), 0) + coalesce((select sum(fMoney) from t_baobanfx where uLibId=%d and"
                          " uKind=5 and uMemId=%d), 0), '|', (select mem_dYuE from member where mem_uLibId=%d and"
                          " mem_uId=%d))",
                          kStartBalance, kBranch, id, kBranch, id, kBranch, id),
                balances);
            rc != 0)
            return rc;
        const QStringList parts = balances.split(QLatin1Char('|'));
        // Compared as Money, since the computed amount and the column may be written with
        // different decimals. A text that does not split in two is reported as well, and value()
        // then gives an empty string for the missing part.
        if (parts.size() != 2 || Money::FromColumnText(parts[0]) != Money::FromColumnText(parts[1]))
            v << QStringLiteral("学员%1余额%2，应为%3").arg(s).arg(parts.value(1), parts.value(0));
    }
    wrong = v.join(QStringLiteral("; ")).toStdString();
    return 0;
}

bool BooksMoves::Step(MovesDesk& desk, const Move& m, int lastMade, int& made, bool& wasLast)
{
    // Moves that make no row to aim at leave these as they are. Kept as lastMade, the 0 then tells
    // Undo that there is nothing to aim at.
    made = 0;
    wasLast = false;
    switch (m.kind) {
    case 1: return Enrol(desk, m, made);
    case 2: return PayArrears(desk, m);
    case 3: return GiveLessons(desk, m, made);
    case 4: return ChangeClass(desk, m, made);
    case 5: return Withdraw(desk, m);
    case 6: return TakeLesson(desk, m);
    case 7: return Correct(desk, m);
    default: return Undo(desk, m, lastMade, wasLast);
    }
}

bool BooksMoves::Enrol(MovesDesk& desk, const Move& m, int& made)
{
    // The numbers serve several choices at once. With c = 5 and d = 12 there are 6 lessons for
    // 301, no book fee and no referral; 301 / 2 = 150 is owed, the remaining 151 comes from a
    // balance of 300, and the cash is 0.
    const int s = m.a % kStudents, c = m.b % 2;
    const int lessons = 1 + m.c % 12;
    auto existing = Membership(desk, s, c);
    EnrolmentOrder o = Order(Fetched(desk, s), lessons, m.d % 3 == 0 ? 1 : 0, existing != nullptr);
    o.enrol.uClsId = kClasses[c];
    o.enrol.strClsName = QString::fromUtf8(kClassNames[c]);
    o.enrol.uXueFei = lessons * 50 + (m.c % 5 == 0 ? 1 : 0);
    o.enrol.uShuFei = m.d % 4 == 1 ? 20 : 0;
    // The referrer is the next student, wrapped round, so nobody refers himself.
    if (m.d % 7 == 3)
        AddReferral(o, Fetched(desk, (s + 1) % kStudents), 2);
    o.referral.uClsId = o.referral.uMemId ? kClasses[c] : 0;
    o.referral.strClsName = o.enrol.strClsName;
    const int due = o.enrol.uXueFei + o.enrol.uShuFei;
    PaymentRec pay;
    pay.fTotal = Money::FromYuan(due);
    const int owed = m.d % 4 == 0 ? due / 2 : 0;
    // The cast drops any fraction of a yuan, so the part asked of a positive balance does not
    // exceed it.
    const int fromBalance = m.d % 5 == 2 ? std::min<int>(due - owed, static_cast<int>(o.student.mem_dYuE)) : 0;
    pay.fQianKuan = Money::FromYuan(owed);
    pay.fYuE = Money::FromYuan(fromBalance);
    pay.fXianJin = Money::FromYuan(due - owed - fromBalance);
    if (WriteEnrolment(*desk.store, o, pay, g_curUser).Failed())
        return false;
    made = o.enrol.uHisId;
    return true;
}

bool BooksMoves::PayArrears(MovesDesk& desk, const Move& m)
{
    auto rec = Pick(desk, m.a, [](const ClassMemberRec& r) { return r.uStatu == kClsMemArrears; });
    ArrearsDue due;
    // The test of rec comes first because the lookup dereferences it. A lookup that does not
    // return 0 makes the move one that did not stand.
    if (!rec || FindUnpaidArrears(*desk.store, *rec, due) != 0)
        return false;
    MemberRec payer = Fetched(desk, StudentIndex(desk, rec->uMemId));
    PaymentRec pay;
    pay.fTotal = pay.fXianJin = due.amount;
    return !WriteArrearsPayment(*desk.store, *rec, due, payer, pay, g_curUser).Failed();
}

bool BooksMoves::GiveLessons(MovesDesk& desk, const Move& m, int& made)
{
    // Asking for lessons left also keeps the modulo below from dividing by zero. With 10 lessons,
    // 4 used and d = 8, the gift is 1 + 8 % 6 = 3, and it can never exceed the 6 left.
    auto giver = Pick(desk, m.a, [](const ClassMemberRec& r) { return Normal(r) && r.uTotalKeShi > r.uCostTimes; });
    if (!giver)
        return false;
    const int to = m.c % kStudents, toClass = m.d % 2;
    ClassMemberRec out, in;
    BuildGift(*giver, Fetched(desk, to), kClasses[toClass], 1 + m.d % (giver->uTotalKeShi - giver->uCostTimes), out,
              in);
    // The draw may name the giver as receiver. The refusal is asked before anything is written,
    // and a refused gift counts as a move that did not stand.
    LessonTransferForm form;
    form.receiverId = in.uMemId;
    form.classId = in.uClsId;
    form.outLessons = out.uTotalKeShi;
    form.inLessons = in.uTotalKeShi;
    if (LessonTransferRefusal(*giver, form).Refused())
        return false;
    if (WriteLessonTransfer(*desk.store, out, in).Failed())
        return false;
    made = in.uHisId;
    return true;
}

bool BooksMoves::ChangeClass(MovesDesk& desk, const Move& m, int& made)
{
    auto old = Pick(desk, m.a, Normal);
    if (!old)
        return false;
    const int s = StudentIndex(desk, old->uMemId), c = ClassIndex(old->uClsId);
    ClassTransferOrder order;
    order.old = *old;
    order.student = Fetched(desk, s);
    // With c = 13 and d = 5 this is 4 lessons for 4 * 40 + 2 = 162.
    const int lessons = 1 + m.c % 10;
    const int tuition = lessons * 40 + m.d % 3;
    order.enrol = BuildTransferEnrolment(*old, *g_appCache->FindCachedClass(kClasses[1 - c]), tuition, 0, lessons,
                                         QStringLiteral("调班"), kBranch, g_curUser);
    order.paidTuition = SumPaidFees(History(desk, s, c)).tuition;
    order.amount = ProposeTransferAmount(order.paidTuition, old->uTotalKeShi, old->uCostTimes, tuition, 0);
    order.refundMode = m.d % 2 ? RefundMode::kCash : RefundMode::kToBalance;
    PaymentRec pay;
    // An amount of zero still goes with a payment, while a negative one goes with none. The call
    // below tests the same condition, and the two must stay alike.
    if (order.amount >= 0)
        pay.fTotal = pay.fXianJin = Money::FromYuan(order.amount);
    if (WriteClassTransfer(*desk.store, order, order.amount >= 0 ? &pay : nullptr, g_curUser).Failed())
        return false;
    made = order.enrol.uHisId;
    return true;
}

bool BooksMoves::Withdraw(MovesDesk& desk, const Move& m)
{
    auto rec = Pick(desk, m.a, Normal);
    if (!rec)
        return false;
    const int s = StudentIndex(desk, rec->uMemId), c = ClassIndex(rec->uClsId);
    // What was paid is summed from the history rows of the student in this class, so both must be
    // found from the membership first.
    const int paid = SumPaidFees(History(desk, s, c)).tuition;
    MemberRec payer = Fetched(desk, s);
    const int refund = ProposeRefund(paid, rec->uTotalKeShi, rec->uCostTimes);
    return !WriteWithdrawal(*desk.store, *rec, payer, refund, paid,
                            m.c % 2 ? RefundMode::kCash : RefundMode::kToBalance, g_curUser)
                .Failed();
}

bool BooksMoves::TakeLesson(MovesDesk& desk, const Move& m)
{
    // The status is compared by order, so this rests on the numeric values of the statuses:
    // members in arrears may take lessons too. Asking for a lesson left keeps the used count from
    // passing the total.
    auto rec = Pick(desk, m.a,
                    [](const ClassMemberRec& r) { return r.uStatu <= kClsMemArrears && r.uTotalKeShi > r.uCostTimes; });
    if (!rec)
        return false;
    return CSchoolStore(*desk.store).AddConsumedLessons(rec->uLibId, rec->uId, 1) == 0;
}

bool BooksMoves::Correct(MovesDesk& desk, const Move& m)
{
    auto all = AllHistory(desk);
    // These point into all, which must stay alive and unchanged while rows is in use.
    std::vector<const ClassMemberRec*> rows;
    for (const auto& h : all)
        if (h->uBaoBanType == kEnrolFirst || h->uBaoBanType == kEnrolRenewal || h->uBaoBanType == kEnrolShort)
            rows.push_back(h.get());
    if (rows.empty())
        return false;
    ClassMemberRec h = *rows[m.a % rows.size()];
    ClassMemberRec edited = h;
    // The remainder less one shifts by -1, 0 or 1. With b = 5 a tuition of 300 becomes 350, and
    // with c = 3 six lessons become five. The floors keep tuition from going below 0 and lessons
    // below 1.
    edited.uXueFei = std::max(0, h.uXueFei + 50 * (m.b % 3 - 1));
    edited.uTotalKeShi = std::max(1, h.uTotalKeShi + m.c % 3 - 1);
    // Set even when both shifts are 0, so a correction may concern the remark alone.
    edited.strRemark = QStringLiteral("改");
    if (!CorrectionRedoesPayment(h, edited))
        return !WriteHistoryCorrection(*desk.store, h, edited, nullptr, nullptr, g_curUser).Failed();
    // What the page offers the payment dialog: the balance with the old payment's balance part.
    MemberRec payer = Fetched(desk, StudentIndex(desk, h.uMemId));
    // If the old payment took 80 and the balance is now 220, the payer is offered 300. Only this
    // copy changes, not the table.
    payer.mem_dYuE += std::stof(DeskText(desk, StrFormat("select ls_fYuE from liushui where ls_uId=%d", h.uFkId)));
    PaymentRec pay;
    pay.fTotal = Money::FromYuan(edited.uXueFei + edited.uShuFei + edited.uYaJin);
    // Half of tuition and book fee may be owed; uYaJin counts in the total but not in that half.
    // The rest is cash, and no balance part is set.
    if (m.d % 3 == 0)
        pay.fQianKuan = Money::FromYuan((edited.uXueFei + edited.uShuFei) / 2);
    pay.fXianJin = pay.fTotal - pay.fQianKuan;
    return !WriteHistoryCorrection(*desk.store, h, edited, &payer, &pay, g_curUser).Failed();
}

bool BooksMoves::Undo(MovesDesk& desk, const Move& m, int lastMade, bool& wasLast)
{
    auto all = AllHistory(desk);
    std::vector<const ClassMemberRec*> rows;
    for (const auto& h : all)
        if (!HistoryDeleteRefusal(*h).Refused())
            rows.push_back(h.get());
    if (rows.empty())
        return false;
    const ClassMemberRec* pick = rows[m.a % rows.size()];
    // An even b aims at the last made row. If that row is not among those that may be deleted, the
    // drawn one stands.
    if (m.b % 2 == 0 && lastMade != 0)
        for (const ClassMemberRec* r : rows)
            if (r->uId == lastMade)
                pick = r;
    // Judged on the row finally chosen, so a draw that happens on the last made row counts as
    // well. It is set before the undo runs, so the caller must read it together with the result.
    wasLast = pick->uId == lastMade;
    const EnrolStepFailure f = UndoHistoryRow(*desk.store, *pick, g_curUser);
    if (f.Failed())
        ++desk.refusals[f.text.toStdString()];
    return !f.Failed();
}

} // namespace booksmoves
} // namespace enroltest
