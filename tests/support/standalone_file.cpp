/*
 * Builds an SQLite database in the stand-alone layout, filled with made-up rows, and a folder of
 * cover files beside it. WriteStandaloneFile creates the tables, inserts fixed rows that the
 * generated ones refer to, then fills books, members, loans, sales, deposits, coupons and cash
 * flow through Writer, with the row counts taken from shape. Generated values follow from the row
 * number and the shape by plain arithmetic, so equal shapes give equal rows. Tables agree with
 * each other because they repeat the same formulas for ids and numbers. While rows are bound, fig
 * adds up the totals that an import's result can be compared with.
 */
#include "standalone_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace testsupport {
namespace {

// The tables and views of the stand-alone layout at version 10 that the import reads.
const char* const kSchema[] = {
    "CREATE TABLE DBINFO(iKey integer UNIQUE, strValue text)",
    "CREATE TABLE bkAsync(as_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, as_state integer default 0)",
    "CREATE TABLE shuJia(shuJia_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, shuJia_name varchar(30),"
    " shuJia_p_id INTEGER, shuJia_desc varchar(100), uAsync tinyint DEFAULT 1)",
    "CREATE TABLE publisher(publish_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, publish_mc VARCHAR(100),"
    " publish_pym VARCHAR(20), publish_isbn VARCHAR(10), publish_city VARCHAR(20), uAsync tinyint DEFAULT 1)",
    "CREATE TABLE bookCls(bookCls_id VARCHAR(20), bookCls_mc VARCHAR(150), bookCls_fl VARCHAR(20),"
    " bookCls_sfbz SMALLINT, bookCls_cqsfbz SMALLINT, uAsync tinyint DEFAULT 1)",
    "CREATE TABLE variants(var_id INTEGER, var_mc varchar(30), var_cls_id INTEGER, uAsync tinyint DEFAULT 1)",
    "CREATE TABLE bookInfo(book_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, book_uPubId integer DEFAULT 0,"
    " uAsync tinyint DEFAULT 1, book_tm VARCHAR(50) UNIQUE, book_mc VARCHAR(150), book_pym VARCHAR(50),"
    " book_fl VARCHAR(150), book_gclxid SMALLINT DEFAULT 0, book_zz VARCHAR(50), book_dj SMALLINT,"
    " book_cbs SMALLINT DEFAULT 0, book_dcbrq TIMESTAMP, book_ztc VARCHAR(150), book_isbn VARCHAR(30),"
    " book_cbm VARCHAR(50), book_cbbc SMALLINT DEFAULT -1, book_gjissn VARCHAR(30), book_gncn VARCHAR(30),"
    " book_cbzq SMALLINT DEFAULT -1, book_zbdw VARCHAR(50), book_skyyID SMAILLINT DEFAULT 0,"
    " book_ztxtID SMAILLINT DEFAULT -1, book_skfj SMAILLINT DEFAULT -1,"
    " book_ddjrq TIMESTAMP NOT NULL DEFAULT (datetime('now','localtime')), book_izcs SMAILLINT DEFAULT 1,"
    " book_ijcs SMAILLINT DEFAULT 0, book_iscs SMAILLINT DEFAULT 0, book_szss VARCHAR(50) DEFAULT -1,"
    " book_szsj VARCHAR(50) DEFAULT -1, book_ijccs SMAILLINT DEFAULT 0, book_mnrjj VARCHAR(250),"
    " book_mbz VARCHAR(150), book_lrczyid SMALLINT, book_readage1 SMALLINT DEFAULT 1,"
    " book_readage2 SMALLINT DEFAULT 1, book_uStatu smallint DEFAULT 0)",
    "CREATE TABLE membertype(mem_type_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mem_type_mc VARCHAR(50),"
    " mem_type_iyxsj SMALLINT, mem_type_yajin SMALLINT, mem_type_huifei SMALLINT, mem_type_xianzhi INTEGER,"
    " mem_type_sfmoshi SMALLINT, mem_type_feiyong FLOAT, mem_type_totalCount SMALLINT, mem_type_cqjs float,"
    " mem_type_slxzmoshi SMALLINT, mem_type_ikjsl SMALLINT, mem_type_xjcs SMALLINT, mem_type_cssj SMALLINT,"
    " mem_type_fjbs float, mem_type_fZheKou float default 0, mem_type_uHoliday SMALLINT default 1,"
    " uAsync tinyint DEFAULT 1)",
    "CREATE TABLE member(mem_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mem_cId varchar(30), mem_xm VARCHAR(30),"
    " mem_srm VARCHAR(10), mem_birth VARCHAR(30), mem_xb VARCHAR(4), mem_sfzh VARCHAR(30), mem_lxdh VARCHAR(20),"
    " mem_dzyj VARCHAR(30), mem_type_id INTEGER, mem_zcrq TIMESTAMP, mem_dgqsj TIMESTAMP, mem_jycs INTEGER DEFAULT 0,"
    " mem_zhuangtai SMALLINT DEFAULT 0, mem_zhye float DEFAULT 0, mem_zsye float DEFAULT 0,"
    " mem_yaJin INTEGER DEFAULT 0, mem_huifei INTEGER DEFAULT 0, mem_leftTimes INTEGER DEFAULT 0, mem_czy INTEGER,"
    " mem_mbz VARCHAR(200), mem_mm VARCHAR(20), mem_operDate VARCHAR(20), uAsync INTEGER DEFAULT 1)",
    "CREATE TABLE bookBrow(bookbor_lsh INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, bookbor_dzid INTEGER,"
    " bookbor_dzCid varchar(30), bookbor_dzName varchar(50), bookbor_tsid INTEGER, bookbor_pubid INTEGER default 0,"
    " bookbor_tsTiaoMa varchar(30), bookbor_isbn varchar(20), bookbor_tsName varchar(100),"
    " bookbor_djcrq TIMESTAMP DEFAULT (datetime('now','localtime')), bookbor_dyhrq TIMESTAMP, bookbor_dhsrq TIMESTAMP,"
    " bookbor_ixjcs SMALLINT DEFAULT 0, bookbor_sfgh SMALLINT DEFAULT 0, bookbor_jcczy INTEGER DEFAULT 0,"
    " bookbor_xjczy VARCHAR(100), bookbor_ghczy INTEGER DEFAULT 0, bookbor_bookstau SMALLINT DEFAULT 2,"
    " bookbor_mbz VARCHAR(100), uAsync tinyint DEFAULT 1)",
    "CREATE TABLE BookSale(bs_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, bk_id INTEGER, bs_pubid INTEGER default 0,"
    " bs_tsTiaoMa varchar(30), bs_tsIsbn varchar(20), bs_tsName varchar(100), bs_tsJianPin varchar(50), mem_id INTEGER,"
    " bs_dzCid varchar(30), bs_dzName varchar(50), bs_sprice float DEFAULT 0, bs_zht INTEGER DEFAULT 0,"
    " bs_sdate datetime DEFAULT (datetime('now','localtime')), bs_soper INTEGER, bs_tprice float DEFAULT 0,"
    " bs_tdate datetime, bs_toper integer DEFAULT 0, bs_memo varchar(100), uAsync tinyint DEFAULT 1)",
    "CREATE TABLE YaJin(yj_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mem_id INTEGER, mem_cid varchar(30),"
    " mem_name varchar(50), yj_je INTEGER, yj_jet INTEGER DEFAULT 0, yj_zht INTEGER DEFAULT 0,"
    " yj_sdate datetime DEFAULT (datetime('now','localtime')), yj_tdate datetime, yj_sOper INTEGER,"
    " yj_tOper INTEGER DEFAULT 0, yj_memo varchar(100), uAsync tinyint DEFAULT 1)",
    "CREATE TABLE USERS(uId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, uLib integer, strName VARCHAR(30),"
    " strPwd varchar(50) NOT NULL, strNickName varchar(30), strPhone varchar(20), uRoleId INTEGER,"
    " strRoleName varchar(30), strRoleValue varchar(200), uStatu char, uAsync tinyint DEFAULT 1)",
    "CREATE TABLE liushui(ls_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mem_id INTEGER, mem_cid varchar(30),"
    " mem_name varchar(50), action INTEGER, xianjin float DEFAULT 0, zhanghu float DEFAULT 0, daijinquan INTEGER,"
    " daiJinId varchar(20), fQianKuan float DEFAULT 0, strQKYuanYin varchar(100),"
    " shijian TIMESTAMP NOT NULL DEFAULT (datetime('now','localtime')), Oper_id INTEGER, memo varchar(100),"
    " uAsync tinyint DEFAULT 1)",
    "CREATE TABLE coupons(co_uId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, co_strSN VARCHAR(50) NOT NULL,"
    " co_strChk VARCHAR(20), co_uType INTEGER NOT NULL DEFAULT 0, co_uValue INTEGER NOT NULL,"
    " co_strValDate VARCHAR(50) NOT NULL, co_uPubUsrId INTEGER NOT NULL, co_strPubUsrName VARCHAR(50),"
    " co_strPubDate VARCHAR(20), co_uCostMemId INTEGER DEFAULT 0, co_strCostMemName VARCHAR(50),"
    " co_strCostDate VARCHAR(20), co_strRemark VARCHAR(200) DEFAULT 0, uAsync tinyint DEFAULT 1, UNIQUE(co_strSN))",
    "CREATE VIEW bookView AS SELECT book_id AS id, book_uPubId AS pubId, bookInfo.uAsync AS async, book_tm AS tiaoma,"
    " book_mc AS name, book_pym AS pym, book_fl AS flid, bookCls_mc AS fenlei, book_gclxid AS gclxId,"
    " v0.var_mc AS guancang, book_zz AS zuozhe, book_dj AS dingjia, book_cbs AS pressid, publish_mc AS pressname,"
    " book_dcbrq AS chbanriqi, book_ztc AS guanJianCi, book_isbn AS isbn, book_cbm AS cbm, book_cbbc AS banCiId,"
    " v5.var_mc AS BanCi, book_gjissn AS issn, book_gncn AS gncn, book_cbzq AS cbzqId, v1.var_mc AS zhouqiName,"
    " book_zbdw AS zbdw, book_skyyID AS yyId, v2.var_mc AS yuyan, book_ztxtID AS ztxtId, v4.var_mc AS ZaiTi,"
    " book_skfj AS fujianid, v3.var_mc AS fujian, book_ddjrq AS dengji, book_izcs AS num, book_ijcs AS borwnum,"
    " book_iscs AS selnum, book_szsj AS shujiaid, shuJia_name AS shuja, book_ijccs AS browTimes,"
    " book_mnrjj AS jianjie, book_mbz AS remark, book_lrczyid AS operid, users.strName AS opername, book_readage1,"
    " book_readage2, book_uStatu FROM bookInfo"
    " LEFT JOIN variants v0 ON v0.var_cls_id=0 AND v0.var_id=book_gclxid"
    " LEFT JOIN variants v1 ON v1.var_cls_id=1 AND v1.var_id=book_cbzq"
    " LEFT JOIN variants v2 ON v2.var_cls_id=2 AND v2.var_id=book_skyyID"
    " LEFT JOIN variants v3 ON v3.var_cls_id=3 AND v3.var_id=book_skfj"
    " LEFT JOIN variants v4 ON v4.var_cls_id=4 AND v4.var_id=book_ztxtID"
    " LEFT JOIN variants v5 ON v5.var_cls_id=5 AND v5.var_id=book_cbbc"
    " LEFT JOIN publisher ON book_cbs=publish_id LEFT JOIN shuJia ON book_szsj=shuJia_id"
    " LEFT JOIN bookCls ON book_fl=bookCls_id LEFT JOIN users ON users.uId=book_lrczyid",
    "CREATE VIEW fullMemView AS SELECT member.*, membertype.* FROM member LEFT JOIN membertype ON"
    " member.mem_type_id=membertype.mem_type_id",
    "CREATE VIEW BookBrowView AS SELECT bookbrow.*, mem_cId, mem_xm, mem_srm, mem_lxdh, book_tm, book_isbn, book_mc,"
    " book_dj, book_pym, book_zz, publish_mc, shuJia_name FROM bookbrow LEFT JOIN member ON bookbor_dzid=mem_id"
    " LEFT JOIN (SELECT * FROM bookInfo LEFT JOIN publisher ON publish_id=book_cbs LEFT JOIN shujia ON"
    " shuJia_id=book_szsj) bk ON bookbor_tsid=bk.book_id",
};

// Closing a connection whose transaction is still open rolls it back, so an early return from
// WriteStandaloneFile leaves none of its tables or rows behind.
struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
// A statement is finalized on each way out of Rows, after a failed step as well.
struct StmtFree {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Runs statements on a connection it does not own and keeps the reason of a failure in error. Both
// methods return false at the first failure, and the caller then returns error as its own result.
class Writer {
public:
    explicit Writer(sqlite3* db) : db(db) {}
    bool Exec(const char* sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // The first 60 characters are enough to tell which statement failed without copying a
            // whole table definition. SQLite may leave message null, hence the "?".
            error = std::string(sql).substr(0, 60) + ": " + (message ? message : "?");
            // The text was allocated by SQLite and must be freed by it, after error has taken its
            // copy.
            sqlite3_free(message);
            return false;
        }
        return true;
    }
    // Runs the statement once per row; each row binds its values with bind(stmt, row).
    template <class Bind>
    bool Rows(const char* sql, int count, Bind bind)
    {
        // The statement is prepared once and reused for all rows, which saves parsing the SQL
        // again each time. With a count of 0 it is only prepared, and the call succeeds.
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
            error = std::string(sql).substr(0, 60) + ": " + sqlite3_errmsg(db);
            return false;
        }
        std::unique_ptr<sqlite3_stmt, StmtFree> stmt(raw);
        // Rows count from 1, so i can serve directly as an id in the tables. The parameter
        // positions used in bind start at 1 as well.
        for (int i = 1; i <= count; ++i) {
            bind(raw, i);
            // An INSERT returns no rows, so SQLITE_DONE is the only result that means success; a
            // broken UNIQUE constraint, for instance, ends here.
            if (sqlite3_step(raw) != SQLITE_DONE) {
                error = std::string(sql).substr(0, 60) + ": " + sqlite3_errmsg(db);
                return false;
            }
            // Makes the statement ready to run again but keeps its bound values. A bind callback
            // must therefore set every parameter for every row, or the value of the row before is
            // stored again.
            sqlite3_reset(raw);
        }
        return true;
    }
    std::string error;

private:
    sqlite3* db;
};

void Text(sqlite3_stmt* s, int at, const std::string& v)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once. Callers pass temporaries that are gone
    // before the statement is stepped, so a pointer to them would dangle.
    sqlite3_bind_text(s, at, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// Formats one int; fmt must hold exactly one int conversion, and a result over 63 characters is
// cut. Widths are minimums: "T%07d" turns 12 into T0000012, while an eight-digit number keeps all
// its digits.
std::string F(const char* fmt, int v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

} // namespace

// Returns an empty string on success, else the reason. fig is complete only on success, since it
// is filled while the rows are written. The shape has to fit together: openLoans plus sales within
// books, openLoans within borrows, and sales, deposits and cashFlow within members if their rows
// are to name existing members.
std::string WriteStandaloneFile(const QString& path, const StandaloneShape& shape, StandaloneFigures& fig)
{
    // A file left from an earlier run would already hold these tables, and CREATE TABLE would fail
    // on it.
    QFile::remove(path);
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &raw) != SQLITE_OK) {
        // sqlite3_open usually hands back a handle even when it fails, and that handle has to be
        // closed too.
        sqlite3_close(raw);
        return "cannot create the file";
    }
    std::unique_ptr<sqlite3, DbClose> db(raw);
    Writer w(raw);
    // One transaction covers the schema and all rows. Without it SQLite would commit, and sync to
    // disk, after each single insert.
    if (!w.Exec("BEGIN"))
        return w.error;
    for (const char* sql : kSchema)
        if (!w.Exec(sql))
            return w.error;
    // Cleared first, because the sums below are added to whatever fig holds.
    fig = StandaloneFigures{};
    // Later formulas count on the ids these rows get. In the new tables the automatic ids start at
    // 1, so publishers and shelves are 1 to 5 in the order listed. Removing or reordering rows
    // here changes what the generated books and members point to.
    const char* const fixed[] = {
        "INSERT INTO DBINFO VALUES(1,'10')",
        "INSERT INTO USERS(uId, strName, strPwd, uRoleId) VALUES(1,'admin','x',1)",
        "INSERT INTO membertype(mem_type_id, mem_type_mc, mem_type_iyxsj, mem_type_yajin, mem_type_huifei,"
        " mem_type_sfmoshi, mem_type_feiyong, mem_type_totalCount, mem_type_cqjs, mem_type_slxzmoshi, mem_type_ikjsl,"
        " mem_type_xjcs, mem_type_cssj, mem_type_fjbs, mem_type_fZheKou, mem_type_uHoliday) VALUES"
        " (1,'普通卡',12,100,20,0,120.5,0,0.5,0,5,2,30,2,0.9,1),(2,'次卡',6,50,10,1,60,20,0.3,0,3,1,15,1.5,1,0),"
        " (3,'VIP卡',24,200,0,0,300,0,0.2,1,10,3,45,3,0.8,1)",
        "INSERT INTO shuJia(shuJia_name, shuJia_p_id, shuJia_desc) VALUES('所有书架',NULL,'根'),"
        " ('儿童文学专区',1,'儿童文学'),('001',2,''),('002',2,''),('003',2,'')",
        // The seed values: ids repeat across classes.
        "INSERT INTO variants(var_id, var_mc, var_cls_id) VALUES(1,'图书',0),(2,'期刊',0),(3,'报纸',0),"
        " (1,'周刊',1),(2,'月刊',1),(3,'报纸',1),(1,'中文',2),(2,'英文',2),(1,'光盘',3),(2,'海报',3),"
        " (1,'8开',4),(2,'16开',4),(3,'24开',4),(4,'32开',4),(1,'第一次出版',5),(2,'第二次出版',5),(3,'第三次出版',5)",
        // Two of the seed (not taken) and three of the workstation's own, one with a short name.
        "INSERT INTO publisher(publish_mc, publish_pym, publish_isbn, publish_city, uAsync) VALUES"
        " ('北京大学出版社','bjdxcbs','','北京',0),('清华大学出版社','qhdxcbs','','北京',0),"
        " ('中华书局','zhsj','','北京',1),('人民文学出版社','rmwxcbs','','北京',1),('上海世纪出版社','shsjcbs','','上海',1)",
        "INSERT INTO bookCls(bookCls_id, bookCls_mc, bookCls_fl) VALUES('1','-所有分类',NULL),('2','A-马克思主义','1'),"
        " ('3','A1-马克思、恩格斯著作','2'),('4','I-文学','1'),('5','I2-中国文学','4'),('6','TP-计算机','1')",
    };
    for (const char* sql : fixed)
        if (!w.Exec(sql))
            return w.error;
    // Counted by hand from the rows above: 3+3+2+2+4+3 variants over six classes, the three
    // publishers with uAsync 1, and six categories. Change them together with those rows.
    fig.variants = 17;
    fig.ownPublishers = 3;
    fig.categories = 6;

    const int books = shape.books, members = shape.members;
    // The lowest book ids are out on loan and the highest are sold. With 10 books, 2 open loans
    // and 3 sales, books 1 and 2 get 3, books 8 to 10 get 5, and the rest 0. The loan and sale
    // rows below pick their books by the same ranges.
    auto bookStatus = [&](int i) {
        if (i <= shape.openLoans)
            return 3;
        if (i > books - shape.sales)
            return 5;
        return 0;
    };
    bool ok = w.Rows(
        "INSERT INTO bookInfo(book_id, book_tm, book_mc, book_pym, book_fl, book_gclxid, book_zz, book_dj, book_cbs,"
        " book_dcbrq, book_isbn, book_cbbc, book_cbzq, book_skyyID, book_ztxtID, book_skfj, book_ddjrq, book_izcs,"
        " book_szsj, book_ijccs, book_mnrjj, book_mbz, book_lrczyid, book_uStatu, uAsync)"
        " VALUES(?,?,?,?,?,?,?,?,?,'2010-05-01',?,?,?,?,?,?,'2019-03-01 10:00:00',1,?,?,?,'',1,?,1)",
        books, [&](sqlite3_stmt* s, int i) {
            // Books 1 and 2 are title 1, books 3 and 4 title 2. Name, short code and ISBN come
            // from title and are shared by both copies, while the other columns vary with i.
            const int title = (i + 1) / 2; // two copies per title
            sqlite3_bind_int(s, 1, i);
            // The barcode is built from the book id in the same way in the loan and sale rows and
            // in the cover file names, so the format must change in all of them at once.
            Text(s, 2, F("T%07d", i));
            Text(s, 3, "书名" + std::to_string(title));
            Text(s, 4, "SM" + std::to_string(title));
            // Gives 2 to 6, which skips category 1, the root of the tree.
            Text(s, 5, std::to_string(2 + i % 5));
            // This and the other variant columns stay within the ids their class has above, so the
            // joins in bookView find a name: 1 to 3 here, 1 to 4 for book_ztxtID, which is class
            // 4.
            sqlite3_bind_int(s, 6, 1 + i % 3);
            Text(s, 7, "作者" + std::to_string(i % 97));
            sqlite3_bind_int(s, 8, 10 + i % 40);
            sqlite3_bind_int(s, 9, 1 + i % 5);
            // Three fixed digits and the title padded to ten give 13 characters: title 6 becomes
            // 9780000000006.
            Text(s, 10, F("978%010d", title));
            sqlite3_bind_int(s, 11, 1 + i % 3);
            sqlite3_bind_int(s, 12, 1 + i % 2);
            sqlite3_bind_int(s, 13, 1 + i % 2);
            sqlite3_bind_int(s, 14, 1 + i % 4);
            sqlite3_bind_int(s, 15, 1 + i % 2);
            // Shelves 3 to 5, the three lowest in the shelf tree.
            sqlite3_bind_int(s, 16, 3 + i % 3);
            sqlite3_bind_int(s, 17, i % 11);
            Text(s, 18, "简介" + std::to_string(i));
            sqlite3_bind_int(s, 19, bookStatus(i));
        });
    if (!ok)
        return w.error;
    // Rounded up as in the title formula: 5 books make 3 titles, the last with a single copy.
    fig.titles = (books + 1) / 2;
    const char* const sexes[] = {"男", "女"};
    ok = w.Rows("INSERT INTO member(mem_id, mem_cId, mem_xm, mem_srm, mem_birth, mem_xb, mem_sfzh, mem_lxdh, mem_dzyj,"
                " mem_type_id, mem_zcrq, mem_dgqsj, mem_jycs, mem_zhuangtai, mem_zhye, mem_zsye, mem_leftTimes, mem_czy,"
                " mem_mbz, mem_mm) VALUES(?,?,?,?,'2010-01-01',?,?,?,'',?,'2020-01-01 10:00:00','2027-01-01 00:00:00',?,"
                "?,?,?,?,1,'',?)",
                members, [&](sqlite3_stmt* s, int i) {
                    sqlite3_bind_int(s, 1, i);
                    // Members 100, 200 and so on have an empty card number.
                    Text(s, 2, i % 100 == 0 ? std::string() : F("C%06d", i));
                    Text(s, 3, "读者" + std::to_string(i));
                    Text(s, 4, "DZ" + std::to_string(i));
                    Text(s, 5, sexes[i % 2]);
                    // One member gets an identity number of 40 digits where the column declares
                    // VARCHAR(30); SQLite does not enforce that length, so the row is stored. With
                    // a badMember outside 1 to members, no row is affected.
                    Text(s, 6, i == shape.badMember ? std::string(40, '1') : std::string());
                    Text(s, 7, F("139%08d", i));
                    sqlite3_bind_int(s, 8, 1 + i % 3);
                    sqlite3_bind_int(s, 9, i % 13);
                    // Members 500, 1000 and so on get state 9 instead of 0.
                    sqlite3_bind_int(s, 10, i % 500 == 0 ? 9 : 0);
                    // Member 1 has 150 cents, member 49 has 4950, and member 50 starts over at 50.
                    // The total is kept in whole cents so that it stays exact, although the column
                    // stores a floating-point amount.
                    const int cents = (i % 50) * 100 + 50;
                    fig.balanceCents += cents;
                    sqlite3_bind_double(s, 11, cents / 100.0);
                    // This second balance is not part of balanceCents.
                    sqlite3_bind_double(s, 12, i % 7);
                    sqlite3_bind_int(s, 13, i % 4);
                    // Only the first shape.passwords members have a password, such as pw0001 for
                    // member 1.
                    Text(s, 14, i <= shape.passwords ? F("pw%04d", i) : std::string());
                });
    if (!ok)
        return w.error;
    // Returned loans spread over all members and books; the newest ones still out.
    ok = w.Rows("INSERT INTO bookBrow(bookbor_lsh, bookbor_dzid, bookbor_dzCid, bookbor_dzName, bookbor_tsid,"
                " bookbor_tsTiaoMa, bookbor_tsName, bookbor_djcrq, bookbor_dyhrq, bookbor_dhsrq, bookbor_jcczy,"
                " bookbor_ghczy, bookbor_bookstau, uAsync) VALUES(?,?,?,?,?,?,?,'2021-01-01 09:00:00','2021-02-01',?,1,?,?,1)",
                shape.borrows, [&](sqlite3_stmt* s, int k) {
                    // The last openLoans rows are the ones still out: with 10 loans and 2 open,
                    // rows 9 and 10.
                    const bool open = k > shape.borrows - shape.openLoans;
                    // Goes round all members: with 4 of them, rows 1 to 4 belong to members 2, 3,
                    // 4 and 1. There must be at least one member if there are loans.
                    const int member = 1 + k % members;
                    // Open loans take books 1, 2 and so on, each once, which are the books
                    // bookStatus marks with 3. In the example above, row 9 is book 1 and row 10 is
                    // book 2. Returned loans may fall on any book.
                    const int book = open ? k - (shape.borrows - shape.openLoans) : 1 + k % books;
                    sqlite3_bind_int(s, 1, k);
                    sqlite3_bind_int(s, 2, member);
                    Text(s, 3, F("C%06d", member));
                    Text(s, 4, "读者" + std::to_string(member));
                    sqlite3_bind_int(s, 5, book);
                    Text(s, 6, F("T%07d", book));
                    Text(s, 7, "书名");
                    if (open)
                        sqlite3_bind_null(s, 8);
                    else
                        Text(s, 8, "2021-01-20 15:00:00");
                    sqlite3_bind_int(s, 9, open ? 0 : 1);
                    sqlite3_bind_int(s, 10, open ? 3 : 0);
                });
    if (!ok)
        return w.error;
    ok = w.Rows("INSERT INTO BookSale(bk_id, bs_tsTiaoMa, bs_tsIsbn, bs_tsName, mem_id, bs_dzCid, bs_dzName, bs_sprice,"
                " bs_zht, bs_sdate, bs_soper) VALUES(?,?,'',?,?,?,?,?,0,'2022-06-01 12:00:00',1)",
                shape.sales, [&](sqlite3_stmt* s, int i) {
                    // The last books by id, the same ones bookStatus marks with 5: with 10 books
                    // and 3 sales, books 8, 9 and 10. Sale i goes to member i.
                    const int book = books - shape.sales + i;
                    sqlite3_bind_int(s, 1, book);
                    Text(s, 2, F("T%07d", book));
                    Text(s, 3, "书名");
                    sqlite3_bind_int(s, 4, i);
                    Text(s, 5, F("C%06d", i));
                    Text(s, 6, "读者" + std::to_string(i));
                    // The first sale costs 1525 cents, and each further one 25 more.
                    const int cents = 1500 + i * 25;
                    fig.saleCents += cents;
                    sqlite3_bind_double(s, 7, cents / 100.0);
                });
    if (!ok)
        return w.error;
    ok = w.Rows("INSERT INTO YaJin(mem_id, mem_cid, mem_name, yj_je, yj_zht, yj_sdate, yj_sOper, yj_memo)"
                " VALUES(?,?,?,?,0,'2020-01-01 10:00:00',1,'押金')",
                shape.deposits, [&](sqlite3_stmt* s, int i) {
                    sqlite3_bind_int(s, 1, i);
                    Text(s, 2, F("C%06d", i));
                    Text(s, 3, "读者" + std::to_string(i));
                    sqlite3_bind_int(s, 4, 50 + i);
                    // Deposits are whole units, not cents, and so is their sum: three deposits
                    // give 51 + 52 + 53 = 156.
                    fig.depositSum += 50 + i;
                });
    if (!ok)
        return w.error;
    ok = w.Rows("INSERT INTO coupons(co_strSN, co_strChk, co_uType, co_uValue, co_strValDate, co_uPubUsrId,"
                " co_strPubUsrName, co_strPubDate, co_strRemark) VALUES(?,'chk',0,?,'2030-01-01',1,'admin','2022-01-01','')",
                shape.coupons, [&](sqlite3_stmt* s, int i) {
                    // Serial numbers must differ, since co_strSN is UNIQUE; the row number sees to
                    // that.
                    Text(s, 1, F("SA%06d", i));
                    sqlite3_bind_int(s, 2, 10 * i);
                });
    if (!ok)
        return w.error;
    // This many rows at the end of the cash flow get uAsync 0 and stay out of the figures.
    const int serverMade = 5;
    ok = w.Rows("INSERT INTO liushui(mem_id, mem_cid, mem_name, action, xianjin, zhanghu, daijinquan, daiJinId,"
                " shijian, Oper_id, memo, uAsync) VALUES(?,?,?,1,?,0,0,'',?,1,?,?)",
                shape.cashFlow, [&](sqlite3_stmt* s, int i) {
                    // With 20 rows, 1 to 15 are counted in cashCents and cashTaken and 16 to 20
                    // are not. With five rows or fewer, none is counted.
                    const bool taken = i <= shape.cashFlow - serverMade;
                    sqlite3_bind_int(s, 1, i);
                    // The first row names its member but has an empty card number.
                    Text(s, 2, i == 1 ? std::string() : F("C%06d", i));
                    Text(s, 3, "读者" + std::to_string(i));
                    const int cents = 1000 + i * 10;
                    if (taken) {
                        fig.cashCents += cents;
                        ++fig.cashTaken;
                    }
                    sqlite3_bind_double(s, 4, cents / 100.0);
                    // Days run from 1 to 28 and then start over, so the date is valid for any row
                    // number: row 27 is day 28, row 28 day 1.
                    Text(s, 5, F("2023-01-%02d 08:30:00", 1 + i % 28));
                    Text(s, 6, "充值" + std::to_string(i));
                    sqlite3_bind_int(s, 7, taken ? 1 : 0);
                });
    if (!ok)
        return w.error;
    // Until this succeeds nothing is kept. The covers come afterwards, so a failure there leaves a
    // complete database behind.
    if (!w.Exec("COMMIT"))
        return w.error;

    const QString pic = QFileInfo(path).absolutePath() + QStringLiteral("/pic");
    // Succeeds when the folder exists already, and files in it are left there. A folder that
    // cannot be made shows when the first cover fails to open.
    QDir().mkpath(pic);
    for (int i = 1; i <= shape.covers; ++i) {
        // Cover 1 is T0000001A.jpg: the barcode of book 1 followed by an A. The content is only a
        // short text such as jpeg1, not a picture that can be decoded.
        QFile cover(pic + QStringLiteral("/T%1A.jpg").arg(i, 7, 10, QLatin1Char('0')));
        if (!cover.open(QIODevice::WriteOnly) || cover.write("jpeg" + QByteArray::number(i)) < 0)
            return "cannot write a cover";
    }
    return std::string();
}

} // namespace testsupport
