/*
 * Supplies the SQL text that builds and fills a stand-alone SQLite file, and the layout of a
 * member cache table, without opening a database itself. Static arrays of CREATE statements are
 * handed out as shared lists, while the seed rows are put together on request from constant tables
 * plus the caller's password hash. Tables have to exist before the seed statements run, and the
 * seeds have to run in the order returned, because later rows refer to ids that earlier rows
 * receive. The views turn the numeric codes kept in book rows into names by joining to those
 * seeded rows.
 */
#include "local/localschema.h"

#include "local/sqltext.h"

namespace {

// ---- tables of the stand-alone layout ----

const char* const kTables[] = {
    R"(CREATE TABLE [membertype] ([mt_uCompId] INTEGER, [mt_uLibId] INTEGER, [mt_uId] INTEGER,
 [mt_strName] VARCHAR, [mt_uYouXiaoQi] INTEGER, [mt_uYajin] INTEGER, [mt_uHuifei] INTEGER,
 [mt_uPower] INTEGER, [mt_uChiShuXz] INTEGER, [mt_dFeiYong] float, [mt_uTimes] INTEGER,
 [mt_dChaoQiJs] float, [mt_uChiShuCount] INTEGER, [mt_uRenewTimes] INTEGER, [mt_uChiShuDay] INTEGER,
 [mt_dLostBei] float, [mt_fZheKou] float, [mt_uHoliday] INTEGER, [mt_uOperId] INTEGER,
 [mt_strOperDate] varchar, [uAsync] INTEGER, primary key (mt_uLibId, mt_uId));)",

    R"(CREATE TABLE [bookInfo] ([book_id] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
 [book_pubid] INTEGER DEFAULT 0, [book_ubkRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0,
 [book_tm] VARCHAR(50) UNIQUE, [book_mc] VARCHAR(150), [book_pym] VARCHAR(50), [book_fl] VARCHAR(150),
 [book_gclxid] SMALLINT DEFAULT 0, [book_zz] VARCHAR(50), [book_dj] SMALLINT, [book_cbs] SMALLINT DEFAULT 0,
 [book_dcbrq] TIMESTAMP, [book_ztc] VARCHAR(150), [book_isbn] VARCHAR(30), [book_cbm] VARCHAR(50),
 [book_cbbc] SMALLINT DEFAULT -1, [book_gjissn] VARCHAR(30), [book_gncn] VARCHAR(30),
 [book_cbzq] SMALLINT DEFAULT -1, [book_zbdw] VARCHAR(50), [book_skyyID] SMAILLINT DEFAULT 0,
 [book_ztxtID] SMAILLINT DEFAULT -1, [book_skfj] SMAILLINT DEFAULT -1,
 [book_ddjrq] TIMESTAMP NOT NULL DEFAULT (datetime('now','localtime')), [book_izcs] SMAILLINT DEFAULT 1,
 [book_ijcs] SMAILLINT DEFAULT 0, [book_iscs] SMAILLINT DEFAULT 0, [book_szss] VARCHAR(50) DEFAULT -1,
 [book_szsj] VARCHAR(50) DEFAULT -1, [book_ijccs] SMAILLINT DEFAULT 0, [book_mnrjj] VARCHAR(250),
 [book_mbz] VARCHAR(150), [book_lrczyid] SMALLINT, [book_readage1] SMALLINT DEFAULT 1,
 [book_readage2] SMALLINT DEFAULT 1);)",

    R"(CREATE TABLE [bookCls] ([bookCls_id] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
 [bookCls_mc] VARCHAR(150), [bookCls_fl] INTEGER, [bookCls_sfbz] SMALLINT, [bookCls_cqsfbz] SMALLINT,
 [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [bookImage] ([img_id] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [book_id] INTEGER,
 [book_image] VARCHAR(20));)",

    R"(CREATE TABLE [publisher] ([publish_id] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
 [uRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0, [publish_mc] VARCHAR(100), [publish_pym] VARCHAR(20),
 [publish_isbn] VARCHAR(10), [publish_city] VARCHAR(20));)",

    R"(CREATE TABLE [bookBrow] ([bookbor_lsh] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
 [bookbor_dzid] INTEGER, [bookbor_dzCid] varchar(30), [bookbor_dzName] varchar(50), [bookbor_tsid] INTEGER,
 [bookbor_tsTiaoMa] varchar(30), [bookbor_tsName] varchar(100),
 [bookbor_djcrq] TIMESTAMP DEFAULT (datetime('now','localtime')), [bookbor_dyhrq] TIMESTAMP,
 [bookbor_dhsrq] TIMESTAMP, [bookbor_ixjcs] SMALLINT DEFAULT 0, [bookbor_sfgh] SMALLINT DEFAULT 0,
 [bookbor_jcczy] INTEGER DEFAULT 0, [bookbor_xjczy] VARCHAR(100), [bookbor_ghczy] INTEGER DEFAULT 0,
 [bookbor_bookstau] SMALLINT DEFAULT 2, [bookbor_mbz] VARCHAR(100), [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [book_lost] ([dsb_lsh] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [dsb_tsid] INTEGER,
 [dsb_tstm] INTEGER, [dsb_tsmc] VARCHAR(100), [dsb_tssrm] VARCHAR(30), [dsb_cbs] INTEGER, [dsb_fdj] SMALLINT,
 [dsb_dzid] INTEGER, [dsb_dzxm] VARCHAR(30), [dsb_dzsrm] VARCHAR(30), [dsb_dbssj] TIMESTAMP,
 [dsb_czy] INTEGER);)",

    R"(CREATE TABLE [book_demage] ([psb_lsh] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [psb_tsid] INTEGER,
 [psb_tstm] VARCHAR(50), [psb_tsmc] VARCHAR(60), [psb_tssrm] VARCHAR(30), [psb_dzid] INTEGER,
 [psb_dzxm] VARCHAR(30), [psb_dzsrm] VARCHAR(10), [psb_ddjsj] TIMESTAMP, [psb_czy] INTEGER,
 [psb_pscd] INTEGER);)",

    R"(CREATE TABLE [member] ([mem_id] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [mem_cId] VARCHAR(30),
 [mem_xm] VARCHAR(30), [mem_srm] VARCHAR(10), [mem_birth] VARCHAR(30), [mem_xb] VARCHAR(4),
 [mem_sfzh] VARCHAR(30), [mem_lxdh] VARCHAR(20), [mem_dzyj] VARCHAR(30), [mem_type_id] INTEGER,
 [mem_zcrq] TIMESTAMP, [mem_dgqsj] TIMESTAMP, [mem_jycs] INTEGER DEFAULT 0,
 [mem_zhuangtai] SMALLINT DEFAULT 0, [mem_zhye] float DEFAULT 0, [mem_zsye] float DEFAULT 0,
 [mem_yaJin] INTEGER DEFAULT 0, [mem_huifei] INTEGER DEFAULT 0, [mem_leftTimes] INTEGER DEFAULT 0,
 [mem_czy] INTEGER, [mem_mbz] VARCHAR(200), [mem_mm] VARCHAR(20), [mem_asy] INTEGER DEFAULT 0,
 [mem_operDate] VARCHAR(20), [uRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [USERS] ([USR_ID] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [NAME] VARCHAR(50),
 [PWD] varchar(20) NOT NULL, [role_id] INTEGER, [locked] char, [uRId] INTEGER DEFAULT 0,
 [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [POW] ([POW_ID] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [DESCRIB] varchar(100),
 [POW_VALUE] INTEGER);)",

    R"(CREATE TABLE [ROLES] ([ROLE_ID] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [UROLE] varchar(100),
 [P_VALUE] bigint, [uRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [liushui] ([ls_ID] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [mem_id] INTEGER,
 [action] INTEGER, [xianjin] float default 0, [zhanghu] float default 0, [daijinquan] INTEGER,
 [daiJinId] varchar(20), [fQianKuan] float default 0, [strQKYuanYin] varchar(100),
 [shijian] TIMESTAMP NOT NULL DEFAULT (datetime('now','localtime')), [Oper_id] INTEGER, [memo] varchar(100),
 [uRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [DBINFO] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [VER] real);)",

    R"(CREATE TABLE [USRLOG] ([LOGIN_ID] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [UID] INTEGER,
 [REMBER] tinyint DEFAULT 0, [LOGINTIME] datetime, [uRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [shuJia] ([shuJia_id] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [shuJia_name] varchar(30),
 [shuJia_p_id] INTEGER, [shuJia_desc] varchar(100), [uRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [variants] ([var_id] INTEGER, [var_mc] varchar(30), [var_cls_id] INTEGER,
 [uRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [YaJin] ([yj_id] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [mem_id] INTEGER,
 [yj_je] INTEGER, [yj_jet] INTEGER default 0, [yj_zht] INTEGER default 0,
 [yj_sdate] datetime default (datetime('now','localtime')), [yj_tdate] datetime, [yj_sOper] INTEGER,
 [yj_tOper] INTEGER default 0, [yj_memo] varchar(100), [uRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [BookSale] ([bs_id] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [bk_id] INTEGER,
 [mem_id] INTEGER, [bs_sprice] float DEFAULT 0, [bs_zht] INTEGER DEFAULT 0,
 [bs_sdate] datetime DEFAULT (datetime('now','localtime')), [bs_soper] INTEGER, [bs_tprice] float DEFAULT 0,
 [bs_tdate] datetime, [bs_toper] integer DEFAULT 0, [bs_memo] varchar(100), [uMemRId] INTEGER DEFAULT 0,
 [uRId] INTEGER DEFAULT 0, [uBkRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0);)",

    R"(CREATE TABLE [coupons] ([co_uId] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, [co_strSN] VARCHAR(50) NOT NULL,
 [co_strChk] VARCHAR(20), [co_uType] INTEGER NOT NULL DEFAULT 0, [co_uValue] INTEGER NOT NULL,
 [co_strValDate] VARCHAR(50) NOT NULL, [co_uPubUsrId] INTEGER NOT NULL, [co_strPubUsrName] VARCHAR(50),
 [co_strPubDate] VARCHAR(20), [co_uCostMemId] INTEGER DEFAULT 0, [co_strCostMemName] VARCHAR(50),
 [co_strCostDate] VARCHAR(20), [co_strRemark] VARCHAR(200) DEFAULT 0, [uBkRId] INTEGER DEFAULT 0,
 [uAsync] tinyint DEFAULT 0, UNIQUE ([co_strSN]));)",

    R"(CREATE TABLE [sysParm] ([sysParmId] INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
 [sysParmValue] VARCHAR(50), [uBkRId] INTEGER DEFAULT 0, [uAsync] tinyint DEFAULT 0);)",

    "",
};

// ---- views of the stand-alone layout ----

const char* const kViews[] = {
    R"(CREATE VIEW [liushuiview] AS SELECT member.mem_cId, member.mem_xm, member.mem_srm, liushui.*,
 users.name AS oper FROM liushui LEFT JOIN member ON liushui.mem_id = member.mem_id
 LEFT JOIN users ON liushui.Oper_id = users.USR_ID)",

    R"(CREATE VIEW [bookView] AS SELECT bookInfo.book_id AS id, bookInfo.book_tm AS tiaoma,
 bookInfo.book_mc AS name, bookInfo.book_pym AS pym, bookInfo.book_fl AS flid, bookCls.bookCls_mc AS fenlei,
 bookInfo.book_gclxid AS gclxId, v0.var_mc AS guancang, bookInfo.book_zz AS zuozhe, bookInfo.book_dj AS dingjia,
 bookInfo.book_cbs AS pubid, publisher.publish_mc AS pubname, bookInfo.book_dcbrq AS chbanriqi,
 bookInfo.book_ztc AS guanJianCi, bookInfo.book_isbn AS isbn, bookInfo.book_cbm AS cbm,
 bookInfo.book_cbbc AS banCiId, v5.var_mc AS BanCi, bookInfo.book_gjissn AS issn, bookInfo.book_gncn AS gncn,
 bookInfo.book_cbzq AS cbzqId, v1.var_mc AS zhouqiName, bookInfo.book_zbdw AS zbdw,
 bookInfo.book_skyyID AS yyId, v2.var_mc AS yuyan, bookInfo.book_ztxtID AS ztxtId, v4.var_mc AS ZaiTi,
 bookInfo.book_skfj AS fujianid, v3.var_mc AS fujian, bookInfo.book_ddjrq AS dengji, bookInfo.book_izcs AS num,
 bookInfo.book_ijcs AS borwnum, bookInfo.book_iscs AS selnum, bookInfo.book_szsj AS shujiaid,
 shuJia.shuJia_name AS shuja, bookInfo.book_ijccs AS browTimes, bookInfo.book_mnrjj AS jianjie,
 bookInfo.book_mbz AS remark, bookInfo.book_lrczyid AS operid, users.NAME AS opername,
 bookInfo.book_readage1 AS book_readage1, bookInfo.book_readage2 AS book_readage2
 FROM bookInfo
 LEFT JOIN variants v0 ON v0.var_cls_id = 0 AND v0.var_id = bookInfo.book_gclxid
 LEFT JOIN variants v1 ON v1.var_cls_id = 1 AND v1.var_id = bookInfo.book_cbzq
 LEFT JOIN variants v2 ON v2.var_cls_id = 2 AND v2.var_id = bookInfo.book_skyyID
 LEFT JOIN variants v3 ON v3.var_cls_id = 3 AND v3.var_id = bookInfo.book_skfj
 LEFT JOIN variants v4 ON v4.var_cls_id = 4 AND v4.var_id = bookInfo.book_ztxtID
 LEFT JOIN variants v5 ON v5.var_cls_id = 5 AND v5.var_id = bookInfo.book_cbbc
 LEFT JOIN publisher ON bookInfo.book_cbs = publisher.publish_id
 LEFT JOIN shuJia ON bookInfo.book_szsj = shuJia.shuJia_id
 LEFT JOIN bookCls ON bookInfo.book_fl = bookCls.bookCls_id
 LEFT JOIN users ON users.USR_ID = bookInfo.book_lrczyid)",

    // Written for the card-type table of the older layout (mem_type_id); over the built-in
    // membertype it cannot be read.
    R"(CREATE VIEW [fullMemView] AS SELECT member.*, membertype.* FROM member
 LEFT JOIN membertype ON member.mem_type_id = membertype.mem_type_id)",

    R"(CREATE VIEW [BookBrowView] AS SELECT bookbrow.*, member.mem_cId, member.mem_xm, member.mem_srm,
 member.mem_lxdh, b.book_tm, b.book_isbn, b.book_mc, b.book_dj, b.book_pym, b.book_zz, b.publish_mc,
 b.shuJia_name FROM bookbrow LEFT JOIN member ON bookbrow.bookbor_dzid = member.mem_id
 LEFT JOIN (SELECT bookInfo.*, publisher.publish_mc, shuJia.shuJia_name FROM bookInfo
 LEFT JOIN publisher ON publisher.publish_id = bookInfo.book_cbs
 LEFT JOIN shuJia ON shuJia.shuJia_id = bookInfo.book_szsj) b ON bookbrow.bookbor_tsid = b.book_id)",
};

// ---- seed rows ----

struct Variant {
    // Unique only within one cls: ids start again at 1 for each group, so 1 is 图书 in group 0 and
    // 周刊 in group 1. The table declares no key on the pair, so a repeated pair would be accepted
    // and would double the matching book rows in bookView.
    int id;
    // Display text that bookView returns in place of the number; it is bound to nothing else, so
    // it can be reworded without touching book rows.
    const char* name;
    // Selects which book column the row explains. bookView joins 0 to book_gclxid, 1 to book_cbzq,
    // 2 to book_skyyID, 3 to book_skfj, 4 to book_ztxtID and 5 to book_cbbc, so these numbers must
    // stay in step with the var_cls_id constants in that view.
    int cls;
};

// Book rows store the id, not the text, so changing an id here changes what existing numbers mean.
// For instance book_skyyID = 2 reads as 英文 through group 2. The column defaults of 0 or -1 match
// no row here, and the LEFT JOIN then yields a NULL name while still keeping the book.
const Variant kVariants[] = {
    {1, "图书", 0},   {2, "期刊", 0},   {3, "报纸", 0},
    {1, "周刊", 1},   {2, "月刊", 1},   {3, "报纸", 1},
    {1, "中文", 2},   {2, "英文", 2},
    {1, "光盘", 3},   {2, "海报", 3},
    {1, "8开", 4},    {2, "16开", 4},   {3, "24开", 4},   {4, "32开", 4},
    {1, "第一次出版", 5}, {2, "第二次出版", 5}, {3, "第三次出版", 5},
};

// The first two levels of the Chinese Library Classification: a basic class, then its
// subdivisions. Ids are given in order from 2 on, the root being 1.
struct ClassEntry {
    // May itself contain a hyphen, as in B-4 or TB's neighbour T-6, so a stored name cannot be
    // split into code and caption at its first hyphen.
    const char* code;
    // Not unique: D33 to D37 all carry 各国共产党, and only the code in front tells them apart once
    // CategoryName has joined the two.
    const char* caption;
};

// One branch of the tree. The depth is fixed at two levels, so a longer code does not nest: A49 is
// a sibling of A4, and both have A as their parent.
struct BasicClass {
    // Takes its id before any of its subs and becomes their parent; its own parent is the root, id
    // 1.
    ClassEntry basic;
    // A vector because the branches differ in length, from 3 entries under V to 20 under R. The
    // order inside it decides the ids.
    std::vector<ClassEntry> subs;
};

// Returns a reference to a function-local static, so the nested vectors are built once, on the
// first call, and stay valid for the callers that iterate over them. C++11 and later make that
// first construction thread-safe.
const std::vector<BasicClass>& Classification()
{
    // Position matters here, since BuiltInSeedStatements numbers the entries as it walks them. A
    // gets 2, its eight subdivisions get 3 to 10, B gets 11 and B0 gets 12. Inserting an entry in
    // the middle shifts every id after it, and files seeded earlier would then disagree with newly
    // seeded ones; book_fl in bookInfo is joined on these ids.
    static const std::vector<BasicClass> classes = {
        {{"A", "马克思主义、列宁主义、毛泽东思想、邓小平理论"},
         {{"A1", "马克思、恩格斯著作"},
          {"A2", "列宁著作"},
          {"A3", "斯大林著作"},
          {"A4", "毛泽东著作"},
          {"A49", "邓小平著作"},
          {"A5", "马克思、恩格斯、列宁、斯大林、毛泽东、邓小平著作汇编"},
          {"A7", "马克思、恩格斯、列宁、斯大林、毛泽东、邓小平生平和传记"},
          {"A8", "马克思主义、列宁主义、毛泽东思想、邓小平理论的学习和研究"}}},
        {{"B", "哲学、宗教"},
         {{"B0", "哲学理论"},
          {"B1", "世界哲学"},
          {"B2", "中国哲学"},
          {"B3", "亚洲哲学"},
          {"B4", "非洲哲学"},
          {"B-4", "哲学教育与普及"},
          {"B5", "欧洲哲学"},
          {"B6", "大洋洲哲学"},
          {"B7", "美洲哲学"},
          {"B80", "思维科学"},
          {"B81", "逻辑学（论理学）"},
          {"B82", "伦理学（道德哲学）"},
          {"B83", "美学"},
          {"B84", "心理学"},
          {"B9", "宗教"}}},
        {{"C", "社会科学总论"},
         {{"C0", "社会科学理论与方法论"},
          {"C1", "社会科学现状及发展"},
          {"C2", "社会科学机构、团体、会议"},
          {"C3", "社会科学研究方法"},
          {"C4", "社会科学教育与普及"},
          {"C5", "社会科学丛书、文集、连续性出版物"},
          {"C6", "社会科学参考工具书"},
          {"C8", "统计学"},
          {"C91", "社会学"},
          {"C92", "人口学"},
          {"C93", "管理学"},
          {"C95", "民族学"},
          {"C96", "人才学"},
          {"C97", "劳动科学"}}},
        {{"D", "政治、法律"},
         {{"D0", "政治学、政治理论"},
          {"D1", "国际共产主义运动"},
          {"D2", "中国共产党"},
          {"D33", "各国共产党"},
          {"D34", "各国共产党"},
          {"D35", "各国共产党"},
          {"D36", "各国共产党"},
          {"D37", "各国共产党"},
          {"D4", "工人、农民、青年、妇女运动与组织"},
          {"D5", "世界政治"},
          {"D6", "中国政治"},
          {"D73", "各国政治"},
          {"D74", "各国政治"},
          {"D75", "各国政治"},
          {"D76", "各国政治"},
          {"D77", "各国政治"},
          {"D8", "外交、国际关系"},
          {"D9", "法律"}}},
        {{"E", "军事"},
         {{"E0", "军事理论"},
          {"E1", "世界军事"},
          {"E2", "中国军事"},
          {"E3", "各国军事"},
          {"E4", "各国军事"},
          {"E5", "各国军事"},
          {"E6", "各国军事"},
          {"E7", "各国军事"},
          {"E8", "战略学、战役学、战术学"},
          {"E9", "军事技术"},
          {"E99", "军事地形学、军事地理学"}}},
        {{"F", "经济"},
         {{"F0", "经济学"},
          {"F1", "世界各国经济概况、经济史、经济地理"},
          {"F2", "经济计划与管理"},
          {"F3", "农业经济"},
          {"F4", "工业经济"},
          {"F49", "信息产业经济"},
          {"F5", "交通运输经济"},
          {"F59", "旅游经济"},
          {"F6", "邮电经济"},
          {"F7", "贸易经济"},
          {"F8", "财政、金融"}}},
        {{"G", "文化、科学、教育、体育"},
         {{"G0", "文化理论"},
          {"G1", "世界各国文化与文化事业"},
          {"G2", "信息与知识传播"},
          {"G3", "科学、科学研究"},
          {"G4", "教育"},
          {"G8", "体育"}}},
        {{"H", "语言、文字"},
         {{"H0", "语言学"},
          {"H1", "汉语"},
          {"H2", "中国少数民族语言"},
          {"H3", "常用外国语"},
          {"H4", "汉藏语系"},
          {"H5", "阿尔泰语系（突厥-蒙古-通古斯语系）"},
          {"H61", "南亚语系（澳斯特罗-亚细亚语系）"},
          {"H62", "南印语系（达罗毗荼语系、德拉维达语系）"},
          {"H63", "南岛语系（马来亚-玻里尼西亚语系）"},
          {"H64", "东北亚诸语言"},
          {"H65", "高加索语系（伊比利亚-高加索语系）"},
          {"H66", "乌拉尔语系（芬兰-乌戈尔语系）"},
          {"H67", "闪-含语系（阿非罗-亚细亚语系）"},
          {"H7", "印欧语系"},
          {"H81", "非洲诸语言"},
          {"H83", "美洲诸语言"},
          {"H84", "大洋洲诸语言"},
          {"H9", "国际辅助语"}}},
        {{"I", "文学"},
         {{"I0", "文学理论"},
          {"I1", "世界文学"},
          {"I2", "中国文学"},
          {"I3", "各国文学"},
          {"I4", "各国文学"},
          {"I5", "各国文学"},
          {"I6", "各国文学"},
          {"I7", "各国文学"}}},
        {{"J", "艺术"},
         {{"J0", "艺术理论"},
          {"J1", "世界各国艺术概况"},
          {"J2", "绘画"},
          {"J29", "书法、篆刻"},
          {"J3", "雕塑"},
          {"J4", "摄影艺术"},
          {"J5", "工艺美术"},
          {"J6", "音乐"},
          {"J7", "舞蹈"},
          {"J8", "戏剧艺术"},
          {"J9", "电影、电视艺术"}}},
        {{"K", "历史、地理"},
         {{"K0", "史学理论"},
          {"K1", "世界史"},
          {"K2", "中国史"},
          {"K3", "亚洲史"},
          {"K4", "非洲史"},
          {"K5", "欧洲史"},
          {"K6", "大洋洲史"},
          {"K7", "美洲史"},
          {"K81", "传记"},
          {"K85", "文物考古"},
          {"K89", "风俗习惯"},
          {"K9", "地理"}}},
        {{"N", "自然科学总论"},
         {{"N0", "自然科学理论与方法论"},
          {"N1", "自然科学现状及发展"},
          {"N2", "自然科学机构、团体、会议"},
          {"N3", "自然科学研究方法"},
          {"N4", "自然科学教育与普及"},
          {"N5", "自然科学丛书、文集、连续性出版物"},
          {"N6", "自然科学参考工具书"},
          {"N8", "自然科学调查、考察"},
          {"N91", "自然研究、自然历史"},
          {"N93", "非线性科学"},
          {"N94", "系统科学"}}},
        {{"O", "数理科学和化学"},
         {{"O1", "数学"},
          {"O3", "力学"},
          {"O4", "物理学"},
          {"O6", "化学"},
          {"O7", "晶体学"}}},
        {{"P", "天文学、地球科学"},
         {{"P1", "天文学"},
          {"P2", "测绘学"},
          {"P3", "地球物理学"},
          {"P4", "大气科学（气象学）"},
          {"P5", "地质学"},
          {"P7", "海洋学"},
          {"P9", "自然地理学"}}},
        {{"Q", "生物科学"},
         {{"Q-0", "生物科学的理论与方法"},
          {"Q1", "普通生物学"},
          {"Q-1", "生物科学现状与发展"},
          {"Q2", "细胞生物学"},
          {"Q3", "遗传学"},
          {"Q-3", "生物科学的研究方法与技术"},
          {"Q4", "生理学"},
          {"Q-4", "生物科学教育与普及"},
          {"Q5", "生物化学"},
          {"Q6", "生物物理学"},
          {"Q7", "分子生物学"},
          {"Q81", "生物工程学（生物技术）"},
          {"Q-9", "生物资源调查"},
          {"Q91", "古生物学"},
          {"Q93", "微生物学"},
          {"Q94", "植物学"},
          {"Q95", "动物学"},
          {"Q96", "昆虫学"},
          {"Q98", "人类学"}}},
        {{"R", "医药、卫生"},
         {{"R-0", "一般理论"},
          {"R1", "预防医学、卫生学"},
          {"R-1", "现状与发展"},
          {"R2", "中国医学"},
          {"R3", "基础医学"},
          {"R-3", "医学研究方法"},
          {"R4", "临床医学"},
          {"R5", "内科学"},
          {"R6", "外科学"},
          {"R71", "妇产科学"},
          {"R72", "儿科学"},
          {"R73", "肿瘤学"},
          {"R74", "神经病学与精神病学"},
          {"R75", "皮肤病学与性病学"},
          {"R76", "耳鼻咽喉科学"},
          {"R77", "眼科学"},
          {"R78", "口腔科学"},
          {"R79", "外国民族医学"},
          {"R8", "特种医学"},
          {"R9", "药学"}}},
        {{"S", "农业科学"},
         {{"S-0", "一般性理论"},
          {"S1", "农业基础科学"},
          {"S-1", "农业科学技术现状与发展"},
          {"S2", "农业工程"},
          {"S3", "农学（农艺学）"},
          {"S-3", "农业科学研究、试验"},
          {"S4", "植物保护"},
          {"S5", "农作物"},
          {"S6", "园艺"},
          {"S7", "林业"},
          {"S8", "畜牧、动物医学、狩猎、蚕、蜂"},
          {"S9", "水产、渔业"}}},
        {{"T", "工业技术"},
         {{"T-0", "工业技术理论"},
          {"T-1", "工业技术现状与发展"},
          {"T-2", "机构、团体、会议"},
          {"T-6", "参考工具书"},
          {"TB", "一般工业技术"},
          {"TD", "矿业工程"},
          {"TE", "石油、天然气工业"},
          {"TF", "冶金工业"},
          {"TG", "金属学与金属工艺"},
          {"TH", "机械、仪表工业"},
          {"TJ", "武器工业"},
          {"TK", "能源与动力工程"},
          {"TL", "原子能技术"},
          {"TM", "电工技术"},
          {"TN", "无线电电子学、电信技术"},
          {"TP", "自动化技术、计算机技术"},
          {"TQ", "化学工业"},
          {"TS", "轻工业、手工业"},
          {"TU", "建筑科学"},
          {"TV", "水利工程"}}},
        {{"U", "交通运输"},
         {{"U1", "综合运输"},
          {"U2", "铁路运输"},
          {"U4", "公路运输"},
          {"U6", "水路运输"}}},
        {{"V", "航空、航天"},
         {{"V1", "航空、航天技术的研究与探索"},
          {"V2", "航空"},
          {"V4", "航天（宇宙航行）"}}},
        {{"X", "环境科学、安全科学"},
         {{"X-0", "环境科学理论"},
          {"X1", "环境科学基础理论"},
          {"X-1", "环境科学技术现状与发展"},
          {"X2", "社会与环境"},
          {"X3", "环境保护管理"},
          {"X4", "灾害及其防治"},
          {"X-4", "环境保护宣传教育及普及"},
          {"X5", "环境污染及其防治"},
          {"X-6", "环境保护参考工具书"},
          {"X7", "废物处理与综合利用"},
          {"X8", "环境质量评价与环境监测"},
          {"X9", "安全科学"}}},
        {{"Z", "综合性图书"},
         {{"Z1", "丛书"},
          {"Z2", "百科全书、类书"},
          {"Z3", "辞典"},
          {"Z4", "论文集、全集、选集、杂著"},
          {"Z5", "年鉴、年刊"},
          {"Z6", "期刊、连续性出版物"},
          {"Z8", "图书目录、文摘、索引"}}},
    };
    return classes;
}

// Builds the stored class name as code, hyphen, caption: A1 becomes A1-马克思、恩格斯著作, and B-4 becomes
// B-4-哲学教育与普及.
std::string CategoryName(const ClassEntry& e)
{
    // The first operand has to be a std::string, because two plain character pointers cannot be
    // joined with a plus sign.
    return std::string(e.code) + "-" + e.caption;
}

} // namespace

// The index of a name is its bit number: BuiltInSeedStatements stores 1 << index as POW_VALUE, so
// 借书 at index 4 gets 16 and 代金券管理 at index 20 gets 1048576. Reordering or inserting in the middle
// would give existing bits a different meaning; a new right belongs at the end, with the array
// size raised to match.
const std::array<const char*, 21> kRightNames = {
    "图书资料录入", "图书资料删除", "图书资料修改", "图书审核", "借书", "还书", "续借",
    "导入图书", "导出图书", "添加会员", "会员修改、删除", "添加书卡类型", "书卡类型修改、删除",
    "系统用户添加", "系统用户修改、删除", "优化数据库", "备份数据库", "恢复数据库",
    "修改现有会员的类型", "设置系统参数", "代金券管理",
};

// Hands out the CREATE TABLE texts in array order. The statements have no IF NOT EXISTS, so SQLite
// rejects one whose table is already there; they are meant for a file that does not hold these
// tables yet.
const std::vector<std::string>& BuiltInTableList()
{
    // Copied from the literals on the first call and kept for the life of the program, so the
    // returned reference stays valid and later calls cost nothing.
    static const std::vector<std::string> list(std::begin(kTables), std::end(kTables));
    return list;
}

// Hands out the CREATE VIEW texts. Unlike the table statements they carry no closing semicolon, so
// a caller that glues them into one script has to add separators. They fail on a view that already
// exists.
const std::vector<std::string>& BuiltInViewList()
{
    // Same one-time construction as the table list. SQLite resolves the tables a view names when
    // the view is read, so creating a view succeeds even where its query could not run.
    static const std::vector<std::string> list(std::begin(kViews), std::end(kViews));
    return list;
}

// Returns the INSERT statements for a freshly created set of tables. They are meant to run once: a
// second run collides on the fixed ids of bookCls and ROLES, while tables without such ids,
// variants among them, would simply gain duplicate rows. adminPwdHash goes in exactly as given, so
// it must already be in the form that the login check compares with.
std::vector<std::string> BuiltInSeedStatements(const std::string& adminPwdHash)
{
    // Returned by value, unlike the table and view lists, because its content depends on the
    // argument and cannot be cached across calls.
    std::vector<std::string> out;
    // The %q conversion follows SQLite's own printf, which doubles single quotes, so a name
    // containing one still forms a valid literal. The quotes around it have to be written in the
    // format.
    for (const Variant& v : kVariants)
        out.push_back(SqlText("INSERT INTO [variants]([var_id],[var_mc],[var_cls_id]) VALUES(%d,'%q',%d);", v.id,
                              v.name, v.cls));

    // No id is given, so this row relies on being the first in an empty table to receive 1. The
    // next shelf names 1 as its parent. The NULL parent marks the top, and the description says
    // this shelf is not to be used as a real one.
    out.push_back("INSERT INTO [shuJia]([shuJia_name],[shuJia_p_id],[shuJia_desc]) "
                  "VALUES('所有书架',NULL,'书架根目录，该书架不能作为实际书架使用');");
    // Becomes id 2 as the second insert, which is the parent number written into the three shelves
    // that follow. Adding a shelf before this one would attach those three to the wrong parent.
    out.push_back("INSERT INTO [shuJia]([shuJia_name],[shuJia_p_id],[shuJia_desc]) VALUES('儿童文学专区',1,'儿童文学');");
    // These become ids 3, 4 and 5, children of shelf 2.
    for (const char* name : {"001", "002", "003"})
        out.push_back(
            SqlText("INSERT INTO [shuJia]([shuJia_name],[shuJia_p_id],[shuJia_desc]) VALUES('%q',2,'');", name));

    // The two publishers receive ids 1 and 2 from AUTOINCREMENT. The default book_cbs of 0 matches
    // neither, so a book without a publisher shows a NULL pubname in bookView.
    out.push_back("INSERT INTO [publisher]([publish_mc],[publish_pym],[publish_isbn],[publish_city]) "
                  "VALUES('北京大学出版社','bjdxcbs','','北京');");
    out.push_back("INSERT INTO [publisher]([publish_mc],[publish_pym],[publish_isbn],[publish_city]) "
                  "VALUES('清华大学出版社','qhdxcbs','','北京');");

    // Unlike the shelves, class rows get explicit ids, since children must name their parent's
    // number. The root has a NULL parent, and its name keeps the code-hyphen-caption shape with
    // nothing before the hyphen.
    out.push_back("INSERT INTO [bookCls]([bookCls_id],[bookCls_mc],[bookCls_fl]) VALUES(1,'-所有分类',NULL);");
    // Starts just after the root and runs on across all branches without being reset, which keeps
    // bookCls_id unique as its primary key requires.
    int id = 2;
    // Depth-first walk: each basic class is emitted before its subdivisions, so a parent row
    // always precedes the rows that point to it.
    for (const BasicClass& c : Classification()) {
        // Kept separately because id moves on with every subdivision, while all of them need this
        // same parent number. For B it stays 11 while id runs from 12 to 26.
        const int classId = id++;
        // The parent is the literal 1, the root. The string made by CategoryName is a temporary
        // that lives until the end of the full expression, so its c_str() pointer remains valid
        // during the SqlText call.
        out.push_back(SqlText("INSERT INTO [bookCls]([bookCls_id],[bookCls_mc],[bookCls_fl]) VALUES(%d,'%q',1);",
                              classId, CategoryName(c.basic).c_str()));
        // id is used only once in the argument list, so the unspecified order in which C++
        // evaluates arguments cannot affect the number written.
        for (const ClassEntry& sub : c.subs)
            out.push_back(SqlText("INSERT INTO [bookCls]([bookCls_id],[bookCls_mc],[bookCls_fl]) VALUES(%d,'%q',%d);",
                                  id++, CategoryName(sub).c_str(), classId));
    }

    // Role 1 is the one inserted next; the schema declares no foreign key, so naming it before it
    // exists is accepted. The declared varchar(20) of PWD does not cut off a longer hash, as
    // SQLite does not enforce such lengths.
    out.push_back(SqlText("INSERT INTO [USERS]([NAME],[PWD],[role_id],[locked]) VALUES('admin','%q',1,'0');",
                          adminPwdHash.c_str()));
    // 4294967295 is 2^32 - 1, all 32 low bits set. The 21 rights add up to only 2097151, so this
    // role also covers bits not assigned yet. The value exceeds a signed 32-bit int and has to be
    // read as a 64-bit or unsigned number.
    out.push_back("INSERT INTO [ROLES]([ROLE_ID],[UROLE],[P_VALUE]) VALUES(1,'超级用户',4294967295);");
    // VER is declared real, so SQLite stores and returns this as 9.0; compare it as a number, not
    // as the text 9.
    out.push_back("INSERT INTO [DBINFO]([VER]) VALUES(9);");

    // SeedRights rewrites these in the same transaction; the 20th differs from its name there.
    for (size_t i = 0; i < kRightNames.size(); ++i) {
        // Index 19 counts from zero and is the slot holding 设置系统参数 in kRightNames. Only the text
        // is swapped; the bit stays 524288. The fixed index has to follow if the array is ever
        // reordered.
        const char* name = i == 19 ? "设置借书临时上浮" : kRightNames[i];
        // The shift has type int, which is what %d expects, although i is a size_t. The largest
        // value is 1 << 20, well inside the range of int; a right at index 31 would need a wider
        // type and conversion.
        out.push_back(SqlText("INSERT INTO [POW]([DESCRIB],[POW_VALUE]) VALUES('%q',%d);", name, 1 << i));
    }
    return out;
}

// Lists the same columns, in the same order, as CacheMemberTableSql creates when withNickName is
// true. Without the nickname the table has 27 columns and everything after mem_strJianPin moves up
// by one: mem_strBirth is index 7 here but column 6 there. Address columns by name if both layouts
// can occur, and change the two places together.
const std::array<const char*, 28> kCacheMemberColumns = {
    "mem_uId",        "mem_uLibId",     "mem_uCompId",   "mem_strCardId",   "mem_strName",    "mem_strJianPin",
    "mem_strNickName", "mem_strBirth",  "mem_uSex",      "mem_strShenFenz", "mem_strPhone",   "mem_strEmail",
    "mem_uStatu",     "mem_uReadBkCount", "mem_dYuE",    "mem_strPwd",      "uReferrer",      "strInfoFrom",
    "strReferrer",    "mem_strAddDate", "mem_uAddOper",  "mem_strAddOper",  "mem_strEditDate", "mem_uEditOper",
    "mem_strEditOper", "strAddr",       "mem_strRemark", "uAsync",
};

// Builds the CREATE statement for a cached copy of member rows under a name the caller picks, with
// or without the mem_strNickName column. There is no IF NOT EXISTS, so an existing table of that
// name makes the statement fail.
std::string CacheMemberTableSql(const char* tableName, bool withNickName)
{
    // The %w conversion doubles any double quote in the name, matching the quoted identifier
    // around it. The nickname part goes through %s unescaped, which works because it is one of two
    // fixed texts, and it carries its own trailing comma so that leaving it out keeps the column
    // list valid. The key pairs member with library, so one mem_uId may occur under several
    // mem_uLibId values; neither is generated, so inserts must supply both.
    return SqlText("CREATE TABLE \"%w\" (mem_uId integer unsigned NOT NULL, mem_uLibId integer NOT NULL, "
                   "mem_uCompId integer, mem_strCardId varchar(30), mem_strName varchar(100), "
                   "mem_strJianPin varchar(100), %smem_strBirth varchar(30), mem_uSex integer unsigned, "
                   "mem_strShenFenz varchar(20), mem_strPhone varchar(100), mem_strEmail varchar(100), "
                   "mem_uStatu integer DEFAULT '0', mem_uReadBkCount integer DEFAULT '0', mem_dYuE float, "
                   "mem_strPwd varchar(30), uReferrer integer, strInfoFrom varchar(50), strReferrer varchar(30), "
                   "mem_strAddDate date, mem_uAddOper integer unsigned, mem_strAddOper varchar(30), "
                   "mem_strEditDate datetime, mem_uEditOper integer unsigned, mem_strEditOper varchar(30), "
                   "strAddr varchar(100), mem_strRemark varchar, uAsync integer, "
                   "PRIMARY KEY (mem_uId, mem_uLibId));",
                   tableName, withNickName ? "mem_strNickName varchar(100), " : "");
}
