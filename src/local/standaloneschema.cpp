/*
 * Builds the SQL text that creates, copies and replaces the tables and views of a local SQLite
 * library database; nothing here executes it. Constant column arrays hold shared column
 * definitions, and small helpers turn them into name lists, declaration lists and CREATE TABLE
 * statements. The version 10 upgrade is a list of TableRebuild records, which RebuildStatements
 * expands into an ordered create, copy, drop and rename sequence. The version 10 bookView and
 * liushuiview read columns that those rebuilds introduce, so the tables have to be converted
 * before the views are queried.
 */
#include "local/standaloneschema.h"

#include "local/sqltext.h"

namespace {

// One column of a table, split into name and declaration so that a single entry can feed both
// CREATE TABLE text and the column lists of INSERT and SELECT.
struct Column {
    const char* name;
    // Everything that follows the column name in the DDL: type, key, NOT NULL and DEFAULT. It is
    // pasted into the SQL unescaped, so it must already be valid SQL.
    const char* decl;
};

// Shared by the old member table and its version 10 rebuild. An entry added here also lands in the
// rebuild's SELECT, and that copy then fails on an existing member table without the column.
// Columns that belong to one layout are appended by the functions below instead.
const Column kMember22[] = {
    {"mem_id", "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"},
    {"mem_cId", "varchar(30)"},
    {"mem_xm", "VARCHAR(30)"},
    {"mem_srm", "VARCHAR(10)"},
    {"mem_birth", "VARCHAR(30)"},
    {"mem_xb", "VARCHAR(4)"},
    {"mem_sfzh", "VARCHAR(30)"},
    {"mem_lxdh", "VARCHAR(20)"},
    {"mem_dzyj", "VARCHAR(30)"},
    {"mem_type_id", "INTEGER"},
    {"mem_zcrq", "TIMESTAMP"},
    {"mem_dgqsj", "TIMESTAMP"},
    {"mem_jycs", "INTEGER DEFAULT 0"},
    {"mem_zhuangtai", "SMALLINT DEFAULT 0"},
    {"mem_zhye", "float DEFAULT 0"},
    {"mem_zsye", "float DEFAULT 0"},
    {"mem_yaJin", "INTEGER DEFAULT 0"},
    {"mem_huifei", "INTEGER DEFAULT 0"},
    {"mem_leftTimes", "INTEGER DEFAULT 0"},
    {"mem_czy", "INTEGER"},
    {"mem_mbz", "VARCHAR(200)"},
    {"mem_mm", "VARCHAR(20)"},
};

// Used as it stands for the old card type table and with uAsync appended for the version 10
// membertype. As with kMember22, each name here must exist in the table being upgraded.
const Column kCardType17[] = {
    {"mem_type_id", "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"},
    {"mem_type_mc", "VARCHAR(50)"},
    {"mem_type_iyxsj", "SMALLINT"},
    {"mem_type_yajin", "SMALLINT"},
    {"mem_type_huifei", "SMALLINT"},
    {"mem_type_xianzhi", "INTEGER"},
    {"mem_type_sfmoshi", "SMALLINT"},
    {"mem_type_feiyong", "FLOAT"},
    {"mem_type_totalCount", "SMALLINT"},
    {"mem_type_cqjs", "float"},
    {"mem_type_slxzmoshi", "SMALLINT"},
    {"mem_type_ikjsl", "SMALLINT"},
    {"mem_type_xjcs", "SMALLINT"},
    {"mem_type_cssj", "SMALLINT"},
    {"mem_type_fjbs", "float"},
    {"mem_type_fZheKou", "float default 0"},
    {"mem_type_uHoliday", "SMALLINT default 1"},
};

// The uniqueness of co_strSN is not declared here. Callers append it as a table constraint, which
// SQLite accepts only after the last column definition.
const Column kCoupon13[] = {
    {"co_uId", "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"},
    {"co_strSN", "VARCHAR(50) NOT NULL"},
    {"co_strChk", "VARCHAR(20)"},
    {"co_uType", "INTEGER NOT NULL DEFAULT 0"},
    {"co_uValue", "INTEGER NOT NULL"},
    {"co_strValDate", "VARCHAR(50) NOT NULL"},
    {"co_uPubUsrId", "INTEGER NOT NULL"},
    {"co_strPubUsrName", "VARCHAR(50)"},
    {"co_strPubDate", "VARCHAR(20)"},
    {"co_uCostMemId", "INTEGER DEFAULT 0"},
    {"co_strCostMemName", "VARCHAR(50)"},
    {"co_strCostDate", "VARCHAR(20)"},
    {"co_strRemark", "VARCHAR(200) DEFAULT 0"},
};

// book_tm to book_readage2 of the built-in book table.
const Column kBookBody[] = {
    {"book_tm", "VARCHAR(50) UNIQUE"},
    {"book_mc", "VARCHAR(150)"},
    {"book_pym", "VARCHAR(50)"},
    {"book_fl", "VARCHAR(150)"},
    {"book_gclxid", "SMALLINT DEFAULT 0"},
    {"book_zz", "VARCHAR(50)"},
    {"book_dj", "SMALLINT"},
    {"book_cbs", "SMALLINT DEFAULT 0"},
    {"book_dcbrq", "TIMESTAMP"},
    {"book_ztc", "VARCHAR(150)"},
    {"book_isbn", "VARCHAR(30)"},
    {"book_cbm", "VARCHAR(50)"},
    {"book_cbbc", "SMALLINT DEFAULT -1"},
    {"book_gjissn", "VARCHAR(30)"},
    {"book_gncn", "VARCHAR(30)"},
    {"book_cbzq", "SMALLINT DEFAULT -1"},
    {"book_zbdw", "VARCHAR(50)"},
    {"book_skyyID", "SMAILLINT DEFAULT 0"},
    {"book_ztxtID", "SMAILLINT DEFAULT -1"},
    {"book_skfj", "SMAILLINT DEFAULT -1"},
    {"book_ddjrq", "TIMESTAMP NOT NULL DEFAULT (datetime('now','localtime'))"},
    {"book_izcs", "SMAILLINT DEFAULT 1"},
    {"book_ijcs", "SMAILLINT DEFAULT 0"},
    {"book_iscs", "SMAILLINT DEFAULT 0"},
    {"book_szss", "VARCHAR(50) DEFAULT -1"},
    {"book_szsj", "VARCHAR(50) DEFAULT -1"},
    {"book_ijccs", "SMAILLINT DEFAULT 0"},
    {"book_mnrjj", "VARCHAR(250)"},
    {"book_mbz", "VARCHAR(150)"},
    {"book_lrczyid", "SMALLINT"},
    {"book_readage1", "SMALLINT DEFAULT 1"},
    {"book_readage2", "SMALLINT DEFAULT 1"},
};

// Collects the names in array order. N is deduced from the array, and count can shorten the result
// but not run past the end: for kCoupon13 a count of 3 gives co_uId, co_strSN and co_strChk, while
// 20 gives all 13.
template <size_t N>
std::vector<std::string> Names(const Column (&cols)[N], size_t count = N)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < count && i < N; ++i)
        out.emplace_back(cols[i].name);
    return out;
}

// Puts the prefix before each name and commas between them: bs_id and bk_id with prefix "o."
// become "o.bs_id,o.bk_id". An empty list gives an empty string.
std::string Join(const std::vector<std::string>& names, const char* prefix)
{
    std::string out;
    for (const std::string& n : names) {
        // The text built so far doubles as the first-item test, so a leading empty name with an
        // empty prefix would lose its comma.
        if (!out.empty())
            out += ',';
        out += prefix + n;
    }
    return out;
}

// Produces the inside of a CREATE TABLE, such as "mem_id INTEGER PRIMARY KEY AUTOINCREMENT NOT
// NULL, mem_cId varchar(30), ...". There is no trailing comma, so callers that append columns or
// constraints start their text with one.
template <size_t N>
std::string Declarations(const Column (&cols)[N])
{
    std::string out;
    for (const Column& c : cols) {
        if (!out.empty())
            out += ", ";
        out += std::string(c.name) + ' ' + c.decl;
    }
    return out;
}

std::string CreateTable(const std::string& name, const std::string& body)
{
    // The name becomes a double-quoted identifier through %w, whereas the body goes in verbatim
    // through %s. There is no IF NOT EXISTS, so the statement fails if the table is already there,
    // for example a leftover upg_ table from an interrupted upgrade.
    return SqlText("CREATE TABLE \"%w\" (%s);", name.c_str(), body.c_str());
}

// A rebuild whose copy takes the same columns by name from the old table.
TableRebuild SameColumns(const std::string& table, const std::string& body, const std::vector<std::string>& columns)
{
    // The temporary name is set first because both SQL texts below are built from it: shuJia is
    // rebuilt as upg_shuJia.
    TableRebuild r{table, {}, {}, "upg_" + table};
    r.createSql = CreateTable(r.tempName, body);
    // The same list is used on both sides, so values cannot shift between columns even when the
    // new table orders them differently. New columns left out of the list, such as uAsync, take
    // their DEFAULT. Table names are unquoted here and must be plain identifiers.
    r.copySql = "INSERT INTO " + r.tempName + "(" + Join(columns, "") + ") SELECT " + Join(columns, "") + " FROM " + table +
                ";";
    return r;
}

// A rebuild whose source columns are renamed or joined in from other tables. SQLite pairs the into
// list with the select results by position, so both must have the same length and order. The
// select comes without a semicolon, which is added here.
TableRebuild Mapped(const std::string& table, const std::string& body, const std::string& into,
                    const std::string& select)
{
    TableRebuild r{table, {}, {}, "upg_" + table};
    r.createSql = CreateTable(r.tempName, body);
    r.copySql = "INSERT INTO " + r.tempName + "(" + into + ") " + select + ";";
    return r;
}

// Lists the rebuilds with bookInfo and member ahead of the tables whose copies join to them. Those
// joins use ids and columns that are carried over unchanged, so they find the same rows before and
// after bookInfo and member are rebuilt.
std::vector<TableRebuild> BuildV10Rebuilds()
{
    std::vector<TableRebuild> list;
    list.push_back(SameColumns("shuJia",
                               "shuJia_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, shuJia_name varchar(30), "
                               "shuJia_p_id INTEGER, shuJia_desc varchar(100), uAsync tinyint DEFAULT 1",
                               {"shuJia_id", "shuJia_name", "shuJia_p_id", "shuJia_desc"}));
    list.push_back(SameColumns("publisher",
                               "publish_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, publish_mc VARCHAR(100), "
                               "publish_pym VARCHAR(20), publish_isbn VARCHAR(10), publish_city VARCHAR(20), "
                               "uAsync tinyint DEFAULT 1",
                               {"publish_id", "publish_mc", "publish_pym", "publish_isbn", "publish_city"}));
    list.push_back(SameColumns("bookCls",
                               "bookCls_id VARCHAR(20), bookCls_mc VARCHAR(150), bookCls_fl VARCHAR(20), "
                               "bookCls_sfbz SMALLINT, bookCls_cqsfbz SMALLINT, uAsync tinyint DEFAULT 1",
                               {"bookCls_id", "bookCls_mc", "bookCls_fl", "bookCls_sfbz", "bookCls_cqsfbz"}));
    list.push_back(SameColumns("variants",
                               "var_id INTEGER, var_mc varchar(30), var_cls_id INTEGER, uAsync tinyint DEFAULT 1",
                               {"var_id", "var_mc", "var_cls_id"}));

    // book_id is copied explicitly so that loans and sales keep pointing at the right book.
    // book_uPubId, uAsync and book_uStatu are absent from the list and start at 0, 1 and 0.
    std::vector<std::string> bookColumns{"book_id"};
    for (const std::string& n : Names(kBookBody))
        bookColumns.push_back(n);
    list.push_back(SameColumns("bookInfo",
                               "book_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, book_uPubId integer DEFAULT 0, "
                               "uAsync tinyint DEFAULT 1, " +
                                   Declarations(kBookBody) + ", book_uStatu smallint DEFAULT 0",
                               bookColumns));

    list.push_back(SameColumns("membertype", Declarations(kCardType17) + ", uAsync tinyint DEFAULT 1",
                               Names(kCardType17)));

    // The copy also reads mem_operDate, so the source must be the member layout with the sync
    // columns; the plain 22-column table would make the SELECT fail. mem_asy is not carried over,
    // and uAsync starts at 1 for each row.
    std::vector<std::string> memberColumns = Names(kMember22);
    memberColumns.emplace_back("mem_operDate");
    list.push_back(SameColumns("member",
                               Declarations(kMember22) + ", mem_operDate VARCHAR(20), uAsync INTEGER DEFAULT 1",
                               memberColumns));

    // Columns present in both the old and the new loan table. The list is used twice below, bare
    // for the INSERT and with "o." for the SELECT, which keeps the two sides aligned.
    const std::vector<std::string> loanColumns{
        "bookbor_lsh",   "bookbor_dzid",  "bookbor_tsid",  "bookbor_djcrq", "bookbor_dyhrq",
        "bookbor_dhsrq", "bookbor_ixjcs", "bookbor_sfgh",  "bookbor_jcczy", "bookbor_xjczy",
        "bookbor_ghczy", "bookbor_bookstau", "bookbor_mbz",
    };
    // Stores the reader's card number and name and the book's barcode and title in the loan row
    // itself. The LEFT JOINs keep loans whose member or book row is gone, with those fields NULL;
    // an inner join would drop such loans. bookbor_pubid falls back to its default of 0.
    list.push_back(Mapped(
        "bookBrow",
        "bookbor_lsh INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, bookbor_dzid INTEGER, bookbor_dzCid varchar(30), "
        "bookbor_dzName varchar(50), bookbor_tsid INTEGER, bookbor_pubid INTEGER default 0, "
        "bookbor_tsTiaoMa varchar(30), bookbor_isbn varchar(20), bookbor_tsName varchar(100), "
        "bookbor_djcrq TIMESTAMP DEFAULT (datetime('now','localtime')), bookbor_dyhrq TIMESTAMP, "
        "bookbor_dhsrq TIMESTAMP, bookbor_ixjcs SMALLINT DEFAULT 0, bookbor_sfgh SMALLINT DEFAULT 0, "
        "bookbor_jcczy INTEGER DEFAULT 0, bookbor_xjczy VARCHAR(100), bookbor_ghczy INTEGER DEFAULT 0, "
        "bookbor_bookstau SMALLINT DEFAULT 2, bookbor_mbz VARCHAR(100), uAsync tinyint DEFAULT 1",
        Join(loanColumns, "") + ",bookbor_dzCid,bookbor_dzName,bookbor_tsTiaoMa,bookbor_tsName",
        "SELECT " + Join(loanColumns, "o.") +
            ",m.mem_cId,m.mem_xm,b.book_tm,b.book_mc FROM bookBrow o"
            " LEFT JOIN member m ON m.mem_id=o.bookbor_dzid LEFT JOIN bookInfo b ON b.book_id=o.bookbor_tsid"));

    const std::vector<std::string> saleColumns{"bs_id",    "bk_id",     "mem_id",   "bs_sprice",
                                               "bs_zht",   "bs_sdate",  "bs_soper", "bs_tprice",
                                               "bs_tdate", "bs_toper",  "bs_memo"};
    // The "o." prefix is required here: mem_id exists in both BookSale and member, and an
    // unqualified name would be ambiguous. The six joined values follow the sale columns in the
    // same order as the six names added to the INSERT list.
    list.push_back(Mapped(
        "BookSale",
        "bs_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, bk_id INTEGER, bs_pubid INTEGER default 0, "
        "bs_tsTiaoMa varchar(30), bs_tsIsbn varchar(20), bs_tsName varchar(100), bs_tsJianPin varchar(50), "
        "mem_id INTEGER, bs_dzCid varchar(30), bs_dzName varchar(50), bs_sprice float DEFAULT 0, "
        "bs_zht INTEGER DEFAULT 0, bs_sdate datetime DEFAULT (datetime('now','localtime')), bs_soper INTEGER, "
        "bs_tprice float DEFAULT 0, bs_tdate datetime, bs_toper integer DEFAULT 0, bs_memo varchar(100), "
        "uAsync tinyint DEFAULT 1",
        Join(saleColumns, "") + ",bs_dzCid,bs_dzName,bs_tsTiaoMa,bs_tsIsbn,bs_tsName,bs_tsJianPin",
        "SELECT " + Join(saleColumns, "o.") +
            ",m.mem_cId,m.mem_xm,b.book_tm,b.book_isbn,b.book_mc,b.book_pym FROM BookSale o"
            " LEFT JOIN member m ON m.mem_id=o.mem_id LEFT JOIN bookInfo b ON b.book_id=o.bk_id"));

    const std::vector<std::string> depositColumns{"yj_id",    "mem_id",   "yj_je",    "yj_jet",  "yj_zht",
                                                  "yj_sdate", "yj_tdate", "yj_sOper", "yj_tOper", "yj_memo"};
    // Works like the sale copy but joins member alone. A deposit without a matching member is kept
    // with NULL in mem_cid and mem_name.
    list.push_back(Mapped("YaJin",
                          "yj_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mem_id INTEGER, mem_cid varchar(30), "
                          "mem_name varchar(50), yj_je INTEGER, yj_jet INTEGER DEFAULT 0, yj_zht INTEGER DEFAULT 0, "
                          "yj_sdate datetime DEFAULT (datetime('now','localtime')), yj_tdate datetime, "
                          "yj_sOper INTEGER, yj_tOper INTEGER DEFAULT 0, yj_memo varchar(100), "
                          "uAsync tinyint DEFAULT 1",
                          Join(depositColumns, "") + ",mem_cid,mem_name",
                          "SELECT " + Join(depositColumns, "o.") +
                              ",m.mem_cId,m.mem_xm FROM YaJin o LEFT JOIN member m ON m.mem_id=o.mem_id"));

    // Renames columns by position: USR_ID to uId, NAME to strName, PWD to strPwd, role_id to
    // uRoleId and locked to uStatu. strPwd is NOT NULL, so a single old row with a NULL PWD makes
    // the whole copy fail. The remaining columns are NULL, apart from uAsync, which becomes 1.
    list.push_back(Mapped("USERS",
                          "uId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, uLib integer, strName VARCHAR(30), "
                          "strPwd varchar(50) NOT NULL, strNickName varchar(30), strPhone varchar(20), "
                          "uRoleId INTEGER, strRoleName varchar(30), strRoleValue varchar(200), uStatu char, "
                          "uAsync tinyint DEFAULT 1",
                          "uId,strName,strPwd,uRoleId,uStatu", "SELECT USR_ID,NAME,PWD,role_id,locked FROM USERS"));
    // Role ids are kept, so the uRoleId values copied into USERS still match. strValue and the
    // audit columns start as NULL.
    list.push_back(Mapped("ROLES",
                          "uId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, strName varchar(100), "
                          "strValue varchar(200), strAddDate varchar(20), strAddOper varchar(30), "
                          "strEditOper varchar(30), strEditDate varchar(20), uStatu integer, "
                          "strRemark varchar(200), uAsync tinyint DEFAULT 1",
                          "uId,strName", "SELECT ROLE_ID,UROLE FROM ROLES"));

    const std::vector<std::string> flowColumns{"ls_ID",      "mem_id",   "action",       "xianjin",
                                               "zhanghu",    "daijinquan", "daiJinId",   "fQianKuan",
                                               "strQKYuanYin", "shijian", "Oper_id",     "memo"};
    // shijian is copied explicitly, so its default does not stand in for a NULL in the old row;
    // the NOT NULL constraint would reject that row and abort the copy.
    list.push_back(Mapped("liushui",
                          "ls_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mem_id INTEGER, mem_cid varchar(30), "
                          "mem_name varchar(50), action INTEGER, xianjin float DEFAULT 0, zhanghu float DEFAULT 0, "
                          "daijinquan INTEGER, daiJinId varchar(20), fQianKuan float DEFAULT 0, "
                          "strQKYuanYin varchar(100), "
                          "shijian TIMESTAMP NOT NULL DEFAULT (datetime('now','localtime')), Oper_id INTEGER, "
                          "memo varchar(100), uAsync tinyint DEFAULT 1",
                          Join(flowColumns, "") + ",mem_cid,mem_name",
                          "SELECT " + Join(flowColumns, "o.") +
                              ",m.mem_cId,m.mem_xm FROM liushui o LEFT JOIN member m ON m.mem_id=o.mem_id"));

    // The constraint also applies during the copy, so two old coupons with the same co_strSN make
    // the INSERT fail.
    list.push_back(SameColumns("coupons", Declarations(kCoupon13) + ", uAsync tinyint DEFAULT 1, UNIQUE(co_strSN)",
                               Names(kCoupon13)));
    list.push_back(SameColumns("sysParm",
                               "sysParmId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, sysParmValue VARCHAR(50), "
                               "uAsync tinyint DEFAULT 1",
                               {"sysParmId", "sysParmValue"}));

    // No copy statement is set, which RebuildStatements takes to mean that rows are not
    // transferred: the old USRLOG contents are discarded and the table starts empty.
    TableRebuild log{"USRLOG", {}, {}, "upg_USRLOG"};
    log.createSql = CreateTable(log.tempName, "UID INTEGER PRIMARY KEY UNIQUE, strName varchar(50), "
                                              "strPwd varchar(30), REMBER tinyint DEFAULT 0, LOGINTIME datetime");
    list.push_back(log);

    // uGroup has no source column and no default, so it is NULL after the copy.
    list.push_back(Mapped("POW", "uPowId INTEGER PRIMARY KEY UNIQUE, strDesc varchar(100), uGroup INTEGER",
                          "uPowId,strDesc", "SELECT POW_ID,DESCRIB FROM POW"));
    return list;
}

// Two statements in one string, so it has to be run by something that executes more than the
// first. variants holds several lookup lists told apart by var_cls_id, hence six aliases; without
// the class test one var_id could match several lists and duplicate books. The LEFT JOINs keep
// books whose codes match nothing. users is the rebuilt USERS table, since SQLite ignores case in
// table names, and uId and strName exist there only after its rebuild.
const char* const kBookViewV10 =
    "Drop View If Exists bookView; "
    "Create  View bookView AS SELECT bookInfo.book_id AS id, bookInfo.book_uPubId AS pubId, "
    "bookInfo.uAsync AS async, bookInfo.book_tm AS tiaoma, bookInfo.book_mc AS name, bookInfo.book_pym AS pym, "
    "bookInfo.book_fl AS flid, bookCls.bookCls_mc AS fenlei, bookInfo.book_gclxid AS gclxId, "
    "v0.var_mc AS guancang, bookInfo.book_zz AS zuozhe, bookInfo.book_dj AS dingjia, "
    "bookInfo.book_cbs AS pressid, publisher.publish_mc AS pressname, bookInfo.book_dcbrq AS chbanriqi, "
    "bookInfo.book_ztc AS guanJianCi, bookInfo.book_isbn AS isbn, bookInfo.book_cbm AS cbm, "
    "bookInfo.book_cbbc AS banCiId, v5.var_mc AS BanCi, bookInfo.book_gjissn AS issn, bookInfo.book_gncn AS gncn, "
    "bookInfo.book_cbzq AS cbzqId, v1.var_mc AS zhouqiName, bookInfo.book_zbdw AS zbdw, "
    "bookInfo.book_skyyID AS yyId, v2.var_mc AS yuyan, bookInfo.book_ztxtID AS ztxtId, v4.var_mc AS ZaiTi, "
    "bookInfo.book_skfj AS fujianid, v3.var_mc AS fujian, bookInfo.book_ddjrq AS dengji, bookInfo.book_izcs AS num, "
    "bookInfo.book_ijcs AS borwnum, bookInfo.book_iscs AS selnum, bookInfo.book_szsj AS shujiaid, "
    "shuJia.shuJia_name AS shuja, bookInfo.book_ijccs AS browTimes, bookInfo.book_mnrjj AS jianjie, "
    "bookInfo.book_mbz AS remark, bookInfo.book_lrczyid AS operid, users.strName AS opername, "
    "bookInfo.book_readage1 AS book_readage1, bookInfo.book_readage2 AS book_readage2, "
    "bookInfo.book_uStatu AS book_uStatu FROM bookInfo "
    "LEFT JOIN variants v0 ON v0.var_cls_id = 0 AND v0.var_id = bookInfo.book_gclxid "
    "LEFT JOIN variants v1 ON v1.var_cls_id = 1 AND v1.var_id = bookInfo.book_cbzq "
    "LEFT JOIN variants v2 ON v2.var_cls_id = 2 AND v2.var_id = bookInfo.book_skyyID "
    "LEFT JOIN variants v3 ON v3.var_cls_id = 3 AND v3.var_id = bookInfo.book_skfj "
    "LEFT JOIN variants v4 ON v4.var_cls_id = 4 AND v4.var_id = bookInfo.book_ztxtID "
    "LEFT JOIN variants v5 ON v5.var_cls_id = 5 AND v5.var_id = bookInfo.book_cbbc "
    "LEFT JOIN publisher ON bookInfo.book_cbs = publisher.publish_id "
    "LEFT JOIN shuJia ON bookInfo.book_szsj = shuJia.shuJia_id "
    "LEFT JOIN bookCls ON bookInfo.book_fl = bookCls.bookCls_id "
    "LEFT JOIN users ON users.uId = bookInfo.book_lrczyid;";

// Counterpart of OldLiushuiViewSql for the rebuilt USERS table: the operator is matched on uId and
// read from strName instead of USR_ID and name. Entries with no matching member or operator
// remain, with NULLs.
const char* const kLiushuiViewV10 =
    "Drop View If Exists liushuiview; "
    "Create  View liushuiview AS SELECT member.mem_cId, member.mem_xm, member.mem_srm, liushui.*, "
    "users.strName AS oper FROM liushui LEFT JOIN member ON liushui.mem_id = member.mem_id "
    "LEFT JOIN users ON liushui.Oper_id = users.uId;";

} // namespace

std::string JoinColumns(const std::vector<std::string>& names)
{
    return Join(names, "");
}

// Names in the same order as the columns created by OldMemberTableSql with the same flag, so the
// two need to change together. Both lists are built on the first call whatever the flag, and the
// returned reference stays valid until static destruction at program exit.
const std::vector<std::string>& OldMemberColumns(bool withSyncColumns)
{
    static const std::vector<std::string> plain = Names(kMember22);
    static const std::vector<std::string> sync = [] {
        std::vector<std::string> v = Names(kMember22);
        v.emplace_back("mem_asy");
        v.emplace_back("mem_operDate");
        return v;
    }();
    return withSyncColumns ? sync : plain;
}

// The name is a parameter so that the same layout can be created under a temporary name as well.
// It must not be null, because it is converted to std::string.
std::string OldMemberTableSql(const char* name, bool withSyncColumns)
{
    std::string body = Declarations(kMember22);
    if (withSyncColumns)
        body += ", mem_asy INTEGER DEFAULT 0, mem_operDate VARCHAR(20)";
    return CreateTable(name, body);
}

// Matches the columns of OldCardTypeTableSql, since both read kCardType17.
const std::vector<std::string>& OldCardTypeColumns()
{
    static const std::vector<std::string> names = Names(kCardType17);
    return names;
}

std::string OldCardTypeTableSql(const char* name)
{
    return CreateTable(name, Declarations(kCardType17));
}

// Leaves out uAsync, so a copy into a table made with withAsync set lets that column default to 1.
const std::vector<std::string>& CouponColumns()
{
    static const std::vector<std::string> names = Names(kCoupon13);
    return names;
}

// The optional column has to come before the UNIQUE clause, because a column definition may not
// follow a table constraint.
std::string CouponTableSql(const char* name, bool withAsync)
{
    return CreateTable(name, Declarations(kCoupon13) + (withAsync ? ", uAsync tinyint DEFAULT 1" : "") +
                                 ", UNIQUE (co_strSN)");
}

// Adds view columns as the schema version rises: mem_cId from 5, book_dj from 7 and book_isbn from
// 9. Version 8 therefore has mem_cId and book_dj but no book_isbn. Additions go in the middle of
// the list, so positions of later columns shift between versions and readers are better off using
// names. The text does not drop an existing view.
std::string BookBrowViewSql(int version)
{
    std::string member = version >= 5 ? "member.mem_cId, " : "";
    member += "member.mem_xm, member.mem_srm, member.mem_lxdh";
    std::string book = "b.book_tm, ";
    if (version >= 9)
        book += "b.book_isbn, ";
    book += "b.book_mc, ";
    if (version >= 7)
        book += "b.book_dj, ";
    book += "b.book_pym, b.book_zz, b.publish_mc, b.shuJia_name";
    // Publisher and shelf names are joined to books in a subquery first, and the result is joined
    // to loans as b. Every join is a LEFT JOIN, so a loan still appears when its member, book,
    // publisher or shelf is missing.
    return "CREATE VIEW BookBrowView AS SELECT bookbrow.*, " + member + ", " + book +
           " FROM bookbrow LEFT JOIN member ON bookbrow.bookbor_dzid = member.mem_id"
           " LEFT JOIN (SELECT bookInfo.*, publisher.publish_mc, shuJia.shuJia_name FROM bookInfo"
           " LEFT JOIN publisher ON publisher.publish_id = bookInfo.book_cbs"
           " LEFT JOIN shuJia ON shuJia.shuJia_id = bookInfo.book_szsj) b ON bookbrow.bookbor_tsid = b.book_id;";
}

// Relies on the USERS columns USR_ID and name, which the version 10 rebuild replaces, so this text
// fits databases from before that rebuild.
std::string OldLiushuiViewSql()
{
    return "CREATE VIEW liushuiview AS SELECT member.mem_cId, member.mem_xm, member.mem_srm, liushui.*,"
           " users.name AS oper FROM liushui LEFT JOIN member ON liushui.mem_id = member.mem_id"
           " LEFT JOIN users ON liushui.Oper_id = users.USR_ID;";
}

// Built on the first call and shared afterwards. Callers should keep the list order when applying
// it.
const std::vector<TableRebuild>& StandAloneV10Rebuilds()
{
    static const std::vector<TableRebuild> list = BuildV10Rebuilds();
    return list;
}

// Creates a table that has no predecessor to copy from. Unlike in the rebuilt tables, uAsync has
// no default, so an INSERT that omits it stores NULL.
std::string BookHopeTableSql()
{
    return "CREATE TABLE bkHope (uId integer PRIMARY KEY AUTOINCREMENT NOT NULL, uAsync tinyint, "
           "uLib int(11) NOT NULL, uMemId int(11) NOT NULL, strMemCId varchar(30) NOT NULL, "
           "strMemName varchar(30) DEFAULT NULL, strBkName varchar(100) NOT NULL, strBkIsbn varchar(20) DEFAULT NULL, "
           "strBkPress varchar(50) DEFAULT NULL, strBkAuthor varchar(50) DEFAULT NULL, addDate datetime DEFAULT NULL, "
           "strRemark varchar(300) DEFAULT NULL, uStatu int(11) DEFAULT NULL, editDate datetime DEFAULT NULL, "
           "strEditOper varchar(50) DEFAULT NULL);";
}

// Each entry drops its view before creating it, so the list can be applied whether or not older
// views exist. BookBrowViewSql returns a bare CREATE, which is why the drop is added in front of
// it here.
const std::vector<std::string>& StandAloneV10Views()
{
    static const std::vector<std::string> list = {
        "Drop View If Exists BookBrowView; " + BookBrowViewSql(10),
        kBookViewV10,
        kLiushuiViewV10,
    };
    return list;
}

// Returns statements that must run in this order and stop at the first failure. If the copy failed
// and the drop still ran, the old rows would be lost. The result has four entries, or three when
// there is no copy, as for USRLOG.
std::vector<std::string> RebuildStatements(const TableRebuild& r)
{
    std::vector<std::string> out{r.createSql};
    if (!r.copySql.empty())
        out.push_back(r.copySql);
    out.push_back(SqlText("DROP TABLE \"%w\";", r.table.c_str()));
    // The name is free only once the old table has been dropped, so the rename comes last.
    out.push_back(SqlText("ALTER TABLE \"%w\" RENAME TO \"%w\";", r.tempName.c_str(), r.table.c_str()));
    return out;
}

// Returns a format string, not finished SQL: the caller supplies the new barcode for %q and then
// the source book_id for %d. The %q form doubles single quotes inside the barcode. Since book_tm
// is UNIQUE, the barcode must differ from those already stored, including the source's.
std::string StandAloneBookCopySql()
{
    // Both lists grow in step so that each value lands in its column. book_id is left out, so
    // SQLite assigns a new one, and uAsync is set to 1 rather than copied.
    std::string into = "book_uPubId,uAsync";
    std::string select = "book_uPubId,1";
    // Walks the same array that defines bookInfo, so a column added there is copied automatically.
    // The exceptions are the barcode placeholder, book_izcs set to 1, and book_ijcs and book_iscs
    // set to 0. Everything else keeps the source value, including book_ddjrq and book_ijccs.
    for (const Column& c : kBookBody) {
        const std::string name = c.name;
        into += ',' + name;
        if (name == "book_tm")
            select += ",'%q'";
        else if (name == "book_izcs")
            select += ",1";
        else if (name == "book_ijcs" || name == "book_iscs")
            select += ",0";
        else
            select += ',' + name;
    }
    // book_uStatu is declared outside kBookBody, so the loop does not reach it; the new row gets 0
    // whatever the source holds.
    into += ",book_uStatu";
    select += ",0";
    return "INSERT INTO bookInfo(" + into + ") SELECT " + select + " FROM bookInfo WHERE book_id=%d;";
}
