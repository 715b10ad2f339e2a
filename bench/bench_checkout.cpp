// The checkout of a 10-entry cart (four borrows, two returns, two renewals, two purchases and
// the payment) against the least a hand-written transaction on the raw C API needs for the
// same rows and checks: one statement per kind of row. First what the desk waits for: the
// act's own connection, the transaction and the member's balance read back, against a raw
// connection, the minimal transaction and the same read. Then the transactions alone on open
// connections, and the 27 statements the checkout sent one entry at a time (the member's
// counter once per loan, each sale inserted and then rewritten) as a third side.
#include "pairbench.h"
#include "test_server.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "library/desk/checkout.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// Kept at namespace scope because the failure paths leave through std::exit, which destroys static
// objects but skips the locals of main.
std::unique_ptr<testsupport::TestDatabase> g_db;
constexpr int kMember = 7;
constexpr int kLoans[] = {101, 102, 103, 104}; // copies 5 and 6 are returned, 7 and 8 renewed

void Die(const char* what, CDBRemote& store)
{
    std::fprintf(stderr, "bench: %s: %s\n", what, store.GetLastErrorText().toUtf8().constData());
    std::exit(1);
}

// Passes the statement itself to Die, so a failure shows the SQL beside the server's error.
void Run(CDBRemote& store, const std::string& sql)
{
    if (store.ExecuteUtf8(sql) != 0)
        Die(sql.c_str(), store);
}

// Inserts the fixed rows once: the member, ten copies and four open loans. Copies 1 to 4 are for
// borrowing, 5 to 8 are on loan, 9 and 10 are for sale. Reset brings them back to this state
// between runs, so a row added here needs a matching line there.
void Prepare(CDBRemote& store)
{
    Run(store, StrFormat("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_dYuE)"
                         " VALUES (%d, 1, 1, 'HY00000007', '李雷', 100)",
                         kMember));
    for (int id = 1; id <= 10; ++id)
        Run(store, StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId,"
                             " bk_dPrice, bk_strName, bk_strISBN) VALUES (%d, 1, 1, 'T%d', %d, 20, '书%d', 'ISBN%d')",
                             id, id, 40 + id, id, id));
    // Loan i concerns copy 5 + i: loan 101 has copy 5 and loan 104 has copy 8. LoanRec relies on
    // the same pairing.
    for (int i = 0; i < 4; ++i)
        Run(store, StrFormat("INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
                             " bkbor_uBkId, bkbor_strBkTiaoMa, bkbor_strBkName, bkbor_uBkStau, bkbor_strBrowDate)"
                             " VALUES (%d, 1, 1, 1, %d, %d, 'T%d', '书%d', 3, now())",
                             kLoans[i], kMember, 5 + i, 5 + i, 5 + i));
}

// Every run starts from the same rows: the copies on the shelf or lent, the four loans open.
void Reset(CDBRemote& store)
{
    // Removes the loans a checkout added and keeps the four prepared ones, whose numbers must
    // agree with kLoans.
    Run(store, "DELETE FROM bkbrow WHERE bkbor_uLsh NOT IN (101, 102, 103, 104)");
    // Needs no condition, because after the delete the table holds just the four prepared loans.
    // The fixed date gives the renewals the same starting point in every run: 2030-01-01 becomes
    // 2030-01-31.
    Run(store, "UPDATE bkbrow SET bkbor_uBkStau=3, bkbor_strRetDate=NULL, bkbor_strYHuanDate='2030-01-01',"
               " bkbor_uRenewTime=0");
    // Copies 5 to 8 are lent again and the others available. Without this the guarded updates of
    // the next checkout would find copies 1 to 4 and 9 and 10 already taken, and fail their row
    // counts.
    Run(store, "UPDATE libBook SET lbk_uBkStatu=IF(lbk_uId BETWEEN 5 AND 8, 3, 0), lbk_uBrowTimes=0");
    // Also restarts the sale numbers, which are derived from the highest one in the table: the
    // next two sales are 1 and 2 again.
    Run(store, "DELETE FROM bkSale");
    Run(store, "DELETE FROM liushui");
}

// The record must mirror the row Prepare inserted for the same id, including 40 + id for
// lbk_uPubBkId, since the census compares values taken from it with those typed into the raw
// statements.
LibBookRec CopyRec(int id)
{
    LibBookRec c;
    c.lbk_uId = id;
    c.lbk_uCompId = 1;
    c.lbk_uLibId = 1;
    c.lbk_uPubBkId = 40 + id;
    c.lbk_strTiaoma = QStringLiteral("T%1").arg(id);
    c.bk_strName = QStringLiteral("书%1").arg(id);
    c.bk_strISBN = QStringLiteral("ISBN%1").arg(id);
    c.fSalePrice = 20;
    return c;
}

// Takes the index 0 to 3 into kLoans, not the loan's number: LoanRec(2) is loan 103 on copy 7. The
// due date equals the one Reset writes, so a renewal computed from the record and one typed into
// SQL arrive at the same day.
BorrowRec LoanRec(int i)
{
    BorrowRec loan;
    loan.bkbor_uLsh = kLoans[i];
    loan.bkbor_uLibId = 1;
    loan.bkbor_uMemLibId = 1;
    loan.bkbor_uMemId = kMember;
    loan.bkbor_uBkId = 5 + i;
    loan.bkbor_strBkTiaoMa = QStringLiteral("T%1").arg(5 + i);
    loan.bkbor_strBkName = QStringLiteral("书%1").arg(5 + i);
    loan.bkbor_strYHuanDate = QStringLiteral("2030-01-01");
    loan.bkbor_uBkStau = kBorrowLent;
    return loan;
}

// Appends to the cart, so the card must come in empty. The order matters too: the raw payments
// spell their ls_strMemo in the same sequence of borrows, returns, renewals and purchases, and the
// census compares that text.
void FillCart(MemberCardRec& card)
{
    for (int id = 1; id <= 4; ++id)
        card.cartItems.push_back(CartItem::MakeBorrow(CopyRec(id)));
    card.cartItems.push_back(CartItem::MakeReturn(LoanRec(0)));
    card.cartItems.push_back(CartItem::MakeReturn(LoanRec(1)));
    card.cartItems.push_back(CartItem::MakeRenew(LoanRec(2)));
    card.cartItems.push_back(CartItem::MakeRenew(LoanRec(3)));
    card.cartItems.push_back(CartItem::MakeBuy(CopyRec(9)));
    card.cartItems.push_back(CartItem::MakeBuy(CopyRec(10)));
}

// Runs a statement; with rows > 0 it must change exactly that many (the checks of the checkout).
bool Q(MYSQL* c, const std::string& sql, my_ulonglong rows = 0)
{
    // A count of zero for rows skips the check. The affected rows have to be read before another
    // statement runs on the connection. By default MySQL counts the rows really changed, not those
    // merely matched.
    return mysql_real_query(c, sql.data(), sql.size()) == 0 && (rows == 0 || mysql_affected_rows(c) == rows);
}

// The least transaction for the cart: the same rows and checks, one statement per kind of row.
void Minimal(MYSQL* c)
{
    // One value list for all four loans, with a comma before each but the first. The percent signs
    // of the date format are doubled because StrFormat reads the text first; the statements passed
    // as plain literals write them once.
    std::string loans;
    for (int id = 1; id <= 4; ++id)
        loans += StrFormat("%s(1, 1, 1, %d, '李雷', 'C001', %d, %d, 'ISBN%d', 'T%d', '书%d', now(),"
                           " DATE_FORMAT(DATE_ADD(now(),INTERVAL 30 DAY), '%%Y-%%m-%%d'), 3, now(), 3)",
                           id > 1 ? ", " : "", kMember, id, 40 + id, id, id, id);
    // Both selects read the table as it was before the insert, so they see the same maximum and
    // need different offsets: id - 8 gives 1 and 2. IFNULL covers the empty table Reset leaves,
    // where max is NULL.
    std::string sales;
    for (int id = 9; id <= 10; ++id)
        sales += StrFormat("%s select IFNULL(max(bs_uId),0)+%d, %d, 1, 3, now(), %d, 1, 'T%d', 'ISBN%d', '书%d', '', %d,"
                           " '李雷', 'C001', 20.00, 0, 0.00, '', 0, '', now() from bkSale where bs_uLibId=1",
                           id > 9 ? " union all" : "", id - 8, 40 + id, id, id, id, id, kMember);
    // The chain stops at the first statement that fails or changes another number of rows than
    // required, so commit is reached only when all before it held. The counts 4 and 2 are the
    // checkout's guards: a copy that is not free, or a loan that is no longer open, ends the run.
    const bool ok =
        Q(c, "begin;") &&
        Q(c, StrFormat("update libbook set lbk_uBrowTimes=lbk_uBrowTimes+1, lbk_uBkStatu=3, lbk_strEditDate=now() where"
                       " lbk_uLibId=1 and lbk_uId in (1,2,3,4) and (lbk_uBkStatu=0 or (lbk_uBkStatu=1 and"
                       " lbk_uLockMemId=%d));",
                       kMember),
          4) &&
        Q(c, "insert into bkbrow(bkbor_uLibId, bkbor_uMemLibId, bkbor_uCompId, bkbor_uMemId, bkbor_strMemName,"
             " bkbor_strMemCId, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkIsbn, bkbor_strBkTiaoma, bkbor_strBkName,"
             " bkbor_strBrowDate, bkbor_strYHuanDate, bkbor_uBrowOper, bkbor_strEditDate, bkbor_uBkStau) values" +
                 loans + ";") &&
        Q(c, StrFormat("update member set mem_uReadBkCount=mem_uReadBkCount+4, mem_strEditDate=now() where mem_uId=%d"
                       " and mem_uLibId=1;",
                       kMember)) &&
        Q(c, "update bkbrow set bkbor_strRetDate=now(), bkbor_strEditDate=now(), bkbor_uBkStau=0, bkbor_uRetunOper=3"
             " where bkbor_uLibId=1 and bkbor_uLsh in (101,102) and bkbor_uBkStau in (3,4);",
          2) &&
        Q(c, "update libbook set lbk_uBkStatu=0 where lbk_uLibId=1 and lbk_uId in (5,6);") &&
        Q(c, "update bkbrow set bkbor_strYHuanDate=DATE_FORMAT(DATE_ADD('2030-01-01',INTERVAL 30 DAY), '%Y-%m-%d'),"
             " bkbor_strRenewOper='王老师', bkbor_uRenewTime=bkbor_uRenewTime+1, bkbor_strEditDate=now() where"
             " bkbor_uLibId=1 and bkbor_uLsh in (103,104) and bkbor_uBkStau in (3,4);",
          2) &&
        Q(c, StrFormat("update libbook set lbk_uBkStatu=5, lbk_strEditDate=now() where lbk_uLibId=1 and lbk_uId in (9,10)"
                       " and (lbk_uBkStatu=0 or (lbk_uBkStatu=1 and lbk_uLockMemId=%d));",
                       kMember),
          2) &&
        Q(c, "insert into bkSale(bs_uId, bs_uPubId, bs_uLibId, bs_uSaleOper, bs_strSaleDate, bs_uBkId, bs_uCompId,"
             " bs_strTiaoMa, bs_strIsbn, bs_strBkName, bs_strBkJianPin, bs_uMemId, bs_strMemName, bs_strMemCId,"
             " bs_dSPrice, bs_uStatu, bs_dTuiPrice, bs_strTuiDate, bs_uTuiOper, bs_strMemo, bs_tmLstEdit)" +
                 sales + ";") &&
        Q(c, StrFormat("insert into liushui(ls_uCompId, ls_uLibId, ls_strDate, ls_uMemId, ls_strMemCId, ls_strMemName,"
                       " ls_strMemJianPin, ls_uAction, ls_fXianJin, ls_fYuE, ls_fDaiJinQuan, ls_fZfb, ls_fWx, ls_fXyk,"
                       " ls_fJjk, ls_strDaiJinId, ls_uOperId, ls_strOperName, ls_strMemo) values(1, 1, now(), %d,"
                       " 'HY00000007', '李雷', 'LL', 0, 40.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, '', 3, '王老师',"
                       " '借书 借书 借书 借书 还书 还书 续借 续借 买书 买书 ');",
                       kMember)) &&
        Q(c, "commit;");
    // Exits without a rollback; the server discards an open transaction when its connection ends.
    // When just a row count was wrong, no server error exists and the text after the colon is
    // empty.
    if (!ok) {
        std::fprintf(stderr, "bench: the minimal transaction failed: %s\n", mysql_error(c));
        std::exit(1);
    }
}


// The statements the checkout sent one entry at a time, typed out.
void OneByOne(CDBRemote& store)
{
    MYSQL* c = store.Handle();
    // Every step hangs on ok, so a failure skips the rest up to the error exit. The 27 statements
    // are begin and commit, three for each of four loans, two for each of two returns, one for
    // each of two renewals, three for each of two sales, and the payment.
    bool ok = Q(c, "begin;");
    for (int id = 1; ok && id <= 4; ++id) {
        // The true passed as the row count converts to 1: the update must change exactly one row.
        // The copy is found by its barcode here, while Minimal goes by id.
        ok = Q(c, StrFormat("update libbook set lbk_uBrowTimes=lbk_uBrowTimes+1 ,lbk_uBkStatu=3,lbk_strEditDate=now() where"
                            " lbk_uLibId=1 and lbk_strTiaoma='T%d' and (lbk_uBkStatu=0 or (lbk_uBkStatu=1 and"
                            " lbk_uLockMemId=%d));",
                            id, kMember),
               true) &&
             Q(c, StrFormat("insert into bkbrow(bkbor_uLibId, bkbor_uMemLibId, bkbor_uCompId, bkbor_uMemId, bkbor_strMemName,"
                            " bkbor_strMemCId, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkIsbn, bkbor_strBkTiaoma,"
                            " bkbor_strBkName, bkbor_strBrowDate, bkbor_strYHuanDate, bkbor_uBrowOper, bkbor_strEditDate,"
                            " bkbor_uBkStau) values(1, 1, 1, %d, '李雷', 'C001', %d, %d, 'ISBN%d', 'T%d', '书%d', now(),"
                            " DATE_FORMAT(DATE_ADD(now(),INTERVAL 30 DAY), '%%Y-%%m-%%d'), 3, now(), 3);",
                            kMember, id, 40 + id, id, id, id)) &&
             Q(c, StrFormat("update member set  mem_uReadBkCount=mem_uReadBkCount+1,mem_strEditDate=now() where"
                            " mem_uId=%d and mem_uLibId=1;",
                            kMember));
    }
    // Loans 101 and 102 are closed and their copies 5 and 6 go back to status 0. The loan's update
    // is guarded by its status and must change one row; the copy's update is not counted.
    for (int i = 0; ok && i < 2; ++i)
        ok = Q(c, StrFormat("UPDATE bkBrow SET bkbor_strRetDate=now() , bkbor_strEditDate=now() , bkbor_uBkStau=0,"
                            "bkbor_uRetunOper=3 WHERE bkbor_uLibId=1 and bkbor_uLsh=%d and bkbor_uBkStau in (3,4);",
                            kLoans[i]),
               true) &&
             Q(c, StrFormat("UPDATE libbook SET lbk_uBkStatu=0 WHERE lbk_uId=%d and lbk_uLibId=1 ;", 5 + i));
    // Loans 103 and 104; their copies stay lent, so one statement for each is enough.
    for (int i = 2; ok && i < 4; ++i)
        ok = Q(c, StrFormat("update bkbrow set bkbor_strYHuanDate=DATE_FORMAT(DATE_ADD('2030-01-01',INTERVAL 30 DAY),"
                            " '%%Y-%%m-%%d'), bkbor_strRenewOper='王老师', bkbor_uRenewTime=bkbor_uRenewTime+1,"
                            " bkbor_strEditDate=now() where bkbor_uLibId=1 and bkbor_uLsh=%d and bkbor_uBkStau in (3,4);",
                            kLoans[i]),
               true);
    // A sale takes three steps: claim the copy, insert a row with a new number, then fill in the
    // remaining columns of that row.
    for (int id = 9; ok && id <= 10; ++id) {
        ok = Q(c, StrFormat("update libbook set lbk_uBkStatu=5,lbk_strEditDate=now() where lbk_uLibId=1 and lbk_uId=%d and"
                            " (lbk_uBkStatu=0 or (lbk_uBkStatu=1 and lbk_uLockMemId=%d));",
                            id, kMember),
               true) &&
             Q(c, StrFormat("INSERT into bkSale(bs_uId,bs_uPubId,bs_uLibId,bs_uSaleOper ,bs_strSaleDate ) select"
                            " IFNULL(max(bs_uId),0)+1 ,%d ,1 ,3 ,now() from bkSale where bs_uLibId=1;",
                            40 + id));
        // Must be read straight after the insert, because the next statement on the connection
        // replaces it. It is called even if the insert failed, which is why ok is tested again
        // before the number is used.
        const int sale = static_cast<int>(mysql_insert_id(c));
        ok = ok && Q(c, StrFormat("update bkSale set bs_uBkId=%d, bs_uCompId=1, bs_strTiaoMa='T%d', bs_strIsbn='ISBN%d',"
                                  " bs_strBkName='书%d', bs_strBkJianPin='', bs_uMemId=%d, bs_strMemName='李雷',"
                                  " bs_strMemCId='C001', bs_dSPrice=20.00, bs_uStatu=0, bs_dTuiPrice=0.00, bs_strTuiDate='',"
                                  " bs_uTuiOper=0, bs_strMemo='', bs_tmLstEdit=now() where bs_uLibId=1 and bs_uId=%d",
                                  id, id, id, id, kMember, sale));
    }
    ok = ok && Q(c, StrFormat("insert into liushui(ls_uCompId, ls_uLibId, ls_strDate, ls_uMemId, ls_strMemCId, ls_strMemName,"
                              " ls_strMemJianPin, ls_uAction, ls_fXianJin, ls_fYuE, ls_fDaiJinQuan, ls_fZfb, ls_fWx, ls_fXyk,"
                              " ls_fJjk, ls_strDaiJinId, ls_uOperId, ls_strOperName, ls_strMemo) values(1, 1, now(), %d,"
                              " 'HY00000007', '李雷', 'LL', 0, 40.00, 0.00, 0.00, 0.00, 0.00, 0.00, 0.00, '', 3, '王老师',"
                              " '借书 借书 借书 借书 还书 还书 续借 续借 买书 买书 ');",
                              kMember));
    // Commit is sent only if everything before it succeeded.
    if (!ok || !Q(c, "commit;")) {
        std::fprintf(stderr, "bench: the one-by-one transaction failed: %s\n", mysql_error(c));
        std::exit(1);
    }
}

// Builds the payment anew for each run and works on a copy of the member, so whatever the
// transaction writes through pay.pMember does not carry over into the next run. The copy has to
// outlive the call, as the payment holds just its address.
void Checkout(CDBRemote& store, MemberCardRec& card, const CardTypeRec& type, const MemberRec& member)
{
    MemberRec payer = member;
    PaymentRec pay;
    pay.pMember = &payer;
    // The two purchased copies at 20 each. The same 40.00 stands in the payment row of both raw
    // transactions.
    pay.fTotal = Money::FromYuan(40);
    pay.fXianJin = Money::FromYuan(40);
    CheckoutFailure failure;
    if (RunCheckoutTransaction(store, card, &type, pay, g_curUser, failure) != 0) {
        std::fprintf(stderr, "bench: the checkout failed: %s\n", failure.text.toUtf8().constData());
        std::exit(1);
    }
}

// What the desk waits for on the raw side: a connection, the minimal transaction, the balance.
void RawAct(const RemoteSettings& settings)
{
    // mysql_init allocates the handle and mysql_close at the end frees it. The character set has
    // to be chosen between init and connect; the statements carry Chinese text in UTF-8.
    MYSQL* c = mysql_init(nullptr);
    mysql_options(c, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Named strings, so that the pointers from c_str() stay valid while the connection is made.
    const std::string host = settings.host.toStdString(), user = settings.user.toStdString(),
                      password = settings.password.toStdString(), database = settings.database.toStdString();
    if (!mysql_real_connect(c, host.c_str(), user.c_str(), password.c_str(), database.c_str(),
                            static_cast<unsigned>(settings.port), nullptr, 0)) {
        std::fprintf(stderr, "bench: cannot connect: %s\n", mysql_error(c));
        std::exit(1);
    }
    Minimal(c);
    const std::string balance = StrFormat("select mem_dYuE from member where mem_uId=%d;", kMember);
    MYSQL_RES* res = nullptr;
    // The tests run from left to right: query, stored result, then a first row. A missing member
    // therefore counts as a failure too. The value itself is not used; the read is there for its
    // round trip.
    if (mysql_real_query(c, balance.data(), balance.size()) != 0 || !(res = mysql_store_result(c)) ||
        !mysql_fetch_row(res)) {
        std::fprintf(stderr, "bench: the balance read failed: %s\n", mysql_error(c));
        std::exit(1);
    }
    mysql_free_result(res);
    mysql_close(c);
}

// What the desk waits for in the program, as the act runs it: its store, the checkout, the
// member's balance from the server.
void ProgramAct(MemberCardRec& card, const CardTypeRec& type, const MemberRec& member)
{
    // Opened inside the act because the desk waits for the connection as well. The pointer
    // releases the store when the function ends, so that falls into the timed act too, like
    // mysql_close in RawAct.
    std::unique_ptr<CDBRemote> store = OpenRemoteStore();
    if (!store) {
        std::fprintf(stderr, "bench: the act cannot connect\n");
        std::exit(1);
    }
    Checkout(*store, card, type, member);
    // Another copy, so that main's member stays as it was for the next run.
    MemberRec shown = member;
    if (AdoptServerBalance(*store, shown) != 0)
        Die("the balance read-back", *store);
}

} // namespace

int main()
{
    g_db = std::make_unique<testsupport::TestDatabase>();
    if (!g_db->Ok()) {
        std::fprintf(stderr, "bench: %s\n", g_db->Error().c_str());
        return 1;
    }
    // Three connections: admin prepares, resets and counts, while the raw and the program side
    // each keep their own, so the upkeep between runs does not go through a measured connection.
    CDBRemote admin(g_db->Settings()), rawStore(g_db->Settings()), programStore(g_db->Settings());
    if (admin.Open() != 0 || rawStore.Open() != 0 || programStore.Open() != 0) {
        std::fprintf(stderr, "bench: cannot connect\n");
        return 1;
    }
    Prepare(admin);
    // Must agree with the operator number 3 and the name typed into Minimal and OneByOne; the
    // census compares both.
    g_curUser.uTeacherId = 3;
    g_curUser.strName = QStringLiteral("王老师");
    CardTypeRec type;
    // The loan period of the program's side, matching the INTERVAL 30 DAY in the raw statements;
    // another value would give other due dates and stop the bench.
    type.mt_uChiShuDay = 30;
    MemberRec member;
    member.mem_uId = kMember;
    member.mem_uCompId = 1;
    member.mem_uLibId = 1;
    member.mem_strCardId = QStringLiteral("HY00000007");
    member.mem_strName = QStringLiteral("李雷");
    member.mem_strJianPin = QStringLiteral("LL");
    MemberCardRec card;
    card.uLibId = 1;
    card.uCompId = 1;
    card.uMemId = kMember;
    // Differs on purpose from the member's own HY00000007: the raw statements put C001 into the
    // loans and sales, and the member's number into the payment.
    card.strMemCId = QStringLiteral("C001");
    card.strMemName = QStringLiteral("李雷");
    // Filled once; every checkout below runs on this same card and cart.
    FillCart(card);

    // Every path leaves the same rows behind.
    const std::string census =
        "SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM bkbrow), (SELECT SUM(bkbor_uBkStau) FROM bkbrow),"
        " (SELECT GROUP_CONCAT(CONCAT_WS(',', bkbor_uBkId, bkbor_strYHuanDate, bkbor_uRenewTime,"
        " bkbor_strRenewOper, bkbor_uRetunOper, bkbor_strRetDate IS NULL) ORDER BY bkbor_uBkId, bkbor_uLsh > 104)"
        " FROM bkbrow), (SELECT GROUP_CONCAT(CONCAT(lbk_uBkStatu, '/', lbk_uBrowTimes) ORDER BY lbk_uId) FROM libBook),"
        " (SELECT mem_uReadBkCount FROM member), (SELECT GROUP_CONCAT(CONCAT_WS(',', bs_uId, bs_uBkId, bs_uPubId,"
        " bs_strTiaoMa, bs_strIsbn, bs_strBkName, bs_uMemId, bs_strMemName, bs_strMemCId, bs_dSPrice, bs_uStatu,"
        " bs_uSaleOper, bs_tmLstEdit IS NOT NULL) ORDER BY bs_uId) FROM bkSale), (SELECT GROUP_CONCAT(ls_strMemo)"
        " FROM liushui))";
    // Brings the tables to the starting state, runs one path and returns the census as a single
    // text. The member's counter is zeroed here because Reset leaves it alone: the census includes
    // it, whereas the timed runs may let it grow.
    auto rowsAfter = [&](const std::function<void()>& checkout) {
        Reset(admin);
        Run(admin, "UPDATE member SET mem_uReadBkCount=0");
        checkout();
        QString rows;
        if (admin.QueryText(census, rows) != 0)
            Die("cannot count the rows", admin);
        return rows;
    };
    // After a checkout the census starts with 8|18: the four old and four new loans, and the sum
    // of their states, 3 for each new and each renewed loan and 0 for each returned one. The new
    // loans' numbers are not part of the text, and the return date enters only as set or not set.
    const QString minimalRows = rowsAfter([&] { Minimal(rawStore.Handle()); });
    const QString oneByOneRows = rowsAfter([&] { OneByOne(rawStore); });
    const QString programRows = rowsAfter([&] { Checkout(programStore, card, type, member); });
    // Timing paths that do different work would say nothing, so any difference ends the bench
    // before the first measurement and prints all three texts.
    if (minimalRows != programRows || oneByOneRows != programRows) {
        std::fprintf(stderr, "bench: the paths wrote different rows:\n  minimal    %s\n  one by one %s\n  program    %s\n",
                     minimalRows.toUtf8().constData(), oneByOneRows.toUtf8().constData(),
                     programRows.toUtf8().constData());
        return 1;
    }
    std::printf("10-entry cart and its payment: %s\n", programRows.toUtf8().constData());
    // Handed to each measurement below, so that the work of putting the rows back is kept apart
    // from the two functions compared.
    auto reset = [&] { Reset(admin); };
    // The machine's load beside each line: the figures are ratios of pairs run under it.
    auto withLoad = [](const std::function<void()>& bench) {
        const std::string before = pairbench::LoadNow();
        bench();
        std::printf("%-40s load before %s, after %s\n", "", before.c_str(), pairbench::LoadNow().c_str());
    };
    // Both sides open their own connection, run the transaction and read the balance, so the ratio
    // includes the cost of connecting.
    withLoad([&] {
        pairbench::Run("act: connect, checkout, balance / raw", 40, [&] { RawAct(g_db->Settings()); },
                       [&] { ProgramAct(card, type, member); }, reset);
    });
    // The same transactions on connections already open: without the connecting, the ratio shows
    // the checkout's own overhead.
    withLoad([&] {
        pairbench::Run("checkout / minimal transaction", 40, [&] { Minimal(rawStore.Handle()); },
                       [&] { Checkout(programStore, card, type, member); }, reset);
    });
    // OneByOne takes the program's place here, on the same connection as Minimal, so the ratio
    // gives the price of the additional statements and their round trips.
    withLoad([&] {
        pairbench::Run("27 statements one by one / minimal", 40, [&] { Minimal(rawStore.Handle()); },
                       [&] { OneByOne(rawStore); }, reset);
    });
    std::printf("goal: checkout at most 1.5x the minimal transaction\n");
    g_db.reset();
    return 0;
}
