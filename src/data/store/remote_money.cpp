// Money of a branch: cash flow, deposits, vouchers, balances, arrears, and payment posting.
#include "data/records/columntable.h"
#include "data/companyscope.h"
#include "data/dbremote.h"
#include "data/payment.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/records/records_school.h"
#include "data/records/records_teacher.h"
#include "data/remote_txn.h"
#include "data/serials.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"

#include <mysql.h>
#include <mysqld_error.h>

// ---- cash flow ----

std::unique_ptr<CashFlowRec> CMoneyStore::GetCashFlowEntry(int entryId)
{
    auto result = m_db.QueryResult(StrFormat("select * from liushui where ls_uId=%d;", entryId), 1);
    if (!result)
        return nullptr;
    auto row = result->FetchRow();
    if (!row)
        return nullptr;
    return std::make_unique<CashFlowRec>(CashFlowRec::FromRemoteRow(*row));
}

int CMoneyStore::QueryCashFlow(std::vector<std::unique_ptr<CashFlowRec>>& list, int branchId, const QString& from,
                               const QString& to, const QString& search)
{
    std::string sql = StrFormat("select * from liushui where ls_uLibId=%d and ls_strDate > '%s'", branchId,
                                m_db.EscapeString(from).c_str());
    // An empty end is no upper bound, not an empty span.
    if (!to.isEmpty())
        sql += StrFormat(" and ls_strDate <'%s'", m_db.EscapeString(to).c_str());
    if (!search.isEmpty()) {
        const std::string text = m_db.EscapeLike(search);
        sql += StrFormat(" and (ls_strMemCId like '%%%s%%' or ls_strMemName like '%%%s%%' )", text.c_str(),
                         text.c_str());
    }
    return m_db.AppendRows(sql, list);
}

namespace {
// The date of a cash-flow row: the record's, or now when it has none.
constexpr const char* kCashFlowDateMark = "COALESCE(NULLIF(?,''), now())";
} // namespace

int CMoneyStore::AddCashFlowEntry(CashFlowRec& rec)
{
    // One insert of the whole row: nothing half-written, one statement.
    static const ColumnSet<CashFlowRec> values = CashFlowColumns().Select(kOnServer, kCashFlowId | kCashFlowDated);
    static const std::string sql = "insert into liushui(" + values.List() + ", ls_strDate) values(" + values.Marks() +
                                   ", " + kCashFlowDateMark + ");";
    std::vector<std::string> texts = values.ServerTexts(rec);
    texts.push_back(WideToUtf8(rec.ls_strDate));
    const int rc = m_db.ExecuteBound(sql, texts);
    if (rc == 0)
        rec.ls_uId = static_cast<int>(mysql_insert_id(m_db.Handle()));
    return rc;
}

int CMoneyStore::UpdateCashFlowEntry(const CashFlowRec& r)
{
    static const BoundUpdate<CashFlowRec> update(CashFlowColumns().ServerTable(),
                                                 CashFlowColumns().Select(kOnServer, kKeyColumn | kCashFlowDated),
                                                 CashFlowColumns().Named({"ls_uLibId", "ls_uId"}));
    return m_db.ExecuteBound(update.Sql(), update.Texts(r));
}

int CMoneyStore::ReplaceCashFlowEntry(const CashFlowRec& r)
{
    // The row as a stand-alone file has it: the other ways of paying stay 0. A row without a
    // date is stamped now, as a new entry would be.
    static const ColumnSet<CashFlowRec> values = CashFlowColumns().Named(
        {"ls_uId", "ls_uCompId", "ls_uLibId", "ls_uMemId", "ls_strMemCId", "ls_strMemName", "ls_strMemJianPin",
         "ls_uAction", "ls_fXianJin", "ls_fYuE", "ls_fDaiJinQuan", "ls_strDaiJinId", "ls_uOperId", "ls_strOperName",
         "ls_strMemo"});
    static const std::string sql = "replace into liushui(" + values.List() + ", ls_strDate) values(" + values.Marks() +
                                   ", " + kCashFlowDateMark + ");";
    std::vector<std::string> texts = values.ServerTexts(r);
    texts.push_back(WideToUtf8(r.ls_strDate));
    return m_db.ExecuteBound(sql, texts);
}

// ---- deposits ----

constexpr SerialTable kDepositSerials{"yajin", "yj_uId", "yj_uLibId"};
constexpr SerialTable kCouponSerials{"coupons", "co_uId", "co_uCompId"};

int CMoneyStore::AddDeposit(DepositRec& rec)
{
    return RunTransaction(m_db, [&] {
        // The branch's next serial.
        int rc = InsertWithSerial(m_db, kDepositSerials, rec.yj_uLibId, rec.yj_uId, [&](int id) {
            return m_db.ExecuteUtf8(StrFormat("INSERT INTO yajin(yj_uId, yj_uLibId) VALUES(%d, %d);", id, rec.yj_uLibId));
        });
        if (rc != 0)
            return rc;
        static const BoundUpdate<DepositRec> fill(
            DepositColumns().ServerTable(),
            DepositColumns().Named({"yj_uMemId", "yj_strMemCid", "yj_strMemName", "yj_uYaJin", "yj_uPayBack",
                                    "yj_uStatu", "yj_uGetOperId", "yj_strMemo"}),
            DepositColumns().Named({"yj_uLibId", "yj_uId"}), ", yj_strGetDate=CURDATE(), yj_tmLstEditDate=now()");
        rc = m_db.ExecuteBound(fill.Sql(), fill.Texts(rec));
        return rc;
    });
}

int CMoneyStore::ReplaceDeposit(DepositRec& r)
{
    // Dates not known (empty) are stored as NULL.
    static const ColumnSet<DepositRec> values = DepositColumns().Select(kOnServer);
    static const std::string sql = "replace into yajin(" + values.List() + ", yj_tmLstEditDate) values(" +
                                   values.Marks() + ", now());";
    const int rc = m_db.ExecuteBound(sql, values.ServerTexts(r));
    if (rc != 0)
        return rc;
    const int id = static_cast<int>(mysql_insert_id(m_db.Handle()));
    if (id == 0)
        return 1;
    r.yj_uId = id;
    return 0;
}

int CMoneyStore::RefundDeposit(const DepositRec& r)
{
    // Only a held row of the amount read: two desks cancelling on rows read before either wrote
    // pay back once, and a make-up added meanwhile is never closed unpaid.
    static const BoundUpdate<DepositRec> refund(
        DepositColumns().ServerTable(),
        DepositColumns().Named({"yj_uPayBack", "yj_uPbkOperId", "yj_strMemo", "yj_strMemCid"}),
        DepositColumns().Named({"yj_uLibId", "yj_uId", "yj_uYaJin"}),
        ", yj_uStatu=1, yj_strPayBkDate=now(), yj_tmLstEditDate=now()", " and yj_uStatu=0");
    return m_db.ExecuteBoundOnOneRow({refund.Sql(), refund.Texts(r)}, ChangedElsewhereText(QStringLiteral("押金")));
}

int CDBRemote::ExecuteOneRow(const std::string& sql, const QString& noneText)
{
    if (const int rc = ExecuteUtf8(sql); rc != 0)
        return rc;
    if (mysql_affected_rows(Handle()) != 1) {
        lastError = noneText;
        return 1;
    }
    return 0;
}

namespace {
// The deposit row of a member's card as the cancellation finds it (see GetCardDeposit), with
// the columns given; "for update" locks it.
std::string CardDepositSql(CDBRemote& store, const char* columns, int companyId, int branchId, int memberId,
                           const QString& cardNo, const char* lock = "")
{
    const std::string card = store.EscapeString(cardNo);
    return StrFormat("select %s from yajin where yj_uLibId=%d and yj_uMemId=%d and (yj_strMemCid='%s' or"
                     " (yj_strMemCid=(select mem_strCardId from member where %s) and not exists("
                     "select 1 from membkcards c where c.uLibId=%d and c.uMemId=%d and c.strMemCId=yajin.yj_strMemCid"
                     " and c.strMemCId<>'%s')))"
                     " order by yj_strMemCid<>'%s', yj_uStatu<>0, yj_uId limit 1%s;",
                     columns, branchId, memberId, card.c_str(), CompanyMemberTerm(companyId, branchId, memberId).c_str(),
                     branchId, memberId, card.c_str(), card.c_str(), lock);
}
} // namespace

int CMoneyStore::IncreaseMemberDeposit(int companyId, int branchId, int memberId, const QString& cardNo, int amount,
                                       bool& found)
{
    // A member may hold several cards, each with its own deposit row: the make-up goes into the
    // row the cancellation of this card will pay back, also one kept under the member's number.
    found = false;
    auto result = m_db.QueryResult(CardDepositSql(m_db, "yj_uId, yj_uStatu", companyId, branchId, memberId, cardNo, " for update"), 1);
    if (!result)
        return 1;
    auto row = result->FetchRow();
    if (!row || row->GetInt("yj_uStatu") != 0)
        return 0;
    const int rc = m_db.ExecuteUtf8(StrFormat("update yajin set yj_uYaJin=yj_uYaJin+%d, yj_tmLstEditDate=now()"
                                         " where yj_uLibId=%d and yj_uId=%d and yj_uStatu=0;",
                                         amount, branchId, row->GetInt("yj_uId")));
    if (rc == 0)
        found = mysql_affected_rows(m_db.Handle()) == 1;
    return rc;
}

std::unique_ptr<DepositRec> CMoneyStore::GetMemberDeposit(int branchId, int memberId)
{
    auto result = m_db.QueryResult(
        StrFormat("select * from yajin where yj_uLibId=%d and yj_uMemId=%d order by yj_uId limit 1;", branchId, memberId),
        1);
    if (!result)
        return nullptr;
    auto row = result->FetchRow();
    if (!row)
        return nullptr;
    return ReadDepositRec(*row);
}

std::unique_ptr<DepositRec> CMoneyStore::GetCardDeposit(int companyId, int branchId, int memberId, const QString& cardNo)
{
    m_db.SetLastError({});
    auto result = m_db.QueryResult(CardDepositSql(m_db, "yajin.*", companyId, branchId, memberId, cardNo), 1);
    if (!result)
        return nullptr;
    auto row = result->FetchRow();
    if (!row)
        return nullptr;
    return ReadDepositRec(*row);
}

int CMoneyStore::RenumberCardDeposits(int branchId, int memberId, const QString& oldNo, const QString& newNo)
{
    return m_db.ExecuteUtf8(StrFormat("update yajin set yj_strMemCid='%s', yj_tmLstEditDate=now()"
                                 " where yj_uLibId=%d and yj_uMemId=%d and yj_strMemCid='%s';",
                                 m_db.EscapeString(newNo).c_str(), branchId, memberId, m_db.EscapeString(oldNo).c_str()));
}

int CMoneyStore::ListDeposits(std::vector<std::unique_ptr<DepositRec>>& list, int branchId)
{
    auto result = m_db.QueryResult(StrFormat("SELECT * from yajin where yj_uLibId =%d ;", branchId), 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow())
        list.push_back(ReadDepositRec(*row));
    return 0;
}

// ---- vouchers ----

int CMoneyStore::AddCouponIfCodeFree(CouponRec& rec, bool& codeUsed)
{
    codeUsed = false;
    if (const int rc = m_db.ExecuteUtf8("SAVEPOINT coupon_code;"); rc != 0)
        return rc;
    const int rc = AddCoupon(rec);
    if (rc != ER_DUP_ENTRY)
        return rc;
    codeUsed = true;
    return m_db.ExecuteUtf8("ROLLBACK TO SAVEPOINT coupon_code;");
}

int CMoneyStore::AddCoupon(CouponRec& rec)
{
    return RunTransaction(m_db, [&] {
        // The company's next serial.
        int rc = InsertWithSerial(m_db, kCouponSerials, rec.co_uCompId, rec.co_uId, [&](int id) {
            return m_db.ExecuteUtf8(StrFormat("INSERT INTO coupons(co_uId, co_uCompId, co_tmEditDate) VALUES(%d, %d, now());", id,
                                         rec.co_uCompId));
        });
        if (rc != 0)
            return rc;
        if (rec.co_uId == 0) {
            m_db.SetLastError(QStringLiteral("代金券错误"));
            return 1;
        }
        rc = UpdateCoupon(rec);
        return rc;
    });
}

int CMoneyStore::UpdateCoupon(const CouponRec& r)
{
    // An empty code is stored as NULL so that only real codes meet the unique key.
    return m_db.ExecuteUtf8(StrFormat(
        "update coupons set co_strSN=NULLIF('%s',''), co_strChk='%s', co_uType=%d, co_uValue=%d, co_strValDate='%s',"
        " co_uPubUsrId=%d, co_strPubUsrName='%s', co_strPubDate='%s', co_uCostMemID=%d, co_strCostMemName='%s',"
        " co_strCostDate='%s', co_strRemark='%s', co_tmEditDate=now() where co_uCompId=%d and co_uId=%d;",
        m_db.EscapeString(r.co_strSN).c_str(), m_db.EscapeString(r.co_strChk).c_str(), r.co_uType, r.co_uValue,
        m_db.EscapeString(r.co_strValDate).c_str(), r.co_uPubUsrId, m_db.EscapeString(r.co_strPubUsrName).c_str(),
        m_db.EscapeString(r.co_strPubDate).c_str(), r.co_uCostMemID, m_db.EscapeString(r.co_strCostMemName).c_str(),
        m_db.EscapeString(r.co_strCostDate).c_str(), m_db.EscapeString(r.co_strRemark).c_str(), r.co_uCompId, r.co_uId));
}

int CMoneyStore::ReplaceCoupon(CouponRec& r)
{
    if (r.co_uId == 0)
        return AddCoupon(r);
    return m_db.ExecuteUtf8(StrFormat(
        "replace into coupons(co_uCompId, co_uId, co_strSN, co_strChk, co_uType, co_uValue, co_strValDate, co_uPubUsrId,"
        " co_strPubUsrName, co_strPubDate, co_uCostMemID, co_strCostMemName, co_strCostDate, co_strRemark,"
        " co_tmEditDate) values(%d, %d, NULLIF('%s',''), '%s', %d, %d, '%s', %d, '%s', '%s', %d, '%s', '%s', '%s',"
        " now());",
        r.co_uCompId, r.co_uId, m_db.EscapeString(r.co_strSN).c_str(), m_db.EscapeString(r.co_strChk).c_str(), r.co_uType,
        r.co_uValue, m_db.EscapeString(r.co_strValDate).c_str(), r.co_uPubUsrId, m_db.EscapeString(r.co_strPubUsrName).c_str(),
        m_db.EscapeString(r.co_strPubDate).c_str(), r.co_uCostMemID, m_db.EscapeString(r.co_strCostMemName).c_str(),
        m_db.EscapeString(r.co_strCostDate).c_str(), m_db.EscapeString(r.co_strRemark).c_str()));
}

int CMoneyStore::ListCouponsBySql(std::vector<std::unique_ptr<CouponRec>>& list, const std::string& sql)
{
    auto result = m_db.QueryResult(sql, 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow())
        list.push_back(ReadCouponRec(*row));
    return 0;
}

namespace {

// The vouchers that may pay on day: unspent, and day within "first~last" (compared as texts).
std::string CouponUsableOn(CDBRemote& store, const QString& day)
{
    const std::string d = store.EscapeString(day);
    return StrFormat("co_uCostMemID=0 and co_strSN is not null and (co_strValDate='' or"
                     " '%s' between substring_index(co_strValDate,'~',1) and substring_index(co_strValDate,'~',-1))",
                     d.c_str());
}

} // namespace

int CMoneyStore::ListUsableCoupons(std::vector<std::unique_ptr<CouponRec>>& list, int companyId, const QString& day)
{
    return ListCouponsBySql(list, StrFormat("select * from coupons where co_uCompId=%d and %s order by co_uId;", companyId,
                                            CouponUsableOn(m_db, day).c_str()));
}

int CMoneyStore::SpendCoupon(int companyId, int couponId, int memberId, const QString& memberName, const QString& day)
{
    // Only a voucher still usable: two desks choosing the same one cannot both spend it, and
    // one that is not valid on the day does not pay.
    int rc = m_db.ExecuteUtf8(StrFormat("update coupons set co_uCostMemID=%d, co_strCostMemName='%s', co_strCostDate='%s',"
                                   " co_tmEditDate=now() where co_uCompId=%d and co_uId=%d and %s;",
                                   memberId, m_db.EscapeString(memberName).c_str(), m_db.EscapeString(day).c_str(), companyId,
                                   couponId, CouponUsableOn(m_db, day).c_str()));
    if (rc != 0 || mysql_affected_rows(m_db.Handle()) == 1)
        return rc;
    QString unspent;
    rc = m_db.QueryText(StrFormat("select count(*) from coupons where co_uCompId=%d and co_uId=%d and co_uCostMemID=0;",
                             companyId, couponId),
                   unspent);
    if (rc != 0)
        return rc;
    m_db.SetLastError(unspent == QLatin1String("1") ? QStringLiteral("代金券不在有效期内") : QStringLiteral("代金券不存在或已使用"));
    return 1;
}

// ---- balance and arrears ----

namespace {

// Moves the member's balance by cents on the server, relative to the row and keyed by branch and
// id, so that two desks never overwrite each other; a debit only while the balance covers it. The
// record in memory follows once the statement stood, and is put back when the transaction rolls
// back, so that a desk running the work again never counts it twice.
int MoveBalance(CDBRemote& store, MemberRec& member, Money change, const std::string& alsoSet)
{
    const bool down = change < Money();
    const std::string amount = change.Abs().StatementText();
    std::string sql = StrFormat(
        "update member set mem_dYuE=mem_dYuE%s%s, mem_strEditDate=now()%s where mem_uLibId=%d and mem_uId=%d",
        down ? "-" : "+", amount.c_str(), alsoSet.c_str(), member.mem_uLibId, member.mem_uId);
    if (down)
        sql += " and mem_dYuE>=" + amount;
    const int rc = store.ExecuteOnOneRow(sql, down ? QStringLiteral("会员余额不足") : MemberGoneText());
    if (rc != 0)
        return rc;
    const float before = member.mem_dYuE;
    member.mem_dYuE = (Money::FromRecord(before) + change).ToRecord();
    store.OnRollback([&member, before] { member.mem_dYuE = before; });
    return 0;
}

} // namespace

int CMoneyStore::RechargeMember(MemberRec& member, CashFlowRec& rec, Money amount)
{
    rec.ls_strMemCId = member.mem_strCardId;
    rec.ls_strMemName = member.mem_strName;
    rec.ls_uCompId = member.mem_uCompId;
    rec.ls_uLibId = member.mem_uLibId;
    int rc = RunTransaction(m_db, [&] {
        const int rc = MoveBalance(m_db, member, amount, StrFormat(", mem_uEditOper=%d", member.mem_uEditOper));
        if (rc != 0)
            return rc;
        return AddCashFlowEntry(rec);
    });
    if (rc != 0)
        return rc;
    // Committed: the desk shows and caches what the row holds, other desks' recharges included.
    Money stored;
    rc = CMemberStore(m_db).ReadMemberBalance(member.mem_uLibId, member.mem_uId, &stored);
    if (rc == 0)
        member.mem_dYuE = stored.ToRecord();
    return 0;
}

int CMoneyStore::AddArrears(const ArrearsRec& r)
{
    return m_db.ExecuteUtf8(StrFormat(
        "insert into qiankuan(uCompId, uLibId, uMemId, strMemName, strMemPhone, fQianKuan, uYwType, uYwId, strQianDate,"
        " strPreDate, strPayDate, uTeacher, uAllowTeacher, uPayTeacher, strRemark)"
        " values(%d, %d, %d, '%s', '%s', %s, %d, %d, now(), '', '', %d, 0, 0, '%s');",
        r.uCompId, r.uLibId, r.uMemId, m_db.EscapeString(r.strMemName).c_str(), m_db.EscapeString(r.strMemPhone).c_str(),
        r.fQianKuan.StatementText().c_str(), r.uYwType, r.uYwId, r.uTeacher, m_db.EscapeString(r.strRemark).c_str()));
}

// ---- payment posting ----

int PostPayment(CDBRemote& store, PaymentRec& pay, const TeacherRec& oper)
{
    // A run again after a deadlock names only the arrears it wrote itself.
    pay.uQianKuanId = 0;
    MemberRec& member = *pay.pMember;
    CashFlowRec flow;
    // The class membership's branch wins over the card's; without either the member's own.
    flow.ls_uLibId = member.mem_uLibId;
    if (pay.pCard)
        flow.ls_uLibId = pay.pCard->uLibId;
    if (pay.pClassMember)
        flow.ls_uLibId = pay.pClassMember->uLibId;
    flow.ls_uMemId = member.mem_uId;
    flow.ls_uCompId = member.mem_uCompId;
    flow.ls_strMemCId = member.mem_strCardId;
    flow.ls_strMemName = member.mem_strName;
    flow.ls_strMemJianPin = member.mem_strJianPin;
    flow.ls_fYuE = pay.fYuE.ToRecord();
    flow.ls_fXianJin = pay.fXianJin.ToRecord();
    flow.ls_fDaiJinQuan = Money::FromYuan(pay.uCouponValue).ToRecord();
    flow.ls_fZfb = pay.fZfb.ToRecord();
    flow.ls_fWx = pay.fWx.ToRecord();
    flow.ls_fXyk = pay.fXyk.ToRecord();
    flow.ls_fJjk = pay.fJjk.ToRecord();
    flow.ls_strMemo = pay.strMemo;
    flow.ls_uOperId = oper.uTeacherId;
    flow.ls_strOperName = oper.strName;
    flow.ls_uAction = kCashFlowPayment;

    // The member's row first (the balance update locks it, or a read for update unless the
    // caller's transaction has changed it already): a payment waits for a merge of that member,
    // and one that comes after it finds the member gone and fails instead of naming a deleted
    // member.
    int rc = 0;
    const Money fromBalance = pay.fYuE;
    if (fromBalance != Money()) {
        rc = MoveBalance(store, member, -fromBalance, std::string());
        if (rc != 0) {
            store.RollbackKeepingError();
            return rc;
        }
    } else if (member.mem_uId > 0 && !pay.bMemberLocked) {
        rc = CMemberStore(store).ReadMemberBalance(member.mem_uLibId, member.mem_uId);
        if (rc != 0)
            return rc;
    }
    if (pay.uCouponId != 0) {
        QString today;
        rc = CMoneyStore(store).SpendCoupon(member.mem_uCompId, pay.uCouponId, member.mem_uId, member.mem_strName,
                               NowText(1, today, 0));
        if (rc != 0)
            return rc;
    }
    // A balance that moved is always journalled, also when nothing else is due.
    if (pay.fTotal != Money() || fromBalance != Money()) {
        rc = CMoneyStore(store).AddCashFlowEntry(flow);
        if (rc != 0)
            return rc;
        pay.uLiuShuiId = flow.ls_uId;
    }
    if (pay.fQianKuan > Money()) {
        ArrearsRec debt;
        debt.uCompId = member.mem_uCompId;
        debt.uMemId = member.mem_uId;
        debt.strMemName = member.mem_strName;
        debt.uLibId = member.mem_uLibId;
        debt.fQianKuan = pay.fQianKuan;
        if (pay.pCard) {
            debt.uYwType = kArrearsCard;
            debt.uYwId = pay.pCard->uId;
            debt.uLibId = pay.pCard->uLibId;
            debt.uTeacher = pay.pCard->uAddOper;
            debt.strRemark = QString::fromStdString(StrFormat("%s 办理书卡欠费", WideToUtf8(member.mem_strName).c_str()));
        } else if (pay.pClassMember) {
            debt.uYwType = kArrearsClass;
            debt.uYwId = pay.pClassMember->uId;
            debt.uLibId = pay.pClassMember->uLibId;
            debt.uTeacher = pay.pClassMember->uAddOper;
            debt.strRemark =
                QString::fromStdString(StrFormat("报班 %s 欠费", WideToUtf8(pay.pClassMember->strClsName).c_str()));
        }
        rc = CMoneyStore(store).AddArrears(debt);
        if (rc != 0)
            return rc;
        pay.uQianKuanId = static_cast<int>(mysql_insert_id(store.Handle()));
    }
    return 0;
}
