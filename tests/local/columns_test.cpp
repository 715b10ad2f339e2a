// The column tables of the records the cache and the sync carry, against the server's schema
// (the real server) and the cache file's schema (init.dll): every column a table declares lies
// where it says, with a type of its kind, and every column of either table is declared.
#include "local_fixture.h"
#include "test_server.h"

#include "data/columntable.h"
#include "data/dbremote.h"
#include "data/records_cards.h"
#include "data/records_library.h"
#include "data/records_members.h"

#include <map>
#include <set>
#include <string>

namespace {

// A column type as the kinds see it: "int", "real", "money" (exact decimals), "text", "date".
std::string ServerClass(const std::string& type)
{
    if (type == "int" || type == "smallint" || type == "tinyint" || type == "bigint")
        return "int";
    if (type == "decimal")
        return "money";
    if (type == "double" || type == "float")
        return "real";
    if (type == "date" || type == "datetime")
        return "date";
    return "text";
}

std::string CacheClass(const QString& declared)
{
    const QString t = declared.toLower();
    if (t.startsWith(QLatin1String("integer")))
        return "int";
    if (t == QLatin1String("real") || t == QLatin1String("float"))
        return "real";
    return "text";
}

bool KindFits(ColumnKind kind, const std::string& type)
{
    switch (kind) {
    case ColumnKind::Int:
        return type == "int";
    case ColumnKind::Real:
        return type == "real";
    case ColumnKind::Money:
        return type == "money" || type == "real";
    case ColumnKind::Text:
        return type == "text" || type == "date";
    }
    return false;
}

struct TableColumn {
    std::string type;
    bool nullable = false;
};

// One declared column, the table's own words reduced to what the schemas can check.
struct Declared {
    std::string name;
    ColumnKind kind;
    unsigned flags;
};

template <class Rec>
std::vector<Declared> DeclaredOf(const ColumnTable<Rec>& table)
{
    std::vector<Declared> out;
    for (const ColumnDef<Rec>& c : table.Columns())
        out.push_back({c.name, c.kind, c.flags});
    return out;
}

struct TableCase {
    const char* record;
    std::vector<Declared> columns;
    const char* serverTable;
    const char* cacheTable; // null: the cache keeps no such rows
    const char* cacheFlag;  // set by the writers themselves
    std::set<std::string> serverUndeclared; // server columns no record field holds
    std::set<std::string> cacheUndeclared;  // cache columns no writer fills
};

class ColumnTables : public testsupport::RemoteStoreTest {
protected:
    std::map<std::string, TableColumn> ServerColumns(const char* table)
    {
        std::map<std::string, TableColumn> out;
        auto result = store->QueryResult(
            std::string("select lower(column_name) as c, lower(data_type) as t, is_nullable as n from"
                        " information_schema.columns where table_schema=database() and lower(table_name)=lower('") +
            table + "')");
        EXPECT_TRUE(result);
        while (auto row = result ? result->FetchRow() : nullptr) {
            out[row->GetString("c").toStdString()] = {ServerClass(row->GetString("t").toStdString()),
                                                      row->GetString("n") == QLatin1String("YES")};
        }
        return out;
    }
    std::map<std::string, TableColumn> CacheColumns(CDBLocal& cache, const char* table)
    {
        std::map<std::string, TableColumn> out;
        auto result = cache.QueryTable(std::string("pragma table_info(") + table + ")");
        EXPECT_TRUE(result);
        for (int r = 1; result && r <= result->nRow; ++r) {
            auto row = result->GetRow(r);
            out[row->GetString("name").toLower().toStdString()] = {CacheClass(row->GetString("type")),
                                                                   row->GetInt("notnull") == 0};
        }
        return out;
    }
};

std::string Lower(const std::string& s)
{
    return QString::fromStdString(s).toLower().toStdString();
}

TEST_F(ColumnTables, EveryDeclaredColumnLiesInItsSchemasWithATypeOfItsKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDBLocal cache(dir.filePath("comp1.cach"));
    ASSERT_EQ(cache.Create(), 0);
    ASSERT_EQ(cache.RunScript(localtest::InitScriptPath()), 0);

    const TableCase cases[] = {
        {"card type", DeclaredOf(CardTypeColumns()), CardTypeColumns().ServerTable(), CardTypeColumns().CacheTable(),
         CardTypeColumns().CacheFlag(), {"mt_tmeditdate"}, {"mt_uchishuxz"}},
        {"copy", DeclaredOf(CopyColumns()), CopyColumns().ServerTable(), nullptr, nullptr, {}, {}},
        {"card", DeclaredOf(CardColumns()), CardColumns().ServerTable(), CardColumns().CacheTable(),
         CardColumns().CacheFlag(), {}, {}},
        {"member", DeclaredOf(MemberColumns()), MemberColumns().ServerTable(), MemberColumns().CacheTable(),
         MemberColumns().CacheFlag(), {}, {}},
    };
    for (const TableCase& t : cases) {
        SCOPED_TRACE(t.record);
        const auto server = ServerColumns(t.serverTable);
        ASSERT_FALSE(server.empty());
        std::map<std::string, TableColumn> cached;
        if (t.cacheTable) {
            cached = CacheColumns(cache, t.cacheTable);
            ASSERT_FALSE(cached.empty());
        }
        std::set<std::string> declaredServer, declaredCache;
        for (const Declared& c : t.columns) {
            SCOPED_TRACE(c.name);
            const std::string name = Lower(c.name);
            const auto onServer = server.find(name);
            if (c.flags & kOnServer) {
                ASSERT_NE(onServer, server.end()) << "declared on the server, missing there";
                EXPECT_TRUE(KindFits(c.kind, onServer->second.type)) << onServer->second.type;
                if (c.flags & kNullWhenEmpty) {
                    EXPECT_TRUE(onServer->second.type == "date" && onServer->second.nullable);
                }
                declaredServer.insert(name);
            } else {
                // A joined name or a cache column of its own must not hide a server column
                // that the sync and the writers would then leave out.
                EXPECT_EQ(onServer, server.end()) << "a server column not declared as one";
            }
            const auto inCache = cached.find(name);
            if (c.flags & kInCache) {
                ASSERT_TRUE(t.cacheTable);
                ASSERT_NE(inCache, cached.end()) << "declared in the cache, missing there";
                EXPECT_TRUE(KindFits(c.kind, inCache->second.type)) << inCache->second.type;
                declaredCache.insert(name);
            } else if (!t.cacheUndeclared.count(name)) {
                EXPECT_EQ(inCache, cached.end()) << "a cache column not declared as one";
            }
            if (c.flags & kJoined) {
                EXPECT_EQ(c.flags & (kOnServer | kInCache), 0u);
            }
        }
        for (const auto& [name, column] : server) {
            if (!t.serverUndeclared.count(name)) {
                EXPECT_TRUE(declaredServer.count(name)) << "server column " << name << " is not declared";
            }
        }
        for (const auto& [name, column] : cached) {
            if (name != Lower(t.cacheFlag ? t.cacheFlag : "") && !t.cacheUndeclared.count(name)) {
                EXPECT_TRUE(declaredCache.count(name)) << "cache column " << name << " is not declared";
            }
        }
    }
}

} // namespace
