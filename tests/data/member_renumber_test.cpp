// The schema load that gives each member of a repeated id in a company an id of its own, over
// a database an older installation's schema made (tests/support/schema_before_member_key.sql)
// with the rows an import that kept the old files' ids left: each row goes to the member it
// names, a row that cannot be told is listed, and a load cut after any statement of the
// renumbering and loaded again ends as one whole load.
#include "test_server.h"

#include <gtest/gtest.h>

#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::ReadWholeFile;

// Company 1: 张三 is member 5 of branch 1 and 王五 member 5 of branch 2; 陈八 is member 8 of
// both; 周一 is member 6 of branch 1 and 孙七 member 6 of branch 5, since deleted. Member 12 of
// branch 2 was deleted and left his rows; the server had given ids up to 12. Company 2 has a
// member 5 of its own. Every table that names a member has rows of the member's own branch and
// of another (a class, a payment, a loan at another branch), rows that name no one of the id
// and rows two members of the id would fit.
const char* const kRows[] = {
    "INSERT INTO librarys (lb_uId, lb_uCompId) VALUES (1, 1), (2, 1), (3, 1), (4, 2)",
    "INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName, uReferrer, strReferrer) VALUES"
    " (5, 1, 1, '张三', 0, ''), (5, 1, 2, '王五', 0, ''), (6, 1, 1, '周一', 0, ''), (6, 1, 5, '孙七', 0, ''),"
    " (7, 1, 2, '赵六', 5, '王五'), (10, 1, 1, '李四', 5, '张三'), (8, 1, 1, '陈八', 0, ''), (8, 1, 2, '陈八', 0, ''),"
    " (5, 2, 4, '外司', 0, '')",
    "ALTER TABLE member AUTO_INCREMENT=13",
    "INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, strMemName, strMemCId) VALUES (1, 1, 1, 5, '张三', 'A1'),"
    " (1, 1, 2, 5, '王五', 'B1'), (2, 1, 2, 8, '陈八', 'B2'), (1, 2, 4, 5, '外司', 'D1'), (1, 1, 5, 6, '孙七', 'E1')",
    "INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId, bkbor_strMemName) VALUES"
    " (1, 1, 1, 1, 5, '张三'), (2, 1, 1, 2, 5, '王五'), (3, 1, 2, 2, 12, '已删'), (4, 2, 4, 4, 5, '外司')",
    "INSERT INTO bkSale (bs_uId, bs_uCompId, bs_uLibId, bs_uMemId, bs_strMemName) VALUES (1, 1, 2, 5, '王五'),"
    " (2, 1, 2, 12, '已删'), (3, 1, 1, -1, '')",
    "INSERT INTO liushui (ls_uId, ls_uCompId, ls_uLibId, ls_uMemId, ls_strMemName) VALUES (1, 1, 1, 5, '张三'),"
    " (2, 1, 2, 5, '王五'), (3, 1, 2, 5, '张三'), (4, 1, 1, 5, '王五'), (5, 1, 3, 5, '王五'), (6, 1, 3, 8, '陈八'),"
    " (7, 1, 2, 8, '陈八'), (8, 1, 2, 5, '谁'), (9, 1, 2, 12, '已删'), (10, 2, 4, 5, '外司'), (11, 1, 5, 6, '孙七')",
    "INSERT INTO yajin (yj_uId, yj_uLibId, yj_uMemId, yj_strMemName) VALUES (1, 1, 5, '张三'), (1, 2, 5, '王五')",
    "INSERT INTO qiankuan (id, uCompId, uLibId, uMemId, strMemName) VALUES (1, 1, 2, 5, '张三')",
    "INSERT INTO bkHope (uId, uLib, uMemId, strMemName) VALUES (1, 2, 5, '王五')",
    "INSERT INTO bkFav (uId, uLibId, uMemId, strMemName) VALUES (1, 1, 5, '张三'), (2, 2, 5, '王五')",
    "INSERT INTO coupons (co_uId, co_uCompId, co_strSN, co_uCostMemID, co_strCostMemName) VALUES"
    " (1, 1, 'S1', 5, '王五'), (2, 1, 'S2', 8, '陈八'), (3, 1, 'S3', 5, '张三'), (1, 2, 'S4', 5, '外司')",
    "INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_uLockMemId, lbk_uBkStatu) VALUES (1, 1, 1, 5, 1),"
    " (1, 1, 2, 5, 1), (1, 1, 3, 5, 1)",
    "INSERT INTO bkRecycle (rc_uId, lbk_uId, lbk_uCompId, lbk_uLibId, lbk_uLockMemId) VALUES (1, 9, 1, 2, 5)",
    "INSERT INTO t_clsmem (uId, uCompId, uLibId, uClsId, uMemId, strMemName) VALUES (1, 1, 1, 70, 5, '张三'),"
    " (2, 1, 2, 71, 5, '张三'), (3, 1, 1, 72, 5, '王五'), (4, 1, 2, 73, 5, '王五'), (5, 2, 4, 74, 5, '外司')",
    "INSERT INTO t_baobanhis (uId, uCompId, uLibId, uClsId, uMemId, strMemName) VALUES (1, 1, 1, 70, 5, '张三'),"
    " (2, 1, 2, 71, 5, '张三'), (3, 1, 1, 72, 5, '王五'), (4, 1, 2, 73, 5, '王五'), (5, 2, 4, 74, 5, '外司')",
    "INSERT INTO t_daka (uId, uLibId, uClsId, uMemId, strMemName) VALUES (1, 2, 71, 5, '张三'), (2, 1, 72, 5, '王五')",
    "INSERT INTO t_arrive (uLibId, uClsId, uMemId, strMemName, addDate) VALUES"
    " (2, 71, 5, '张三', '2024-03-01 08:00:00'), (1, 72, 5, '王五', '2024-03-01 08:00:00')",
    "INSERT INTO t_shiting (uId, uCompId, uLibId, uClsId, uMemId, strMemName) VALUES (1, 1, 2, 71, 5, '张三'),"
    " (2, 1, 1, 72, 5, '王五')",
    "INSERT INTO t_zixun (uSeekId, uCompId, uLibId, uMemId, strMemName) VALUES (1, 1, 1, 5, '王五'), (2, 1, 2, 5, '张三')",
};

// Every table that names a member, and what the renumbering keeps beside them.
const char* const kDumped[] = {"member", "memBkCards", "bkbrow", "bkSale", "liushui", "yajin", "qiankuan", "bkHope",
                               "bkFav", "coupons", "libBook", "bkRecycle", "t_clsmem", "t_baobanhis", "t_daka",
                               "t_arrive", "t_shiting", "t_zixun", "importmap", "unplaced_member_rows", "deletedrows"};
// Set to the load's time: only whether they are set is compared.
const char* const kTimes[] = {"mem_strEditDate", "strEditDate", "dr_tmDeleted"};

const char* const kBlockStart = "-- ==== one member of a company per id ====";
const char* const kBlockEnd = "-- ==== end one member per id ====";

class MemberRenumbering : public testsupport::RemoteStoreTest {
protected:
    // The older database with its rows, which every test of the suite starts from.
    static void SetUpTestSuite()
    {
        RemoteStoreTest::SetUpTestSuite();
        if (!db->Ok())
            return;
        older = testsupport::LoadOlderSchemaInto(*db);
        std::string error;
        MYSQL* conn = older.empty() ? testsupport::ConnectAdmin(error, db->Name().c_str()) : nullptr;
        if (older.empty() && !conn)
            older = error;
        for (const char* sql : kRows) {
            if (!older.empty())
                break;
            if (mysql_query(conn, sql) != 0)
                older = std::string(sql) + ": " + mysql_error(conn);
        }
        if (conn)
            mysql_close(conn);
    }

    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        ASSERT_EQ(older, "");
        ASSERT_EQ(ReadWholeFile(TESSEL_SOURCE_DIR "/server/schema.sql", schema), "");
    }

    // Each table's rows, sorted, as text; the load's times as whether they are set.
    std::map<std::string, std::string> Dump()
    {
        std::map<std::string, std::string> out;
        std::string error;
        MYSQL* conn = testsupport::ConnectAdmin(error, db->Name().c_str());
        if (!conn) {
            ADD_FAILURE() << error;
            return out;
        }
        std::unique_ptr<MYSQL, void (*)(MYSQL*)> owned(conn, mysql_close);
        for (const char* table : kDumped) {
            const std::string sql = std::string("SELECT * FROM ") + table;
            if (mysql_query(conn, sql.c_str()) != 0) {
                out[table] = mysql_error(conn);
                continue;
            }
            MYSQL_RES* res = mysql_store_result(conn);
            const unsigned n = mysql_num_fields(res);
            MYSQL_FIELD* fields = mysql_fetch_fields(res);
            std::vector<std::string> rows;
            while (MYSQL_ROW row = mysql_fetch_row(res)) {
                std::string line;
                for (unsigned i = 0; i < n; ++i) {
                    const bool time = std::any_of(std::begin(kTimes), std::end(kTimes),
                                                  [&](const char* c) { return std::string(fields[i].name) == c; });
                    line += std::string(fields[i].name) + "=" +
                            (!row[i] ? "NULL" : time ? "set" : std::string(row[i])) + " ";
                }
                rows.push_back(line);
            }
            mysql_free_result(res);
            std::sort(rows.begin(), rows.end());
            for (const std::string& r : rows)
                out[table] += r + "\n";
        }
        out["(next member id)"] = Scalar("SELECT AUTO_INCREMENT FROM information_schema.TABLES WHERE"
                                         " TABLE_SCHEMA=DATABASE() AND TABLE_NAME='member'");
        out["(plan tables)"] = Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()"
                                      " AND TABLE_NAME LIKE 'tessel\\_member\\_%'");
        out["(member key)"] = Scalar("SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE"
                                     " TABLE_SCHEMA=DATABASE() AND TABLE_NAME='member' AND INDEX_NAME='member_company_id'");
        return out;
    }

    // Where each statement of the renumbering ends in the schema file, the last one included.
    std::vector<size_t> StatementEnds() const
    {
        std::vector<size_t> ends;
        const size_t start = schema.find(kBlockStart), end = schema.find(kBlockEnd);
        if (start == std::string::npos || end == std::string::npos)
            return ends;
        for (size_t at = schema.find(";\n", start); at != std::string::npos && at < end; at = schema.find(";\n", at + 1))
            ends.push_back(at + 2);
        return ends;
    }

    std::string Id(const char* where) { return Scalar(std::string("SELECT mem_uId FROM member WHERE ") + where); }

    static std::string older;
    std::string schema;
};

std::string MemberRenumbering::older;

// One whole load: each member of a repeated id but the lowest branch's takes a new id past every
// id the server gave and every id a row names; each row goes to the member whose name it carries,
// the one of its own branch first; a row none or several fit stays and is listed; another
// company keeps its own; a second load changes nothing.
TEST_F(MemberRenumbering, EachRowGoesToTheMemberItNamesAndARowThatCannotBeToldIsListed)
{
    ASSERT_EQ(LoadSchemaAgain(), "");
    const std::string wang = Id("mem_uLibId=2 AND mem_uId<>7 AND mem_strName='王五'");
    const std::string chen = Id("mem_uLibId=2 AND mem_strName='陈八'");
    const std::string sun = Id("mem_strName='孙七'");
    // Past the server's counter (13) and the deleted member 12's rows, in branch and id order.
    EXPECT_EQ(wang + "," + chen + "," + sun, "13,14,15");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(mem_uId ORDER BY mem_uLibId) FROM member WHERE mem_strName IN"
                     " ('张三', '周一', '外司')"),
              "5,6,5");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM member WHERE mem_uId=12"), "0");

    struct Case {
        const char* rows; // "key:member" in key order
        std::string want;
    };
    const Case cases[] = {
        // 王五's loan at branch 1 is his; 张三's payment, arrears, class and check-in in branch 2
        // stay his, 王五's in branch 1 go to him; 陈八's of branch 2 to branch 2's 陈八.
        {"SELECT GROUP_CONCAT(bkbor_uLsh, ':', bkbor_uMemId ORDER BY bkbor_uLsh) FROM bkbrow", "1:5,2:" + wang + ",3:12,4:5"},
        {"SELECT GROUP_CONCAT(bs_uId, ':', bs_uMemId ORDER BY bs_uId) FROM bkSale", "1:" + wang + ",2:12,3:-1"},
        {"SELECT GROUP_CONCAT(ls_uId, ':', ls_uMemId ORDER BY ls_uId) FROM liushui",
         "1:5,2:" + wang + ",3:5,4:" + wang + ",5:" + wang + ",6:8,7:" + chen + ",8:5,9:12,10:5,11:" + sun},
        {"SELECT GROUP_CONCAT(uLibId, '.', uId, ':', uMemId ORDER BY uCompId, uLibId, uId) FROM memBkCards",
         "1.1:5,2.1:" + wang + ",2.2:" + chen + ",5.1:" + sun + ",4.1:5"},
        {"SELECT GROUP_CONCAT(yj_uLibId, ':', yj_uMemId ORDER BY yj_uLibId) FROM yajin", "1:5,2:" + wang},
        {"SELECT GROUP_CONCAT(id, ':', uMemId) FROM qiankuan", "1:5"},
        {"SELECT GROUP_CONCAT(uId, ':', uMemId ORDER BY uId) FROM bkHope", "1:" + wang},
        {"SELECT GROUP_CONCAT(uId, ':', uMemId ORDER BY uId) FROM bkFav", "1:5,2:" + wang},
        {"SELECT GROUP_CONCAT(co_strSN, ':', co_uCostMemID ORDER BY co_strSN) FROM coupons", "S1:" + wang + ",S2:8,S3:5,S4:5"},
        {"SELECT GROUP_CONCAT(lbk_uLibId, ':', lbk_uLockMemId ORDER BY lbk_uLibId) FROM libBook", "1:5,2:" + wang + ",3:5"},
        {"SELECT GROUP_CONCAT(rc_uId, ':', lbk_uLockMemId) FROM bkRecycle", "1:" + wang},
        {"SELECT GROUP_CONCAT(uId, ':', uMemId ORDER BY uId) FROM t_clsmem", "1:5,2:5,3:" + wang + ",4:" + wang + ",5:5"},
        {"SELECT GROUP_CONCAT(uId, ':', uMemId ORDER BY uId) FROM t_baobanhis", "1:5,2:5,3:" + wang + ",4:" + wang + ",5:5"},
        {"SELECT GROUP_CONCAT(uId, ':', uMemId ORDER BY uId) FROM t_daka", "1:5,2:" + wang},
        {"SELECT GROUP_CONCAT(uClsId, ':', uMemId ORDER BY uClsId) FROM t_arrive", "71:5,72:" + wang},
        {"SELECT GROUP_CONCAT(uId, ':', uMemId ORDER BY uId) FROM t_shiting", "1:5,2:" + wang},
        {"SELECT GROUP_CONCAT(uSeekId, ':', uMemId ORDER BY uSeekId) FROM t_zixun", "1:" + wang + ",2:5"},
        {"SELECT GROUP_CONCAT(mem_strName, ':', uReferrer ORDER BY mem_strName) FROM member WHERE uReferrer<>0",
         "李四:5,赵六:" + wang},
        {"SELECT GROUP_CONCAT(im_uLibId, ':', im_uOldId, ':', im_uNewId ORDER BY im_uLibId, im_uOldId) FROM importmap"
         " WHERE im_strKind='member'",
         "2:5:" + wang + ",2:8:" + chen + ",5:6:" + sun},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scalar(c.rows), c.want) << c.rows;
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(up_strTable, ' ', up_strRowKey, ' ', up_strColumn, ' ', up_uCompId, ' ', up_uLibId,"
                     " ' ', up_uMemId, ' ', IFNULL(up_strMemName, '-'), ': ', up_strWhy ORDER BY up_strTable, up_strRowKey"
                     " SEPARATOR '\\n') FROM unplaced_member_rows"),
              "coupons co_uCompId=1 co_uId=2 co_uCostMemID 1 0 8 陈八: several members of the id carry its name\n"
              "libBook lbk_uLibId=3 lbk_uId=1 lbk_uLockMemId 1 3 5 -: no member of the id in its branch\n"
              "liushui ls_uId=6 ls_uMemId 1 3 8 陈八: several members of the id carry its name\n"
              "liushui ls_uId=8 ls_uMemId 1 2 5 谁: no member of the id carries its name");

    const auto whole = Dump();
    EXPECT_EQ(whole.at("(plan tables)"), "0");
    EXPECT_EQ(whole.at("(member key)"), "1");
    ASSERT_EQ(LoadSchemaAgain(), "");
    EXPECT_EQ(Dump(), whole);
    EXPECT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId) VALUES (" + wang + ", 1, 1)"), ER_DUP_ENTRY);
}

// A load that stops after any statement of the renumbering (a lost connection, an error: the
// client stops at the first) and the whole file loaded again leave every row that names a
// member, the list of rows not placed and the next member id as one whole load leaves them.
TEST_F(MemberRenumbering, ALoadCutAfterAnyStatementAndLoadedAgainEndsAsOneWholeLoad)
{
    const std::vector<size_t> ends = StatementEnds();
    ASSERT_GT(ends.size(), 10u);
    ASSERT_EQ(LoadSchemaAgain(), "");
    const auto whole = Dump();
    ASSERT_NE(whole.at("importmap"), "");

    for (size_t cut = 0; cut < ends.size(); ++cut) {
        ASSERT_EQ(db->StartTest(), "");
        const std::string part = schema.substr(0, ends[cut]);
        const std::string last = part.substr(part.rfind(";\n", part.size() - 3) + 2);
        SCOPED_TRACE("cut after statement " + std::to_string(cut + 1) + " of the renumbering:" + last);
        ASSERT_EQ(LoadSchemaText(part), "");
        ASSERT_EQ(LoadSchemaAgain(), "");
        const auto again = Dump();
        for (const auto& [table, rows] : whole) {
            const auto it = again.find(table);
            EXPECT_EQ(it == again.end() ? "<not read>" : it->second, rows) << table;
        }
    }
}

} // namespace
