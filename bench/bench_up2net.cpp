// The stand-alone import of a generated file (10k books, 5k members, 20k loans and a few of
// every other kind) into an empty branch, against a raw copy of the same rows: each old
// table read from SQLite and written into the same server tables by inserts of many rows
// each, as the import sends them, in one transaction per table. Before each run the branch is
// emptied and the file put back as generated.
//
// Every round runs four in random order: the raw copy and the import on the schema as it is,
// and both again without the triggers that keep the copies' search pieces (libBookGram), which
// every copy written pays on either side. The first pair is what the user waits for; the second
// shows the import's own cost; the difference of the raw runs is what the pieces cost.
//
// Timed: the whole import as the user waits for it, and the raw copy, both with the clear
// passwords of the file's first 20 members hashed (bcrypt, a tenth of a second each by design,
// on four threads on both sides, as the import hashes them) and stored. Left out: the progress
// window and its posted steps (no window is made).
#include "standalone_file.h"
#include "test_server.h"

#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/text/textutil.h"
#include "local/datatransfer.h"
#include "local/dblocal.h"
#include "pairbench.h"

#include <mysql.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kCompany = 3;
constexpr int kBranch = 7;
constexpr int kPasswords = 20;

using pairbench::Die;

std::unique_ptr<testsupport::TestDatabase> g_db;
std::unique_ptr<QTemporaryDir> g_dir;
QString g_file, g_pristine;

void Exec(MYSQL* conn, const std::string& sql)
{
    if (mysql_real_query(conn, sql.data(), sql.size()) != 0)
        Die(sql.substr(0, 80) + ": " + mysql_error(conn));
}

// One old table (or query) into one server table: every selected column as a quoted text in
// the place of the insert's marks, in order (the branch and company go in as constants), many
// rows to a statement as the import sends them, in one transaction per table.
void RawTable(MYSQL* conn, sqlite3* db, const char* select, const std::string& insert)
{
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, select, -1, &rows, nullptr) != SQLITE_OK)
        Die(std::string(select) + ": " + sqlite3_errmsg(db));
    const size_t valuesAt = insert.find(" values(");
    if (valuesAt == std::string::npos)
        Die("no values in " + insert.substr(0, 60));
    const std::string head = insert.substr(0, valuesAt) + " values";
    const std::string tuple = insert.substr(valuesAt + 7);
    const int columns = sqlite3_column_count(rows);
    if (static_cast<int>(std::count(tuple.begin(), tuple.end(), '?')) != columns)
        Die("marks and columns differ: " + insert.substr(0, 60));
    constexpr size_t kStatementBytes = 256 * 1024; // the import's statement size
    std::string sql, escaped;
    int rowsInStatement = 0;
    auto flush = [&] {
        if (rowsInStatement > 0)
            Exec(conn, sql);
        sql = head;
        rowsInStatement = 0;
    };
    Exec(conn, "START TRANSACTION");
    sql = head;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        if (rowsInStatement > 0)
            sql += ',';
        int c = 0;
        for (const char ch : tuple) {
            if (ch != '?') {
                sql += ch;
                continue;
            }
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(rows, c));
            const unsigned long length = text ? static_cast<unsigned long>(sqlite3_column_bytes(rows, c)) : 0;
            ++c;
            if (!text) {
                sql += "NULL";
                continue;
            }
            escaped.resize(length * 2 + 1);
            escaped.resize(mysql_real_escape_string(conn, escaped.data(), text, length));
            sql += '\'';
            sql += escaped;
            sql += '\'';
        }
        ++rowsInStatement;
        if (sql.size() >= kStatementBytes)
            flush();
    }
    flush();
    Exec(conn, "COMMIT");
    sqlite3_finalize(rows);
}

// The members' clear passwords hashed on four threads and written in one statement.
void RawPasswords(MYSQL* conn, sqlite3* db)
{
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "select mem_id, mem_mm from member where mem_mm <> ''", -1, &rows, nullptr) != SQLITE_OK)
        Die(sqlite3_errmsg(db));
    std::vector<std::pair<int, std::string>> members;
    while (sqlite3_step(rows) == SQLITE_ROW)
        members.emplace_back(sqlite3_column_int(rows, 0), reinterpret_cast<const char*>(sqlite3_column_text(rows, 1)));
    sqlite3_finalize(rows);
    if (members.size() != static_cast<size_t>(kPasswords))
        Die("the file holds other passwords");
    std::vector<std::future<void>> parts;
    for (size_t t = 0; t < 4; ++t)
        parts.push_back(std::async(std::launch::async, [&, t] {
            for (size_t i = t; i < members.size(); i += 4)
                members[i].second = HashPassword(QString::fromStdString(members[i].second));
        }));
    for (auto& part : parts)
        part.get();
    std::string sql = "update member set mem_strPwd = case mem_uId", ids;
    for (const auto& [id, hash] : members) {
        sql += StrFormat(" when %d then '%s'", id, hash.c_str());
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    Exec(conn, sql + StrFormat(" end where mem_uLibId=%d and mem_uId in (%s)", kBranch, ids.c_str()));
}

std::string Owned(const char* insert)
{
    std::string sql = insert;
    for (auto [key, value] : {std::pair<std::string, std::string>{"$L", std::to_string(kBranch)},
                              {"$C", std::to_string(kCompany)}})
        for (size_t at; (at = sql.find(key)) != std::string::npos;)
            sql.replace(at, key.size(), value);
    return sql;
}

// The same server rows the import writes, by the plainest path.
void RawCopy(MYSQL* conn)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(g_file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        Die("cannot open the file");
    struct Table {
        const char* select;
        const char* insert;
    };
    const Table tables[] = {
        {"select mem_type_id, mem_type_mc, mem_type_iyxsj, mem_type_yajin, mem_type_huifei, mem_type_sfmoshi,"
         " mem_type_feiyong, mem_type_totalCount, mem_type_cqjs, mem_type_ikjsl, mem_type_xjcs, mem_type_cssj,"
         " mem_type_fjbs, mem_type_fZheKou, mem_type_uHoliday from membertype",
         "insert into MemType(mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_uYouXiaoQi, mt_uYajin, mt_uHuifei,"
         " mt_uShouFeiMode, mt_dFeiYong, mt_uTimes, mt_dChaoQiJs, mt_uChiShuCount, mt_uRenewTimes, mt_uChiShuDay,"
         " mt_dLostBei, mt_fZheKou, mt_uHoliday, mt_tmEditDate) values(?, $L, $C, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
         " ?, ?, now())"},
        {"select mem_id, ifnull(nullif(mem_cId,''), printf('HY%08d', mem_id)), mem_xm, mem_srm, mem_birth,"
         " mem_xb='女', mem_sfzh, mem_lxdh, mem_dzyj, mem_zhuangtai, mem_zcrq, mem_jycs, mem_zhye, mem_zsye, mem_czy,"
         " mem_mbz from member",
         "insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strJianPin,"
         " mem_strBirth, mem_uSex, mem_strShenFenz, mem_strPhone, mem_strEmail, mem_uStatu, mem_strAddDate,"
         " mem_strEditDate, mem_uReadBkCount, mem_dYuE, fZengSong, mem_uAddOper, mem_strRemark) values(?, $C, $L, ?, ?,"
         " ?, ?, ?, ?, ?, ?, ?, ?, now(), ?, ?, ?, ?, ?)"},
        {"select mem_id, mem_id, ifnull(nullif(mem_cId,''), printf('HY%08d', mem_id)), mem_xm, mem_srm, mem_xb='女',"
         " mem_lxdh, member.mem_type_id, mem_type_mc, mem_zhuangtai, mem_leftTimes, substr(mem_dgqsj,1,10),"
         " substr(mem_zcrq,1,10), mem_mbz, mem_czy from member left join membertype on"
         " member.mem_type_id=membertype.mem_type_id",
         "insert into memBkCards(uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uMemSex,"
         " strMemPhone, uTypeId, strTpName, uStatu, uLeftTimes, strExpDate, strAddDate, strEditDate, strRemark,"
         " uAddOper) values(?, $C, $L, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now(), ?, ?)"},
        {"select shuJia_id, shuJia_name, ifnull(shuJia_p_id,0), shuJia_desc from shuJia",
         "insert into bkShelf(uId, uLibId, uCompId, strName, uPId, strDesc, tmLstEditDate) values(?, $L, $C, ?, ?, ?,"
         " now())"},
        {"select bookCls_id, bookCls_mc, ifnull(bookCls_fl,''), ifnull(bookCls_sfbz,0), ifnull(bookCls_cqsfbz,0) from"
         " bookCls",
         "insert into bkCls(bkCls_strId, bkCls_strName, bkCls_strPId, bkCls_dZuJin, bkCls_dChaoQiZuJin, bkCls_uLibId,"
         " bkCls_tmLstEditDate) values(?, ?, ?, ?, ?, $L, now())"},
        {"select rowid, var_mc, var_cls_id from variants",
         "insert into variants(var_uId, var_uLibId, var_strName, var_uClsId, var_tmLstEdit) values(?, $L, ?, ?, now())"},
        {"select distinct publish_mc, publish_pym from publisher",
         "insert into press(ps_strName, ps_strJianPin, ps_tmLstEdit) values(?, ?, now())"},
        {"select (min(id) + 1) / 2, name, isbn, pym, zuozhe, dingjia, chbanriqi, jianjie from bookView group by name,"
         " isbn",
         "insert into pubBook(bk_uId, bk_strName, bk_strISBN, bk_strJianPin, bk_strAuthor, bk_dPrice, bk_strPubDate,"
         " bk_strJianJie, bk_uBkStatu) values(?, ?, ?, ?, ?, ?, ?, ?, 1)"},
        {"select id, (id + 1) / 2, tiaoma, shujiaid, book_uStatu, isbn, name, pym, flid, zuozhe, dingjia, chbanriqi,"
         " jianjie, remark, browTimes, operid from bookView",
         "insert into libBook(lbk_uId, lbk_uPubBkId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uShuJiaId,"
         " lbk_uBkStatu, bk_strISBN, bk_strName, bk_strJianPin, lbk_strBkClsId, bk_strAuthor, bk_dPrice,"
         " bk_strPubDate, bk_strJianJie, lbk_strRemark, lbk_uBrowTimes, lbk_uAddOperId, lbk_strAddDate,"
         " lbk_strEditDate) values(?, ?, $C, $L, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now(), now())"},
        {"select yj_id, yajin.mem_id, mem_cid, mem_name, yj_je, yj_jet, yj_zht, substr(yj_sdate,1,10), yj_tdate,"
         " yj_sOper, yj_tOper, yj_memo from yajin",
         "insert into yajin(yj_uId, yj_uLibId, yj_uMemId, yj_strMemCid, yj_strMemName, yj_uYaJin, yj_uPayBack,"
         " yj_uStatu, yj_strGetDate, yj_strPayBkDate, yj_uGetOperId, yj_uPbkOperId, yj_strMemo, yj_tmLstEditDate)"
         " values(?, $L, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now())"},
        {"select bookbor_lsh, bookbor_dzid, mem_xm, mem_cId, bookbor_tsid, (bookbor_tsid + 1) / 2, book_isbn,"
         " book_tm, book_mc, bookbor_djcrq, bookbor_dyhrq, bookbor_dhsrq, bookbor_ixjcs, bookbor_jcczy,"
         " ifnull(bookbor_xjczy,''), bookbor_ghczy, bookbor_bookstau, ifnull(bookbor_mbz,'') from BookBrowView",
         "insert into bkbrow(bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
         " bkbor_strMemName, bkbor_strMemCId, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkISBN, bkbor_strBkTiaoMa,"
         " bkbor_strBkName, bkbor_strBrowDate, bkbor_strYHuanDate, bkbor_strRetDate, bkbor_uRenewTime,"
         " bkbor_uBrowOper, bkbor_strRenewOper, bkbor_uRetunOper, bkbor_uBkStau, bkbor_strRemark) values(?, $C, $L,"
         " $L, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
        {"select bs_id, bk_id, (bk_id + 1) / 2, bs_tsTiaoMa, bs_tsIsbn, bs_tsName, ifnull(bs_tsJianPin,''), mem_id,"
         " bs_dzName, bs_dzCid, bs_sprice, bs_zht, bs_tprice, ifnull(bs_tdate,''), bs_toper, ifnull(bs_memo,''),"
         " bs_sdate, bs_soper from BookSale",
         "insert into bkSale(bs_uId, bs_uCompId, bs_uLibId, bs_uBkId, bs_uPubId, bs_strTiaoMa, bs_strIsbn,"
         " bs_strBkName, bs_strBkJianPin, bs_uMemId, bs_strMemName, bs_strMemCId, bs_dSPrice, bs_uStatu, bs_dTuiPrice,"
         " bs_strTuiDate, bs_uTuiOper, bs_strMemo, bs_strSaleDate, bs_uSaleOper) values(?, $C, $L, ?, ?, ?, ?, ?, ?,"
         " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
        {"select co_uId, co_strSN, co_strChk, co_uType, co_uValue, co_strValDate, co_uPubUsrId, co_strPubUsrName,"
         " co_strPubDate, co_uCostMemId, ifnull(co_strCostMemName,''), ifnull(co_strCostDate,''), co_strRemark from"
         " coupons",
         "insert into coupons(co_uId, co_uCompId, co_strSN, co_strChk, co_uType, co_uValue, co_strValDate,"
         " co_uPubUsrId, co_strPubUsrName, co_strPubDate, co_uCostMemID, co_strCostMemName, co_strCostDate,"
         " co_strRemark, co_tmEditDate) values(?, $C, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, now())"},
        {"select mem_id, ifnull(nullif(mem_cid,''), printf('%08d', mem_id)), mem_name, action, xianjin, zhanghu,"
         " daijinquan, daiJinId, shijian, Oper_id, memo from liushui where uAsync > 0",
         "insert into liushui(ls_uCompId, ls_uLibId, ls_uMemId, ls_strMemCId, ls_strMemName, ls_uAction, ls_fXianJin,"
         " ls_fYuE, ls_fDaiJinQuan, ls_strDaiJinId, ls_strDate, ls_uOperId, ls_strMemo) values($C, $L, ?, ?, ?, ?, ?,"
         " ?, ?, ?, ?, ?, ?)"},
    };
    for (const Table& t : tables)
        RawTable(conn, db, t.select, Owned(t.insert));
    RawPasswords(conn, db);
    sqlite3_close(db);
}

void Import(const std::shared_ptr<CDBRemote>& remote)
{
    CDBLocal local(g_file);
    if (local.Open() != 0)
        Die("cannot open the file");
    CDataTransfer engine(remote, &local, kCompany, kBranch, WindowHandle::None);
    engine.picFolder = g_dir->filePath(QStringLiteral("pic")) + QLatin1Char('/');
    // Each step's failure is checked below.
    FailureIsHarmless(engine.ImportStandalone());
    for (int step = 1; step <= 12; ++step)
        if (engine.importFailed[step])
            Die("import step " + std::to_string(step) + " failed: " + remote->GetLastErrorText().toStdString());
}

// An empty branch and the file as generated, before every run.
void Reset(MYSQL* conn)
{
    const char* const clear[] = {
        "delete from MemType where mt_uLibId=$L",   "delete from member where mem_uLibId=$L",
        "delete from memBkCards where uLibId=$L",   "delete from bkShelf where uLibId=$L",
        "delete from bkCls where bkCls_uLibId=$L",  "delete from variants where var_uLibId=$L",
        "delete from press",                        "delete from pubBook",
        "delete from libBook where lbk_uLibId=$L",  "delete from yajin where yj_uLibId=$L",
        "delete from bkbrow where bkbor_uLibId=$L", "delete from bkSale where bs_uLibId=$L",
        "delete from coupons where co_uCompId=$C",  "delete from liushui where ls_uLibId=$L",
        "delete from importmap",                    "delete from deletedrows",
        // The bench's database holds this branch's pieces only: emptied at once, with no
        // deleted rows left for the server to purge while the next run is timed.
        "truncate table libBookGram",
    };
    for (const char* sql : clear)
        Exec(conn, Owned(sql));
    QFile::remove(g_file);
    if (!QFile::copy(g_pristine, g_file))
        Die("cannot put the file back");
    QDir pic(g_dir->filePath(QStringLiteral("pic")));
    for (const QString& name : pic.entryList({QStringLiteral("*.jpg")}, QDir::Files))
        if (!name.endsWith(QStringLiteral("A.jpg")))
            pic.remove(name);
}

// The triggers of the search pieces, read from the schema so that they can be dropped and
// made again between runs.
const char* const kPieceTriggers[] = {"libbook_grams_added", "libbook_grams_dropped", "libbook_grams_changed",
                                      "libbook_grams_gone"};

std::vector<std::string> ReadPieceTriggers(MYSQL* conn)
{
    std::vector<std::string> made;
    for (const char* name : kPieceTriggers) {
        Exec(conn, std::string("show create trigger ") + name);
        MYSQL_RES* result = mysql_store_result(conn);
        MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
        if (!row || mysql_num_fields(result) < 3 || !row[2])
            Die(std::string("cannot read the trigger ") + name);
        made.emplace_back(row[2]);
        mysql_free_result(result);
    }
    return made;
}

void SetPieceTriggers(MYSQL* conn, const std::vector<std::string>& made, bool on)
{
    for (const char* name : kPieceTriggers)
        Exec(conn, std::string("drop trigger if exists ") + name);
    if (on)
        for (const std::string& sql : made)
            Exec(conn, sql);
    g_db->NoteStatement("drop trigger");
}

} // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    g_db = std::make_unique<testsupport::TestDatabase>();
    if (!g_db->Ok())
        Die(g_db->Error());
    g_dir = std::make_unique<QTemporaryDir>();
    g_file = g_dir->filePath(QStringLiteral("SYS.MDB"));
    g_pristine = g_dir->filePath(QStringLiteral("pristine.mdb"));
    testsupport::StandaloneShape shape;
    shape.passwords = kPasswords;
    testsupport::StandaloneFigures figures;
    const std::string error = testsupport::WriteStandaloneFile(g_pristine, shape, figures);
    if (!error.empty())
        Die(error);
    auto remote = std::make_shared<CDBRemote>(g_db->Settings());
    CDBRemote raw(g_db->Settings());
    if (remote->Open() != 0 || raw.Open() != 0)
        Die("cannot connect");
    const std::vector<std::string> triggers = ReadPieceTriggers(raw.Handle());
    // 0 raw and 1 import with the pieces, 2 raw and 3 import without.
    std::vector<double> ms[4];
    std::mt19937 order(12345);
    std::printf("load before: %s\n", pairbench::LoadNow().c_str());
    std::fflush(stdout);
    for (int round = 0; round < pairs; ++round) {
        int arms[] = {0, 1, 2, 3};
        std::shuffle(std::begin(arms), std::end(arms), order);
        for (int arm : arms) {
            // Emptied without the triggers: a delete pays for its pieces as dearly as a write.
            SetPieceTriggers(raw.Handle(), triggers, false);
            Reset(raw.Handle());
            SetPieceTriggers(raw.Handle(), triggers, arm < 2);
            ms[arm].push_back(pairbench::TimeMs([&] {
                if (arm % 2 == 0)
                    RawCopy(raw.Handle());
                else
                    Import(remote);
            }));
        }
    }
    SetPieceTriggers(raw.Handle(), triggers, true);
    pairbench::Summarize("stand-alone import, 10k books 5k members 20k loans", ms[0], ms[1]);
    pairbench::Summarize("the same without the search pieces", ms[2], ms[3]);
    std::vector<double> pieces;
    for (int round = 0; round < pairs; ++round)
        pieces.push_back(ms[0][round] - ms[2][round]);
    std::printf("the search pieces' triggers cost the raw copy min %.2f med %.2f ms a run (%.0f%% of its median)\n",
                *std::min_element(pieces.begin(), pieces.end()), pairbench::Median(pieces),
                100 * pairbench::Median(pieces) / pairbench::Median(ms[0]));
    std::printf("load after: %s\n", pairbench::LoadNow().c_str());
    g_db.reset();
    g_dir.reset();
    return 0;
}
