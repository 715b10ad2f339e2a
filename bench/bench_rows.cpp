// Reading rows by column name through the row model, against a raw fetch loop over the same rows.
#include "pairbench.h"
#include "test_server.h"

#include "data/dbremote.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// Must equal the 100000 written in the recursive insert below, because Prepare compares COUNT(*)
// with it and ends the bench when the two differ.
constexpr int kRows = 100000;
std::unique_ptr<testsupport::TestDatabase> g_db;
// The column order matters to the raw loop, which reads by position (row[0] is uId, row[4] is
// fPrice), while the row model asks by name.
const char* const kQuery = "SELECT uId, uLibId, strName, strPhone, fPrice FROM bench_rows";

void Prepare()
{
    g_db = std::make_unique<testsupport::TestDatabase>();
    if (!g_db->Ok()) {
        std::fprintf(stderr, "bench: %s\n", g_db->Error().c_str());
        std::exit(1);
    }
    CDBRemote store(g_db->Settings());
    if (store.Open() != 0) {
        std::fprintf(stderr, "bench: %s\n", store.GetLastErrorText().toUtf8().constData());
        std::exit(1);
    }
    // The || chain stops at the first statement that fails, so rc is 0 or 1 and not an error code.
    // The insert recurses nearly 100000 times, hence the raised limit, which holds for this
    // connection only. Row 7 gets uLibId 0, phone 13800000007 and price 0.07.
    const int rc =
        store.ExecuteUtf8("CREATE TABLE bench_rows (uId INT PRIMARY KEY, uLibId INT, strName VARCHAR(40),"
                          " strPhone VARCHAR(20), fPrice DECIMAL(10,2))") ||
        store.ExecuteUtf8("SET SESSION max_recursive_iterations = 200000") ||
        store.ExecuteUtf8("INSERT INTO bench_rows WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                          " SELECT i, i % 7, CONCAT('读者', i), CONCAT('138', LPAD(i, 8, '0')), i / 100 FROM n");
    QString count;
    if (rc != 0 || store.QueryText("SELECT COUNT(*) FROM bench_rows", count) != 0 || count.toInt() != kRows) {
        std::fprintf(stderr, "bench: filling the table failed: %s\n", store.GetLastErrorText().toUtf8().constData());
        std::exit(1);
    }
}

// Both paths read the same columns of the same rows and turn them into the same values.
long RawFetchRow(CDBRemote& store)
{
    long sum = 0;
    mysql_real_query(store.Handle(), kQuery, std::strlen(kQuery));
    MYSQL_RES* res = mysql_store_result(store.Handle());
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // The lengths belong to the row just fetched, so they are asked for again on each turn.
        unsigned long* len = mysql_fetch_lengths(res);
        sum += std::atoi(row[0]) + std::atoi(row[1]);
        QString name = QString::fromUtf8(row[2], static_cast<qsizetype>(len[2]));
        QString phone = QString::fromUtf8(row[3], static_cast<qsizetype>(len[3]));
        // The price passes through float and loses its fraction, as in RowModelByName: 12.34 adds
        // 12. Changing the conversion on one side can make the sums differ.
        sum += name.size() + phone.size() + static_cast<long>(static_cast<float>(std::atof(row[4])));
    }
    mysql_free_result(res);
    return sum;
}

long RowModelByName(CDBRemote& store)
{
    long sum = 0;
    auto result = store.QueryResult(kQuery, 1);
    while (auto row = result->FetchRow()) {
        sum += row->GetInt("uId") + row->GetInt("uLibId");
        QString name = row->GetString("strName");
        QString phone = row->GetString("strPhone");
        sum += name.size() + phone.size() + static_cast<long>(row->GetFloat("fPrice"));
    }
    return sum;
}

// Being volatile, it forces each sum to be stored, so the compiler cannot drop the timed work as
// unused.
volatile long g_sink = 0;
} // namespace

int main()
{
    Prepare();
    {
        // The inner block destroys both stores before g_db is reset below.
        CDBRemote rawStore(g_db->Settings());
        CDBRemote programStore(g_db->Settings());
        if (rawStore.Open() != 0 || programStore.Open() != 0) {
            std::fprintf(stderr, "bench: cannot connect\n");
            return 1;
        }
        // One untimed run of each path proves that they read equal values before their times are
        // compared.
        if (RawFetchRow(rawStore) != RowModelByName(programStore)) {
            std::fprintf(stderr, "bench: the two paths read different values\n");
            return 1;
        }
        std::printf("%d rows, 5 columns\n", kRows);
        pairbench::Run(
            "row model by column name / raw fetch", 30, [&] { g_sink = RawFetchRow(rawStore); },
            [&] { g_sink = RowModelByName(programStore); });
        std::printf("goal: at most 1.5x\n");
    }
    g_db.reset();
    return 0;
}
