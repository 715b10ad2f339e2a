// The row model of both engines: by name, by index, and the sentinels for absent columns.
#include "data/dbbase.h"
#include "test_server.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>
#include <sqlite3.h>

namespace {

// Pins down how query rows answer by column name and by index, for values that are NULL, empty,
// missing or not clean numbers. lumSqliteResult holds a whole table whose rows are fetched by
// number, lumSqliteRows steps through a statement and is itself the current row, and the MySQL
// result hands out rows one after another. The SQLite tests get a fresh in-memory database from
// this fixture, while the MySQL tests use the server fixture. The engines differ in what a missing
// name gives: SQLite rows answer -1 or 99999, MySQL rows answer 0.
class SqliteRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // Numbers are stored as text on purpose, next to NULL and an empty string, so the
        // conversions are tested and not just the storage.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE a(uId INTEGER, strName TEXT, fPrice TEXT, n TEXT);"
                               "CREATE TABLE b(uId INTEGER, v TEXT);"
                               "INSERT INTO a VALUES(1, '张三', '12.5', '12.5');"
                               "INSERT INTO a VALUES(2, NULL, '', '-7');"
                               "INSERT INTO a VALUES(3, 'x', NULL, '1e3');"
                               "INSERT INTO b VALUES(10, 'upper');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    // The result objects are locals of the test body, so they are gone before the connection they
    // were built on is closed.
    void TearDown() override { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

TEST_F(SqliteRows, ReadsByNameAndIndexWithSentinels)
{
    lumSqliteResult result(db);
    ASSERT_EQ(result.Exec("SELECT uId, strName, fPrice, n FROM a ORDER BY uId"), 0);
    ASSERT_EQ(result.nRow, 3);
    ASSERT_EQ(result.nCol, 4);
    // Rows count from 1, so with three rows both 0 and 4 lie outside and give null.
    EXPECT_EQ(result.GetRow(0), nullptr);
    EXPECT_EQ(result.GetRow(4), nullptr);

    auto r1 = result.GetRow(1);
    ASSERT_TRUE(r1);
    EXPECT_EQ(r1->GetInt("uId"), 1);
    EXPECT_EQ(r1->GetString("strName"), QStringLiteral("张三"));
    EXPECT_EQ(r1->GetString(QStringLiteral("strName")), QStringLiteral("张三"));
    EXPECT_FLOAT_EQ(r1->GetFloat("fPrice"), 12.5f);
    // The text '12.5' read as an integer gives its whole part, 12.
    EXPECT_EQ(r1->GetInt("n"), 12);
    // Columns count from 0, unlike rows.
    EXPECT_EQ(r1->GetIntAt(0), 1);
    EXPECT_EQ(r1->GetStringAt(1), QStringLiteral("张三"));
    // Absent columns and indexes.
    EXPECT_EQ(r1->GetInt("missing"), -1);
    // The sentinel tells a missing column from a NULL or empty one, which reads as 0 further down.
    EXPECT_FLOAT_EQ(r1->GetFloat("missing"), 99999.0f);
    EXPECT_EQ(r1->GetString("missing"), "");
    // With four columns the valid indexes are 0 to 3. A bad index gives -2, so it can be told from
    // a bad name, which gives -1.
    EXPECT_EQ(r1->GetIntAt(4), -2);
    EXPECT_EQ(r1->GetIntAt(-1), -2);
    EXPECT_EQ(r1->GetStringAt(4), "");
    EXPECT_EQ(r1->GetInt("UID"), -1); // names compare with their case

    auto r2 = result.GetRow(2);
    EXPECT_EQ(r2->GetString("strName"), "");  // NULL
    EXPECT_FLOAT_EQ(r2->GetFloat("fPrice"), 0.0f);
    EXPECT_EQ(r2->GetInt("n"), -7);
    auto r3 = result.GetRow(3);
    EXPECT_FLOAT_EQ(r3->GetFloat("fPrice"), 0.0f); // NULL
    EXPECT_EQ(r3->GetInt("n"), 0);                  // 1e3 is not a strict integer
}

TEST_F(SqliteRows, EmptyResultsJoinsAndErrors)
{
    lumSqliteResult empty(db);
    // A query that finds nothing still succeeds; the caller learns of it from nRow or from a null
    // first row.
    ASSERT_EQ(empty.Exec("SELECT * FROM a WHERE uId > 100"), 0);
    EXPECT_EQ(empty.nRow, 0);
    EXPECT_EQ(empty.GetRow(1), nullptr);

    lumSqliteResult join(db);
    // The row holds 1, 10 and 'upper' under the names uId, uId and UID. Lookup by uId yields 10,
    // and UID stays a separate column because case matters.
    ASSERT_EQ(join.Exec("SELECT a.uId, b.uId, b.v AS UID FROM a, b WHERE a.uId = 1"), 0);
    auto row = join.GetRow(1);
    EXPECT_EQ(row->GetInt("uId"), 10); // the right-most column of that name
    EXPECT_EQ(row->GetString("UID"), "upper");

    lumSqliteResult bad(db);
    EXPECT_NE(bad.Exec("SELECT nope FROM a"), 0);
    EXPECT_TRUE(bad.GetErrorText().contains("nope"));
    // After a failed Exec, asking for a row is still allowed and gives null.
    EXPECT_EQ(bad.GetRow(1), nullptr);
}

// The stepped rows answer every call as the cell table does: numbers stored as numbers or as
// text, NULL, empty and absent columns, texts that repeat (shared) and texts that do not, and
// readers that ask for their columns in another order on a later row.
TEST_F(SqliteRows, SteppedRowsAnswerAsTheCellTableDoes)
{
    // Row 14 gets op '管理员2', price 1.75, num 'x7' and cnt 8, the text '8' being turned into a
    // number by the INTEGER column. Row 35 gets a NULL cnt, because the test for 5 comes before
    // the one for 7. The op texts repeat throughout, while each name occurs once.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE m(id INTEGER, op TEXT, name TEXT, price REAL, num TEXT, cnt INTEGER);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700)"
                           " INSERT INTO m SELECT i, CASE WHEN i % 9 = 0 THEN NULL ELSE '管理员' || (i % 3) END,"
                           " '读者' || i, i / 8.0, CASE i % 4 WHEN 0 THEN '12.5' WHEN 1 THEN '' WHEN 2 THEN 'x7'"
                           " ELSE '-3' END, CASE WHEN i % 5 = 0 THEN NULL WHEN i % 7 = 0 THEN '8' ELSE i END FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The fixed order lets row r of the table be compared with step r of the statement.
    const std::string sql = "SELECT * FROM m ORDER BY id";
    lumSqliteResult table(db);
    ASSERT_EQ(table.Exec(sql), 0);
    lumSqliteRows rows(db);
    ASSERT_EQ(rows.Prepare(sql), SQLITE_OK);
    int r = 0;
    while (rows.Step() == SQLITE_ROW) {
        auto cell = table.GetRow(++r);
        ASSERT_TRUE(cell);
        SCOPED_TRACE(r);
        // Both sides are read through the common dbRow interface, so the same calls reach the two
        // implementations.
        const dbRow& a = *cell;
        const dbRow& b = rows;
        auto same = [&](const char* column) {
            EXPECT_EQ(b.GetInt(column), a.GetInt(column)) << column;
            EXPECT_EQ(b.GetString(column), a.GetString(column)) << column;
            // A null QString equals an empty one under ==, so the difference between them needs a
            // check of its own.
            EXPECT_EQ(b.GetString(column).isNull(), a.GetString(column).isNull()) << column;
            EXPECT_FLOAT_EQ(b.GetFloat(column), a.GetFloat(column)) << column;
        };
        // Every tenth row asks in another order, and by a wide name.
        if (r % 10 == 0) {
            // The order is reversed and a missing name sits in the middle, so a lookup that
            // expects the next column in sequence has to recover. The rows after it return to the
            // usual order.
            for (const char* column : {"cnt", "missing", "num", "price", "name", "op", "id"})
                same(column);
            EXPECT_EQ(b.GetString(QStringLiteral("name")), a.GetString(QStringLiteral("name")));
        } else {
            for (const char* column : {"id", "op", "name", "price", "num", "cnt", "missing"})
                same(column);
        }
        // Six columns make 0 to 5 valid; -1 and 6 test both ends outside the range.
        for (int c = -1; c <= 6; ++c) {
            EXPECT_EQ(b.GetIntAt(c), a.GetIntAt(c)) << c;
            EXPECT_EQ(b.GetStringAt(c), a.GetStringAt(c)) << c;
        }
    }
    // An error from Step would also end the loop, so the count proves that every row was compared.
    EXPECT_EQ(r, 700);

    lumSqliteRows bad(db);
    EXPECT_NE(bad.Prepare("SELECT nope FROM m"), SQLITE_OK);
    EXPECT_TRUE(bad.GetErrorText().contains("nope"));
    // Stepping after a failed Prepare reports the end, so a loop that waits for SQLITE_ROW simply
    // does not run.
    EXPECT_EQ(bad.Step(), SQLITE_DONE);
}

class MySqlRows : public testsupport::RemoteStoreTest {};

TEST_F(MySqlRows, ReadsByNameAndIndexWithSentinels)
{
    ASSERT_EQ(store->ExecuteUtf8("CREATE TABLE r (uId INT, strName VARCHAR(20), fPrice VARCHAR(10), n VARCHAR(10))"), 0);
    // '+5' and ' 5' are values a lenient parser would read as 5; the integer reader here gives 0
    // for both.
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO r VALUES (1, '张三', '12.5', '12.5'), (2, NULL, '', '-7'),"
                                 " (3, 'x', NULL, '+5'), (4, 'y', '1', ' 5')"),
              0);
    auto result = store->QueryResult("SELECT uId, strName, fPrice, n FROM r ORDER BY uId", 1);
    ASSERT_TRUE(result);
    // The row count is known before the first row is fetched.
    EXPECT_EQ(result->nRows, 4);
    EXPECT_EQ(result->nFields, 4);

    auto r1 = result->FetchRow();
    EXPECT_EQ(r1->GetInt("uId"), 1);
    EXPECT_EQ(r1->GetString("strName"), QStringLiteral("张三"));
    EXPECT_FLOAT_EQ(r1->GetFloat("fPrice"), 12.5f);
    EXPECT_EQ(r1->GetInt("n"), 12);
    EXPECT_EQ(r1->GetIntAt(3), 12);
    EXPECT_EQ(r1->GetIntAt(4), -2);
    EXPECT_EQ(r1->GetStringAt(4), "");
    // A missing name reads as 0 here, so it cannot be told from a stored zero. A bad index still
    // gives -2, as with SQLite.
    EXPECT_EQ(r1->GetInt("missing"), 0);
    EXPECT_FLOAT_EQ(r1->GetFloat("missing"), 0.0f);
    EXPECT_EQ(r1->GetString("missing"), "");
    EXPECT_EQ(r1->GetInt("UID"), 0);

    auto r2 = result->FetchRow();
    EXPECT_EQ(r2->GetString("strName"), "");
    EXPECT_FLOAT_EQ(r2->GetFloat("fPrice"), 0.0f);
    EXPECT_EQ(r2->GetInt("n"), -7);
    auto r3 = result->FetchRow();
    EXPECT_EQ(r3->GetInt("n"), 0); // "+5"
    auto r4 = result->FetchRow();
    EXPECT_EQ(r4->GetInt("n"), 0); // " 5"
    // Null after the fourth row is what ends a reading loop.
    EXPECT_EQ(result->FetchRow(), nullptr);
    // Rows stay readable while the result lives, in any order.
    EXPECT_EQ(r1->GetString("strName"), QStringLiteral("张三"));
}

TEST_F(MySqlRows, DuplicateNamesInJoinsAndResultsOutliveTheStore)
{
    ASSERT_EQ(store->ExecuteUtf8("CREATE TABLE p (uId INT, strName VARCHAR(10))"), 0);
    ASSERT_EQ(store->ExecuteUtf8("CREATE TABLE q (uId INT, pId INT)"), 0);
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO p VALUES (1, 'a'); "), 0);
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO q VALUES (77, 1)"), 0);
    auto result = store->QueryResult("SELECT p.uId, p.strName, q.uId FROM p JOIN q ON q.pId = p.uId", 1);
    ASSERT_TRUE(result);
    // The store goes away before the first fetch, so the row below can come only from what the
    // result itself holds.
    store.reset(); // a stored result does not need its connection
    auto row = result->FetchRow();
    ASSERT_TRUE(row);
    // Both p.uId (1) and q.uId (77) are named uId. The name finds the later one, and the first
    // stays reachable by index 0.
    EXPECT_EQ(row->GetInt("uId"), 77);
    EXPECT_EQ(row->GetIntAt(0), 1);
    EXPECT_EQ(row->GetString("strName"), "a");
}

// A reader asks for a row's columns in the result's order, or not: every order, a name asked
// twice, an absent name and a name the result holds twice answer as the columns themselves.
TEST_F(MySqlRows, ColumnsByNameAnswerAsByIndexInAnyOrder)
{
    ASSERT_EQ(store->ExecuteUtf8("CREATE TABLE t (a INT, b VARCHAR(10), c INT, d VARCHAR(10))"), 0);
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO t VALUES (1, 'x', 3, 'y'), (5, 'z', 7, NULL), (9, '', 11, 'w')"), 0);
    // The lists cover forward, backward, repeated and skipped columns, and a missing name in the
    // middle.
    const std::vector<std::vector<const char*>> orders = {
        {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, {"a", "c", "a", "d", "b"}, {"b", "missing", "c", "a", "d"},
        {"a", "a", "a"},      {"d"},
    };
    // "c" names two columns: the later one answers, as it always has.
    const std::map<std::string, int> at = {{"a", 0}, {"b", 1}, {"c", 4}, {"d", 3}};
    // Each name is turned into its expected index, and the two ways of reading must agree. In the
    // first row "c" has to give 1, the copy of a at index 4, and not the 3 at index 2. A name
    // without an index must give an empty string and 0.
    auto check = [&](const lumMySqlRow& row, const std::vector<const char*>& names) {
        for (const char* name : names) {
            const auto it = at.find(name);
            EXPECT_EQ(row.GetString(name), it == at.end() ? QString() : row.GetStringAt(it->second)) << name;
            EXPECT_EQ(row.GetInt(name), it == at.end() ? 0 : row.GetIntAt(it->second)) << name;
        }
    };
    const char* const kQuery = "SELECT a, b, c, d, a AS c FROM t ORDER BY a";
    // Every order gets a fresh result, so nothing learned from the previous order can help or
    // disturb the lookup.
    for (const auto& order : orders) {
        auto result = store->QueryResult(kQuery, 1);
        ASSERT_TRUE(result);
        while (auto row = result->FetchRow())
            check(*row, order);
    }
    // Two results read row by row in turn, each in its own order; and each row in another.
    auto one = store->QueryResult(kQuery, 1), two = store->QueryResult("SELECT d, c, b, a FROM t ORDER BY a", 1);
    ASSERT_TRUE(one && two);
    // The table has three rows, so orders[r + 1] goes up to index 3, well inside the list. That
    // last one contains "missing", which is why the second map also needs its not-found case.
    for (size_t r = 0; r < 3; ++r) {
        // Fetching from both results in turn would show any lookup state shared between them,
        // since their columns stand in different places.
        auto a = one->FetchRow(), b = two->FetchRow();
        ASSERT_TRUE(a && b);
        check(*a, orders[r]);
        // The second query selects c once, so here the name means the real column c at index 1.
        const std::map<std::string, int> inTwo = {{"d", 0}, {"c", 1}, {"b", 2}, {"a", 3}};
        for (const char* name : orders[r + 1]) {
            const auto it = inTwo.find(name);
            EXPECT_EQ(b->GetString(name), it == inTwo.end() ? QString() : b->GetStringAt(it->second)) << name;
        }
    }
}

} // namespace
