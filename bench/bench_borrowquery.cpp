// The borrowing query of one member over one month, on a branch with 100,000 and then 1,000,000
// loan rows: the store's query into loan records against the same SELECT run raw through the C
// API with every cell decoded into a text, as interleaved pairs. The member's own loans stay the
// same, so the times should stay flat while the table grows tenfold.
#include "benchstores.h"
#include "data/store/circulationstore.h"
#include "pairbench.h"

#include "data/dbremote.h"
#include "data/records/records_library.h"
#include "data/text/textutil.h"

#include <mysql.h>

#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The queried branch; LoadLoans puts nine loans of ten here and every tenth in kOtherBranch, so
// the queries must filter by branch.
constexpr int kBranch = 1;
constexpr int kOtherBranch = 2;
constexpr int kCopies = 20000;
constexpr int kMembers = 20000;
// Outside the ids 1 to kMembers that LoadLoans hands out, so the bulk loans never add a row to
// this member and the expected result stays the same at both table sizes.
constexpr int kTarget = 424242;
constexpr int kTargetLoans = 500; // 2 a day over 250 days: 60 in the queried month
// Rows in one insert statement. Larger batches mean fewer round trips, but the whole statement has
// to fit the server's max_allowed_packet.
constexpr int kBatch = 5000;
const QString kFrom = QStringLiteral("2024-06-01 00:00:00");
const QString kTo = QStringLiteral("2024-06-30 23:59:59");

using pairbench::Die;
// Volatile, so the store of a run's result counts as a visible effect and the compiler cannot drop
// it.
volatile long g_sink = 0;

void Exec(CDBRemote& s, const std::string& sql)
{
    if (s.ExecuteUtf8(sql) != 0)
        Die(s.GetLastErrorText().toStdString());
}

// Multi-row inserts of `count` loans numbered from `first`: members, copies and dates spread
// over two years; every 10th row lies in the other branch.
void LoadLoans(CDBRemote& s, int first, int count)
{
    // The last batch may be short: 99,500 loans make 19 full batches and one of 4,500 rows.
    for (int at = 0; at < count; at += kBatch) {
        std::string sql = "insert into bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
                          " bkbor_strMemName, bkbor_strMemCId, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkISBN,"
                          " bkbor_strBkTiaoMa, bkbor_strBkName, bkbor_strBrowDate, bkbor_strYHuanDate,"
                          " bkbor_strRetDate, bkbor_uBkStau) values ";
        const int end = std::min(count, at + kBatch);
        for (int k = at; k < end; ++k) {
            // The loan's number and the seed of its other values. A later call must start after
            // the last number used, or the numbers would collide.
            const int i = first + k;
            const int branch = i % 10 == 0 ? kOtherBranch : kBranch;
            // 7 and 13 share no factor with 20,000, so 20,000 successive loans reach every member
            // and every copy once. Loan 501 gets member 3508 and copy 6514. At i = 1,000,000 the
            // products are 7 and 13 million, well inside an int.
            const int member = 1 + (i * 7) % kMembers;
            const int copy = 1 + (i * 13) % kCopies;
            // 0 to 729, which puts the borrowing dates between 2023-01-01 and 2024-12-30. The
            // queried month therefore holds loans of other members too, and the date alone does
            // not single out the target's rows.
            const int day = i % 730;
            if (k != at)
                sql += ',';
            sql += StrFormat("(%d,1,%d,%d,%d,'读者%d','HY%08d',%d,%d,'978%07d','B%07d','图书%d',"
                             "date_add('2023-01-01 09:00:00', interval %d day),"
                             "date_add('2023-01-31', interval %d day),"
                             "date_add('2023-01-20 10:00:00', interval %d day),0)",
                             i, branch, branch, member, member, member, copy, copy, copy, copy, copy, day, day, day);
        }
        Exec(s, sql);
    }
}

// The target member's loans: two a day from 2024-02-01, some still out.
void LoadTarget(CDBRemote& s, int first)
{
    // bkbor_strRetDate is left out of the column list, so these rows take the column's default for
    // it.
    std::string sql = "insert into bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
                      " bkbor_strMemName, bkbor_strMemCId, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkISBN,"
                      " bkbor_strBkTiaoMa, bkbor_strBkName, bkbor_strBrowDate, bkbor_strYHuanDate, bkbor_uBkStau) values ";
    for (int k = 0; k < kTargetLoans; ++k) {
        // k * 31 is at most 15,469, so the 500 loans name 500 different copies, all of them among
        // those LoadCopies inserts.
        const int copy = 1 + k * 31 % kCopies;
        if (k != 0)
            sql += ',';
        // Twelve hours apart, the loans fall at 09:00 and 21:00. Loan k = 242 is 121 days in, at
        // 2024-06-01 09:00, and k = 301 is at 2024-06-30 21:00, which makes the 60 of the queried
        // month. Every fifth loan has status 3, the others 0.
        sql += StrFormat("(%d,1,%d,%d,%d,'目标读者','HY%08d',%d,%d,'978%07d','B%07d','图书%d',"
                         "date_add('2024-02-01 09:00:00', interval %d hour), date_add('2024-03-01', interval %d day),%d)",
                         first + k, kBranch, kBranch, kTarget, kTarget, copy, copy, copy, copy, copy, k * 12, k / 2,
                         k % 5 == 0 ? 3 : 0);
    }
    Exec(s, sql);
}

// Both branches get copies with the same ids 1 to 20,000. The branch condition in RawSelect's
// derived table is what keeps a loan from joining two copies.
void LoadCopies(CDBRemote& s)
{
    // Branch 1 needs both shelves 1 and 2, because its copies alternate between them; Measure
    // stops when the first loan found has no shelf name.
    Exec(s, "insert into bkshelf (uId, uLibId, strName) values (1,1,'一号架'),(2,1,'二号架'),(1,2,'别馆架')");
    Exec(s, "insert into press (ps_uId, ps_strName) values (1,'人民出版社'),(2,'中华书局')");
    for (int branch : {kBranch, kOtherBranch}) {
        for (int at = 1; at <= kCopies; at += kBatch) {
            std::string sql = "insert into libbook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId,"
                              " bk_strName, bk_strAuthor, bk_uPressId, lbk_uShuJiaId, bk_dPrice) values ";
            for (int i = at; i < at + kBatch && i <= kCopies; ++i) {
                if (i != at)
                    sql += ',';
                sql += StrFormat("(%d,1,%d,'B%07d',%d,'图书%d','作者%d',%d,%d,25)", i, branch, i, i, i, i % 50,
                                 1 + i % 2, 1 + i % 2);
            }
            Exec(s, sql);
        }
    }
}

// ANALYZE answers with rows, which must be read before the connection runs anything else.
void Analyze(CDBRemote& s)
{
    // Refreshes the index statistics the optimizer plans with; after a bulk load the old ones
    // could lead to another plan and spoil the comparison of the two table sizes.
    if (!s.QueryResult("analyze table bkbrow", 1))
        Die(s.GetLastErrorText().toStdString());
}

// The statement QueryBorrows runs for the filter, written out by hand.
std::string RawSelect()
{
    // The left joins keep a loan even when its copy, shelf or press is absent. Both date bounds
    // are strict, which costs no row here because no loan of the target falls exactly on them. The
    // toUtf8() temporaries live until the full expression ends, so their pointers hold while
    // StrFormat reads them.
    return StrFormat("select bkbrow.*, bk.bk_strAuthor, bk.strShelfName, bk.ps_strName from bkbrow left join"
                     " (select libbook.lbk_uId, libbook.lbk_uLibId, libbook.bk_strAuthor, bs.strName AS strShelfName,"
                     " press.ps_strName from libbook left join bkshelf bs on libbook.lbk_uShuJiaId = bs.uId AND"
                     " bs.uLibId = libbook.lbk_uLibId left join press on press.ps_uid = libbook.bk_uPressId where"
                     " libbook.lbk_uLibId=%d) bk on bk.lbk_uId = bkbrow.bkbor_uBkId where bkbor_uLibId=%d and"
                     " bkbor_uMemId=%d  and bkbor_strBrowDate > '%s' and bkbor_strBrowDate<'%s' ;",
                     kBranch, kBranch, kTarget, kFrom.toUtf8().constData(), kTo.toUtf8().constData());
}

// Buffers the whole result on the client, then turns every cell into a QString and keeps the rows
// until the return, so that the raw side also pays for decoding and for holding the data.
long RawRows(MYSQL* c, const std::string& sql)
{
    if (mysql_real_query(c, sql.data(), sql.size()) != 0)
        Die(mysql_error(c));
    MYSQL_RES* res = mysql_store_result(c);
    if (!res)
        Die(mysql_error(c));
    const unsigned fields = mysql_num_fields(res);
    std::vector<std::vector<QString>> rows;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // The lengths belong to the row just fetched and must be asked for again after each fetch.
        unsigned long* len = mysql_fetch_lengths(res);
        std::vector<QString> texts;
        texts.reserve(fields);
        for (unsigned f = 0; f < fields; ++f)
            texts.push_back(row[f] ? QString::fromUtf8(row[f], static_cast<qsizetype>(len[f])) : QString());
        rows.push_back(std::move(texts));
    }
    mysql_free_result(res);
    return static_cast<long>(rows.size());
}

pairbench::Figures Measure(CDBRemote& raw, CDBRemote& program, int loans)
{
    BorrowQueryFilterRec filter;
    filter.uMemId = kTarget;
    filter.strFrom = kFrom;
    filter.strTo = kTo;
    const std::string sql = RawSelect();
    // The raw count is the yardstick for the program's query. Zero is refused as well, since two
    // empty results would agree without measuring anything.
    const long expected = RawRows(raw.Handle(), sql);
    std::vector<std::unique_ptr<BorrowRec>> check;
    if (CCirculationStore(program).QueryBorrows(check, kBranch, filter) != 0 || static_cast<long>(check.size()) != expected || expected == 0)
        Die("the query and the raw SELECT disagree");
    // Looks at the joined names of the first record, so that the timing does not compare a query
    // with joins to one without them.
    if (check.front()->strShelfName.isEmpty() || check.front()->ps_strName.isEmpty())
        Die("the copy's names are not joined");
    return pairbench::Run(
        StrFormat("member's month, %d loans", loans), 41, [&] { g_sink = RawRows(raw.Handle(), sql); },
        [&] {
            // The list lives inside the timed function, so building and freeing the records is
            // part of the program's time, as the rows' freeing is in RawRows.
            std::vector<std::unique_ptr<BorrowRec>> list;
            if (CCirculationStore(program).QueryBorrows(list, kBranch, filter) != 0)
                Die(program.GetLastErrorText().toStdString());
            g_sink = static_cast<long>(list.size());
        });
}

} // namespace

int main()
{
    pairbench::BenchStores stores;
    CDBRemote& admin = stores.admin;
    CDBRemote& raw = stores.raw;
    CDBRemote& program = stores.program;
    LoadCopies(admin);
    constexpr int kSmall = 100000, kLarge = 1000000;
    // The target's loans take numbers 1 to 500 and count towards the 100,000; the bulk rows follow
    // from 501, and the second load goes on at 100,001.
    LoadTarget(admin, 1);
    LoadLoans(admin, kTargetLoans + 1, kSmall - kTargetLoans);
    Analyze(admin);
    const pairbench::Figures small = Measure(raw, program, kSmall);
    LoadLoans(admin, kSmall + 1, kLarge - kSmall);
    Analyze(admin);
    const pairbench::Figures large = Measure(raw, program, kLarge);
    // The last figure is the growth of the program's median; a median of zero prints 0 instead of
    // dividing by it.
    std::printf("borrowing query of one member's month: ratio min %.2f median %.2f at %d rows, min %.2f median %.2f"
                " at %d rows (goal <= 1.5); program median %.2f ms -> %.2f ms (x%.2f for 10x the rows)\n",
                small.ratioMin, small.ratioMedian, kSmall, large.ratioMin, large.ratioMedian, kLarge,
                small.programMedianMs, large.programMedianMs,
                small.programMedianMs > 0 ? large.programMedianMs / small.programMedianMs : 0.0);
    return 0;
}
