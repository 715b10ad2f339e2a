/*
 * Builds database files laid out as older versions had them, fills them with a small fixed set of
 * rows, and turns a file into text for comparison. BuildStandAloneFile joins the statements of
 * Layout and Rows for one version and runs them in order within a single transaction. Layout and
 * Rows test the version separately, so their limits must agree, or an insert would name a column
 * or table that was not created. DumpFile works on any store and does not depend on the version.
 */
#include "oldlayout.h"

#include "data/text/textutil.h"

#include <vector>

namespace localtest {
namespace {

// %CID% marks where mem_cId belongs, between mem_id and mem_xm. The text put there brings its own
// comma and blank, so putting in nothing also leaves a valid column list.
const char* const kMemberBase =
    "mem_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, %CID%mem_xm VARCHAR(30), mem_srm VARCHAR(10),"
    " mem_birth VARCHAR(30), mem_xb VARCHAR(4), mem_sfzh VARCHAR(30), mem_lxdh VARCHAR(20), mem_dzyj VARCHAR(30),"
    " mem_type_id INTEGER, mem_zcrq TIMESTAMP, mem_dgqsj TIMESTAMP, mem_jycs INTEGER DEFAULT 0,"
    " mem_zhuangtai SMALLINT DEFAULT 0, mem_zhye float DEFAULT 0, mem_zsye float DEFAULT 0,"
    " mem_yaJin INTEGER DEFAULT 0, mem_huifei INTEGER DEFAULT 0, mem_leftTimes INTEGER DEFAULT 0,"
    " mem_czy INTEGER, mem_mbz VARCHAR(200), mem_mm VARCHAR(20)";

// Changes the first match only, and returns the text as it came when there is none.
std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    const auto at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

// Returns the statements that create the tables and views of a version. Additions pile up at
// versions 3, 6, 7 and 8, and the numbers between share a layout: 4 gives the same as 3. Version
// 7, for example, has mem_cId, mem_asy, coupons and mem_type_fZheKou but no sysParm.
std::vector<std::string> Layout(int version)
{
    std::vector<std::string> s;
    s.push_back("CREATE TABLE DBINFO(iKey INTEGER PRIMARY KEY, strValue TEXT);");
    s.push_back("CREATE TABLE POW(POW_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, DESCRIB varchar(100),"
                " POW_VALUE INTEGER);");
    // For version 2 mem_xm directly follows mem_id; from version 3 on mem_cId stands between them.
    std::string member = Replace(kMemberBase, "%CID%", version >= 3 ? "mem_cId varchar(30), " : "");
    // These go at the end of the list, which is also where ALTER TABLE ADD COLUMN would put them.
    if (version >= 6)
        member += ", mem_asy INTEGER DEFAULT 0, mem_operDate VARCHAR(20)";
    s.push_back("CREATE TABLE member(" + member + ");");
    std::string cardType =
        "mem_type_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mem_type_mc VARCHAR(50), mem_type_iyxsj SMALLINT,"
        " mem_type_yajin SMALLINT, mem_type_huifei SMALLINT, mem_type_xianzhi INTEGER, mem_type_sfmoshi SMALLINT,"
        " mem_type_feiyong FLOAT, mem_type_totalCount SMALLINT, mem_type_cqjs float, mem_type_slxzmoshi SMALLINT,"
        " mem_type_ikjsl SMALLINT, mem_type_xjcs SMALLINT, mem_type_cssj SMALLINT, mem_type_fjbs float";
    // Rows does not name these two columns, so its card type takes the defaults 0 and 1 from
    // version 7 on.
    if (version >= 7)
        cardType += ", mem_type_fZheKou float default 0, mem_type_uHoliday SMALLINT default 1";
    s.push_back("CREATE TABLE membertype(" + cardType + ");");
    // Older files kept no unique key on the barcode.
    s.push_back(
        "CREATE TABLE bookInfo(book_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, book_pubid INTEGER DEFAULT 0,"
        " book_ubkRId INTEGER DEFAULT 0, uAsync tinyint DEFAULT 0, book_tm VARCHAR(50), book_mc VARCHAR(150),"
        " book_pym VARCHAR(50), book_fl VARCHAR(150), book_gclxid SMALLINT DEFAULT 0, book_zz VARCHAR(50),"
        " book_dj SMALLINT, book_cbs SMALLINT DEFAULT 0, book_dcbrq TIMESTAMP, book_ztc VARCHAR(150),"
        " book_isbn VARCHAR(30), book_cbm VARCHAR(50), book_cbbc SMALLINT DEFAULT -1, book_gjissn VARCHAR(30),"
        " book_gncn VARCHAR(30), book_cbzq SMALLINT DEFAULT -1, book_zbdw VARCHAR(50),"
        " book_skyyID SMAILLINT DEFAULT 0, book_ztxtID SMAILLINT DEFAULT -1, book_skfj SMAILLINT DEFAULT -1,"
        " book_ddjrq TIMESTAMP NOT NULL DEFAULT (datetime('now','localtime')), book_izcs SMAILLINT DEFAULT 1,"
        " book_ijcs SMAILLINT DEFAULT 0, book_iscs SMAILLINT DEFAULT 0, book_szss VARCHAR(50) DEFAULT -1,"
        " book_szsj VARCHAR(50) DEFAULT -1, book_ijccs SMAILLINT DEFAULT 0, book_mnrjj VARCHAR(250),"
        " book_mbz VARCHAR(150), book_lrczyid SMALLINT, book_readage1 SMALLINT DEFAULT 1,"
        " book_readage2 SMALLINT DEFAULT 1);");
    s.push_back("CREATE TABLE bookCls(bookCls_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, bookCls_mc VARCHAR(150),"
                " bookCls_fl INTEGER, bookCls_sfbz SMALLINT, bookCls_cqsfbz SMALLINT, uAsync tinyint DEFAULT 0);");
    s.push_back("CREATE TABLE publisher(publish_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, uRId INTEGER DEFAULT 0,"
                " uAsync tinyint DEFAULT 0, publish_mc VARCHAR(100), publish_pym VARCHAR(20),"
                " publish_isbn VARCHAR(10), publish_city VARCHAR(20));");
    s.push_back("CREATE TABLE shuJia(shuJia_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, shuJia_name varchar(30),"
                " shuJia_p_id INTEGER, shuJia_desc varchar(100), uRId INTEGER DEFAULT 0, uAsync tinyint DEFAULT 0);");
    s.push_back("CREATE TABLE variants(var_id INTEGER, var_mc varchar(30), var_cls_id INTEGER,"
                " uRId INTEGER DEFAULT 0, uAsync tinyint DEFAULT 0);");
    // The view further down writes this name as bookbrow; SQLite matches table names without
    // regard to case.
    s.push_back("CREATE TABLE bookBrow(bookbor_lsh INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, bookbor_dzid INTEGER,"
                " bookbor_tsid INTEGER, bookbor_djcrq TIMESTAMP DEFAULT (datetime('now','localtime')),"
                " bookbor_dyhrq TIMESTAMP, bookbor_dhsrq TIMESTAMP, bookbor_ixjcs SMALLINT DEFAULT 0,"
                " bookbor_sfgh SMALLINT DEFAULT 0, bookbor_jcczy INTEGER DEFAULT 0, bookbor_xjczy VARCHAR(100),"
                " bookbor_ghczy INTEGER DEFAULT 0, bookbor_bookstau SMALLINT DEFAULT 2, bookbor_mbz VARCHAR(100));");
    // Rows leaves bs_sdate to its default, as it does yj_sdate in YaJin and shijian in liushui.
    // Those three hold the local time of the build, so two files built at different moments can
    // differ there.
    s.push_back("CREATE TABLE BookSale(bs_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, bk_id INTEGER, mem_id INTEGER,"
                " bs_sprice float DEFAULT 0, bs_zht INTEGER DEFAULT 0,"
                " bs_sdate datetime DEFAULT (datetime('now','localtime')), bs_soper INTEGER,"
                " bs_tprice float DEFAULT 0, bs_tdate datetime, bs_toper integer DEFAULT 0, bs_memo varchar(100));");
    s.push_back("CREATE TABLE YaJin(yj_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mem_id INTEGER, yj_je INTEGER,"
                " yj_jet INTEGER default 0, yj_zht INTEGER default 0,"
                " yj_sdate datetime default (datetime('now','localtime')), yj_tdate datetime, yj_sOper INTEGER,"
                " yj_tOper INTEGER default 0, yj_memo varchar(100));");
    s.push_back("CREATE TABLE USERS(USR_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, NAME VARCHAR(50),"
                " PWD varchar(20) NOT NULL, role_id INTEGER, locked char);");
    s.push_back("CREATE TABLE ROLES(ROLE_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, UROLE varchar(100),"
                " P_VALUE bigint);");
    s.push_back("CREATE TABLE liushui(ls_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mem_id INTEGER, action INTEGER,"
                " xianjin float default 0, zhanghu float default 0, daijinquan INTEGER, daiJinId varchar(20),"
                " fQianKuan float default 0, strQKYuanYin varchar(100),"
                " shijian TIMESTAMP NOT NULL DEFAULT (datetime('now','localtime')), Oper_id INTEGER,"
                " memo varchar(100));");
    s.push_back("CREATE TABLE USRLOG(LOGIN_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, UID INTEGER,"
                " REMBER tinyint DEFAULT 0, LOGINTIME datetime);");
    // The coupons table gets one row from Rows, while bkAsync stays empty.
    if (version >= 6) {
        s.push_back("CREATE TABLE bkAsync(as_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, as_state integer default 0);");
        s.push_back("CREATE TABLE coupons(co_uId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
                    " co_strSN VARCHAR(50) NOT NULL, co_strChk VARCHAR(20), co_uType INTEGER NOT NULL DEFAULT 0,"
                    " co_uValue INTEGER NOT NULL, co_strValDate VARCHAR(50) NOT NULL, co_uPubUsrId INTEGER NOT NULL,"
                    " co_strPubUsrName VARCHAR(50), co_strPubDate VARCHAR(20), co_uCostMemId INTEGER DEFAULT 0,"
                    " co_strCostMemName VARCHAR(50), co_strCostDate VARCHAR(20),"
                    " co_strRemark VARCHAR(200) DEFAULT 0, UNIQUE (co_strSN));");
    }
    // Created without rows, since Rows inserts nothing here.
    if (version >= 8)
        s.push_back("CREATE TABLE sysParm(sysParmId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
                    " sysParmValue VARCHAR(50));");
    // The views as a file of that version has them; the steps replace them by name.
    s.push_back("CREATE VIEW BookBrowView AS SELECT bookbrow.*, member.mem_xm FROM bookbrow"
                " LEFT JOIN member ON bookbrow.bookbor_dzid = member.mem_id;");
    // The left join keeps entries whose mem_id matches no member; their mem_xm is then NULL.
    s.push_back("CREATE VIEW liushuiview AS SELECT liushui.*, member.mem_xm FROM liushui"
                " LEFT JOIN member ON liushui.mem_id = member.mem_id;");
    s.push_back("CREATE VIEW bookView AS SELECT book_id AS id, book_tm AS tiaoma FROM bookInfo;");
    // Both tables have a mem_type_id, so that column comes in from each side of the join.
    s.push_back("CREATE VIEW fullMemView AS SELECT member.*, membertype.* FROM member"
                " LEFT JOIN membertype ON member.mem_type_id = membertype.mem_type_id;");
    return s;
}

// Returns the inserts for a file of this version. Ids are mostly written out so that rows can
// refer to each other by known numbers: the first bookBrow row, for instance, ties member 2 to
// book 1.
std::vector<std::string> Rows(int version)
{
    std::vector<std::string> s;
    // The version is stored as text under key 1, so version 6 becomes '6'.
    s.push_back("INSERT INTO DBINFO VALUES(1, '" + std::to_string(version) + "');");
    // One row per bit: right0 has the value 1, right1 has 2, and so on to right17 with 131072. The
    // ids are assigned from 1, so right0 gets POW_ID 1.
    for (int i = 0; i < 18; ++i)
        s.push_back("INSERT INTO POW(DESCRIB, POW_VALUE) VALUES('right" + std::to_string(i) + "', " +
                    std::to_string(1 << i) + ");");
    // Must use the same limit as the mem_cId column in Layout.
    const bool cardIds = version >= 3;
    // The order here has to match the order in which the loop below joins the values.
    const std::string cols = cardIds ? "mem_id, mem_cId, mem_xm, mem_lxdh, mem_mm, mem_zhuangtai, mem_type_id, mem_zhye"
                                     : "mem_id, mem_xm, mem_lxdh, mem_mm, mem_zhuangtai, mem_type_id, mem_zhye";
    // The entries are finished SQL literals, quotes included, which is why the name is written
    // with a doubled quote. Only member 2 has a mem_mm, and only member 1 has a mem_zhuangtai
    // other than 0.
    const char* const members[][6] = {
        {"1", "'HY001'", "'张三'", "'13800000001'", "''", "3"},
        {"2", "'HY002'", "'O''Neil'", "'13900000002'", "'abc123'", "0"},
        {"3", "'HY003'", "'王五'", "''", "''", "0"},
    };
    for (const auto& m : members) {
        std::string values = std::string(m[0]) + ", ";
        if (cardIds)
            values += std::string(m[1]) + ", ";
        // The last two values are the same for all three members: card type 1 and a mem_zhye of
        // 12.5. That makes seven values without a card id and eight with one, as many as cols
        // names.
        values += std::string(m[2]) + ", " + m[3] + ", " + m[4] + ", " + m[5] + ", 1, 12.5";
        s.push_back("INSERT INTO member(" + cols + ") VALUES(" + values + ");");
    }
    // This is the card type 1 that the members above refer to.
    s.push_back("INSERT INTO membertype(mem_type_id, mem_type_mc, mem_type_iyxsj, mem_type_yajin, mem_type_ikjsl,"
                " mem_type_cssj, mem_type_fjbs) VALUES(1, '普通卡', 12, 100, 5, 30, 1.5);");
    // No id is given, so the first row of the new table gets 1, the number book 1 carries in
    // book_cbs.
    s.push_back("INSERT INTO publisher(publish_mc, publish_pym, publish_isbn, publish_city)"
                " VALUES('北京大学出版社', 'bjdxcbs', '', '北京');");
    // The top entry has NULL as its parent, not 0; the top book class below does the same in
    // bookCls_fl.
    s.push_back("INSERT INTO shuJia(shuJia_name, shuJia_p_id, shuJia_desc) VALUES('所有书架', NULL, '根');");
    s.push_back("INSERT INTO bookCls(bookCls_id, bookCls_mc, bookCls_fl) VALUES(1, '-所有分类', NULL);");
    s.push_back("INSERT INTO variants(var_id, var_mc, var_cls_id) VALUES(1, '图书', 0);");
    // Book 1 has its counters filled with values unlike the defaults, such as 3 for book_izcs and
    // 5 for book_ijccs, so a counter that gets lost or reset can be noticed.
    s.push_back("INSERT INTO bookInfo(book_id, book_tm, book_mc, book_isbn, book_izcs, book_ijcs, book_iscs, book_ijccs,"
                " book_cbs, book_szsj, book_fl, book_ddjrq, book_pym)"
                " VALUES(1, '9787111111111', '三册书', '', 3, 1, 1, 5, 1, 1, '1', '2020-01-02 03:04:05', 'scs');");
    // Books 2 and 3 leave the counters to the column defaults, which gives book_izcs 1 and
    // book_ijcs 0.
    s.push_back("INSERT INTO bookInfo(book_id, book_tm, book_mc, book_isbn, book_ddjrq)"
                " VALUES(2, 'A002', '单册书', '7-111', '2020-02-03 00:00:00');");
    s.push_back("INSERT INTO bookInfo(book_id, book_tm, book_mc, book_isbn, book_ddjrq)"
                " VALUES(3, '9780000000003', '无号书', '', '2020-02-04 00:00:00');");
    s.push_back("INSERT INTO bookBrow(bookbor_lsh, bookbor_dzid, bookbor_tsid, bookbor_djcrq, bookbor_bookstau)"
                " VALUES(1, 2, 1, '2024-01-01 10:00:00', 2);");
    // This row has the higher number but the earlier date, so sorting by id and sorting by date
    // give different orders. Its bookbor_bookstau is 1, where the first row has 2.
    s.push_back("INSERT INTO bookBrow(bookbor_lsh, bookbor_dzid, bookbor_tsid, bookbor_djcrq, bookbor_bookstau)"
                " VALUES(2, 1, 2, '2023-01-01 10:00:00', 1);");
    s.push_back("INSERT INTO BookSale(bs_id, bk_id, mem_id, bs_sprice, bs_zht) VALUES(1, 1, 1, 25.5, 0);");
    s.push_back("INSERT INTO YaJin(yj_id, mem_id, yj_je) VALUES(1, 2, 100);");
    s.push_back("INSERT INTO liushui(ls_ID, mem_id, action, xianjin, Oper_id, memo) VALUES(1, 2, 1, 50, 1, '充值');");
    s.push_back("INSERT INTO USERS(USR_ID, NAME, PWD, role_id, locked) VALUES(1, 'admin', 'secret', 1, '0');");
    // The value has all 32 low bits set and is larger than a signed 32-bit integer can hold, so it
    // has to be read as a wider or unsigned number.
    s.push_back("INSERT INTO ROLES(ROLE_ID, UROLE, P_VALUE) VALUES(1, '超级用户', 4294967295);");
    if (version >= 6) {
        // The id is 4 although this is the only coupon, so a copy that numbered the rows afresh
        // would show. The member it names is member 2 from above.
        s.push_back("INSERT INTO coupons(co_uId, co_strSN, co_strChk, co_uType, co_uValue, co_strValDate, co_uPubUsrId,"
                    " co_strPubUsrName, co_strPubDate, co_uCostMemId, co_strCostMemName, co_strCostDate, co_strRemark)"
                    " VALUES(4, 'DJ0001', 'chk', 1, 20, '2025-12-31', 1, 'admin', '2024-01-01', 2, 'O''Neil',"
                    " '2024-02-01', '券');");
        // Without a WHERE this reaches all three members, so it has to come after their inserts.
        s.push_back("UPDATE member SET mem_asy=1, mem_operDate='2024-03-04';");
    }
    return s;
}

} // namespace

// Expects a store without these tables, since the CREATE statements fail on a name that exists. It
// stops at the first failing statement and returns false, with that statement and the store's
// message in error; on success error is left untouched.
bool BuildStandAloneFile(CDBLocal& store, int version, std::string& error)
{
    std::vector<std::string> all = Layout(version);
    // Rows come after the layout because the inserts need their tables. The returned vector lives
    // until the loop ends, so its strings can be moved out.
    for (std::string& r : Rows(version))
        all.push_back(std::move(r));
    // Being part of the list, a failing commit is reported like any other statement.
    all.push_back("COMMIT;");
    // In one transaction SQLite does not have to commit to disk after each of the many small
    // statements.
    store.ExecuteUtf8("BEGIN;");
    for (const std::string& sql : all) {
        if (store.ExecuteUtf8(sql) != 0) {
            error = sql + ": " + WideToUtf8(store.GetLastErrorText());
            return false;
        }
    }
    return true;
}

// Writes the SQL text of each schema entry on a line and, below a table's, one line per row. The
// internal sqlite_sequence table is included, so two files with equal rows but different
// AUTOINCREMENT counters give different texts. A query that fails adds nothing.
std::string DumpFile(CDBLocal& store)
{
    std::string out;
    // Sorting by type and name keeps the order in which things were created out of the result.
    auto tables = store.QueryTable("select type, name, sql from sqlite_master order by type, name;");
    for (int r = 1; tables && r <= tables->nRow; ++r) {
        const auto row = tables->GetRow(r);
        out += WideToUtf8(row->GetStringAt(2)) + "\n";
        // Indexes have no rows to select, and views would only repeat what their tables hold.
        if (row->GetStringAt(0) != QLatin1String("table"))
            continue;
        auto rows = store.QueryTable("select * from \"" + WideToUtf8(row->GetStringAt(1)) + "\";");
        for (int i = 1; rows && i <= rows->nRow; ++i) {
            const auto data = rows->GetRow(i);
            // Each value is followed by a bar, the last one too: the DBINFO row of a version 6
            // file reads 1|6| here.
            for (int c = 0; c < rows->nCol; ++c)
                out += WideToUtf8(data->GetStringAt(c)) + "|";
            out += "\n";
        }
    }
    return out;
}

} // namespace localtest
