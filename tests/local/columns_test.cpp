// The column tables of the records the cache and the sync carry, against the server's schema
// (the real server) and the cache file's schema (init.dll): every column a table declares lies
// where it says, with a type of its kind, and every column of either table is declared.
#include "local_fixture.h"
#include "test_server.h"

#include "data/records/columntable.h"
#include "data/dbremote.h"
#include "data/records/records_cards.h"
#include "data/records/records_consult.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/records/records_school.h"
#include "data/text/pinyin.h"
#include "data/text/textutil.h"
#include "local/oldrows.h"
#include "local/standaloneschema.h"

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
    std::string dataType; // the server's own word: "date", "datetime", "varchar"...
};

// One declared column, the table's own words reduced to what the schemas can check.
struct Declared {
    std::string name;
    std::string cacheName;
    ColumnKind kind;
    unsigned flags;
};

template <class Rec>
std::vector<Declared> DeclaredOf(const ColumnTable<Rec>& table)
{
    std::vector<Declared> out;
    for (const ColumnDef<Rec>& c : table.Columns())
        out.push_back({c.name, c.CacheName(), c.kind, c.flags});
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
    CDBLocal* file = nullptr;               // the file with the cache table; null: the cache file
    std::set<std::string> cacheTypeAsIs = {}; // cache columns of an older file's own type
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
                                                      row->GetString("n") == QLatin1String("YES"),
                                                      row->GetString("t").toStdString()};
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
                                                                   row->GetInt("notnull") == 0, ""};
        }
        return out;
    }
};

std::string Lower(const std::string& s)
{
    return QString::fromStdString(s).toLower().toStdString();
}

// A stand-alone file with the cash-flow table of its current layout, which the cache's journal
// keeps.
void MakeStandAloneJournal(CDBLocal& file)
{
    ASSERT_EQ(file.Create(), 0);
    for (const TableRebuild& t : StandAloneV10Rebuilds()) {
        if (t.table != "liushui")
            continue;
        ASSERT_EQ(file.ExecuteUtf8(t.createSql), 0) << file.GetLastErrorText().toStdString();
        ASSERT_EQ(file.ExecuteUtf8("ALTER TABLE " + t.tempName + " RENAME TO liushui;"), 0);
    }
}

TEST_F(ColumnTables, EveryDeclaredColumnLiesInItsSchemasWithATypeOfItsKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDBLocal cache(dir.filePath("comp1.cach"));
    ASSERT_EQ(cache.Create(), 0);
    ASSERT_EQ(cache.RunScript(localtest::InitScriptPath()), 0);
    CDBLocal standAlone(dir.filePath("SYS.MDB"));
    MakeStandAloneJournal(standAlone);

    const TableCase cases[] = {
        {"card type", DeclaredOf(CardTypeColumns()), CardTypeColumns().ServerTable(), CardTypeColumns().CacheTable(),
         CardTypeColumns().CacheFlag(), {"mt_tmeditdate"}, {"mt_uchishuxz"}},
        {"copy", DeclaredOf(CopyColumns()), CopyColumns().ServerTable(), nullptr, nullptr, {}, {}},
        // The card-number key's column is the server's own, computed from the number and status.
        {"card", DeclaredOf(CardColumns()), CardColumns().ServerTable(), CardColumns().CacheTable(),
         CardColumns().CacheFlag(), {"strnumberkey"}, {}},
        // The count of writes that hold the row on a cluster is the server's own.
        {"member", DeclaredOf(MemberColumns()), MemberColumns().ServerTable(), MemberColumns().CacheTable(),
         MemberColumns().CacheFlag(), {"mem_uwrites"}, {}},
        // The arrears columns of the file's journal are no record's: its writers fill them empty.
        {"cash flow", DeclaredOf(CashFlowColumns()), CashFlowColumns().ServerTable(), CashFlowColumns().CacheTable(),
         CashFlowColumns().CacheFlag(), {}, {"fqiankuan", "strqkyuanyin"}, &standAlone, {"daijinquan"}},
        // A deposit's company comes from its branch as the row is written.
        {"deposit", DeclaredOf(DepositColumns()), DepositColumns().ServerTable(), nullptr, nullptr,
         {"yj_tmlsteditdate", "yj_ucompid"}, {}},
        {"loan", DeclaredOf(LoanColumns()), LoanColumns().ServerTable(), nullptr, nullptr, {}, {}},
        {"sale", DeclaredOf(SaleColumns()), SaleColumns().ServerTable(), nullptr, nullptr, {"bs_tmlstedit"}, {}},
        {"consultation", DeclaredOf(ConsultColumns()), ConsultColumns().ServerTable(), nullptr, nullptr,
         {"adddate"}, {}},
        {"trial lesson", DeclaredOf(TrialColumns()), TrialColumns().ServerTable(), nullptr, nullptr, {}, {}},
        {"class", DeclaredOf(SchoolClassColumns()), SchoolClassColumns().ServerTable(), nullptr, nullptr, {}, {}},
        {"class member", DeclaredOf(ClassMemberColumns()), ClassMemberColumns().ServerTable(), nullptr, nullptr, {}, {}},
        {"enrolment", DeclaredOf(EnrolmentHistoryColumns()), EnrolmentHistoryColumns().ServerTable(), nullptr, nullptr,
         {}, {}},
    };
    for (const TableCase& t : cases) {
        SCOPED_TRACE(t.record);
        const auto server = ServerColumns(t.serverTable);
        ASSERT_FALSE(server.empty());
        std::map<std::string, TableColumn> cached;
        if (t.cacheTable) {
            cached = CacheColumns(t.file ? *t.file : cache, t.cacheTable);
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
            const auto inCache = cached.find(Lower(c.cacheName));
            if (c.flags & kInCache) {
                ASSERT_TRUE(t.cacheTable);
                ASSERT_NE(inCache, cached.end()) << "declared in the cache, missing there";
                if (!t.cacheTypeAsIs.count(Lower(c.cacheName))) {
                    EXPECT_TRUE(KindFits(c.kind, inCache->second.type)) << inCache->second.type;
                }
                declaredCache.insert(Lower(c.cacheName));
            } else if (!t.cacheUndeclared.count(Lower(c.cacheName))) {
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

// A row that answers every name with the text it was given, and an absent name as empty.
class GivenRow : public dbRow {
public:
    std::map<std::string, QString> cells;
    int GetIntAt(int) const override { return 0; }
    int GetInt(QAnyStringView name) const override { return Text(name).toInt(); }
    QString GetStringAt(int) const override { return QString(); }
    QString GetString(QAnyStringView name) const override { return Text(name); }
    float GetFloat(QAnyStringView name) const override { return Text(name).toFloat(); }

private:
    QString Text(QAnyStringView name) const
    {
        const auto it = cells.find(name.toString().toStdString());
        return it == cells.end() ? QString() : it->second;
    }
};

// A record with a value of its own in every server column: whole cents, reals with a fraction,
// dates of the column's type, texts with Chinese.
template <class Rec>
Rec Distinct(const ColumnTable<Rec>& table, const std::map<std::string, TableColumn>& server, int seed)
{
    GivenRow row;
    int i = seed;
    for (const ColumnDef<Rec>& c : table.Columns()) {
        ++i;
        const auto column = server.find(Lower(c.name));
        const std::string type = column == server.end() ? "" : column->second.dataType;
        QString text;
        switch (c.kind) {
        case ColumnKind::Int:
            text = QString::number(100 + i);
            break;
        case ColumnKind::Money:
            text = QStringLiteral("%1.%2").arg(i).arg(i % 90 + 7);
            break;
        case ColumnKind::Real:
            text = QStringLiteral("%1.5").arg(i);
            break;
        case ColumnKind::Text:
            text = type == "date"       ? QStringLiteral("2026-03-%1").arg(i % 27 + 1, 2, 10, QLatin1Char('0'))
                   : type == "datetime" ? QStringLiteral("2026-04-%1 10:%2:05").arg(i % 27 + 1, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))
                                        : QStringLiteral("文%1").arg(i);
            break;
        }
        row.cells[c.name] = text;
        row.cells[c.CacheName()] = text;
    }
    Rec rec;
    table.Select(0).Read(rec, row);
    return rec;
}

// Each column of the set, as a server statement sends it: a cent, a digit or a character apart shows.
template <class Rec>
void ExpectSameColumns(const ColumnSet<Rec>& columns, const Rec& got, const Rec& want)
{
    for (const ColumnDef<Rec>* c : columns.Columns()) {
        EXPECT_EQ(ServerColumnText(c->get(got), c->decimals), ServerColumnText(c->get(want), c->decimals)) << c->name;
    }
}

// What one record's server row reads as: the reader and the columns it takes.
template <class Rec>
struct ServerRead {
    const char* record;
    const ColumnTable<Rec>& table;
    ColumnSet<Rec> read;
    Rec (*reader)(const dbRow&);
    const char* stamped = ""; // a column the server stamps when a row leaves it out
};

class ColumnRoundTrips : public ColumnTables {
protected:
    // Written whole with the table's columns, then with its key alone (the rest left to the
    // server's defaults and NULLs): each row reads back as written.
    template <class Rec>
    void RoundTrip(const ServerRead<Rec>& t)
    {
        SCOPED_TRACE(t.record);
        const auto server = ServerColumns(t.table.ServerTable());
        ASSERT_FALSE(server.empty());
        const ColumnSet<Rec> all = t.table.Select(kOnServer);
        const ColumnSet<Rec> key = t.table.Select(kOnServer | kKeyColumn);
        ASSERT_EQ(store->ExecuteUtf8(std::string("delete from ") + t.table.ServerTable() + ";"), 0);
        const Rec written = Distinct(t.table, server, 0);
        ASSERT_EQ(store->ExecuteBound(std::string("insert into ") + t.table.ServerTable() + "(" + all.List() +
                                          ") values(" + all.Marks() + ");",
                                      all.ServerTexts(written)),
                  0)
            << store->GetLastErrorText().toStdString();
        Rec bare;
        GivenRow keys;
        const Rec other = Distinct(t.table, server, 40);
        for (const ColumnDef<Rec>* c : key.Columns())
            keys.cells[c->name] = QString::fromStdString(ServerColumnText(c->get(other), c->decimals));
        key.Read(bare, keys);
        ASSERT_EQ(store->ExecuteBound(std::string("insert into ") + t.table.ServerTable() + "(" + key.List() +
                                          ") values(" + key.Marks() + ");",
                                      key.ServerTexts(bare)),
                  0)
            << store->GetLastErrorText().toStdString();
        for (const Rec* want : {static_cast<const Rec*>(&written), static_cast<const Rec*>(&bare)}) {
            // The key's texts are numbers.
            std::string where;
            for (const ColumnDef<Rec>* c : key.Columns())
                where += (where.empty() ? "" : " and ") + std::string(c->name) + "=" +
                         ServerColumnText(c->get(*want), c->decimals);
            auto rows = store->QueryResult(std::string("select * from ") + t.table.ServerTable() + " where " + where, 1);
            ASSERT_TRUE(rows);
            auto row = rows->FetchRow();
            ASSERT_TRUE(row) << where;
            SCOPED_TRACE(want == &bare ? "the key alone" : "whole");
            Rec got = t.reader(*row);
            if (want == &bare && *t.stamped) {
                EXPECT_FALSE(row->GetString(t.stamped).isEmpty()) << t.stamped;
                GivenRow none;
                t.table.Named({t.stamped}).Read(got, none);
            }
            ExpectSameColumns(t.read, got, *want);
        }
    }
};

template <class Rec>
Rec FromRemote(const dbRow& row)
{
    return Rec::FromRemoteRow(row);
}

DepositRec DepositFromRow(const dbRow& row)
{
    return *ReadDepositRec(row);
}

TEST_F(ColumnRoundTrips, EveryServerRowReadsBackAsWritten)
{
    RoundTrip<CashFlowRec>({"cash flow", CashFlowColumns(), CashFlowColumns().Select(kOnServer, kOwnerColumn),
                            &FromRemote<CashFlowRec>, "ls_strDate"});
    RoundTrip<DepositRec>({"deposit", DepositColumns(), DepositColumns().Select(kOnServer), &DepositFromRow});
    RoundTrip<BorrowRec>({"loan", LoanColumns(), LoanColumns().Select(kOnServer, kOwnerColumn | kLoanUnread),
                          &FromRemote<BorrowRec>});
    RoundTrip<BorrowRec>({"loan in a list", LoanColumns(),
                          LoanColumns().Select(kOnServer, kOwnerColumn | kLoanUnread | kLoanStamped), &ReadBorrowRec});
    RoundTrip<SaleRec>({"sale", SaleColumns(), SaleColumns().Select(kOnServer), &FromRemote<SaleRec>});
    RoundTrip<ConsultationRec>({"consultation", ConsultColumns(),
                                ConsultColumns().Select(kOnServer, kOwnerColumn), &FromRemote<ConsultationRec>});
    RoundTrip<TrialLessonRec>({"trial lesson", TrialColumns(),
                               TrialColumns().Select(kOnServer, kOwnerColumn), &FromRemote<TrialLessonRec>});
    RoundTrip<ClassRec>({"class", SchoolClassColumns(), SchoolClassColumns().Select(kOnServer), &FromRemote<ClassRec>});
    RoundTrip<ClassMemberRec>({"class member", ClassMemberColumns(), ClassMemberColumns().Select(kOnServer),
                               &FromRemote<ClassMemberRec>});
    RoundTrip<ClassMemberRec>({"enrolment", EnrolmentHistoryColumns(), EnrolmentHistoryColumns().Select(kOnServer),
                               &FromRemote<ClassMemberRec>});
}

TEST_F(ColumnRoundTrips, TheJournalOfAStandAloneFileReadsBackAsItsWritersWroteIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDBLocal file(dir.filePath("SYS.MDB"));
    MakeStandAloneJournal(file);
    const ColumnSet<CashFlowRec> cached = CashFlowColumns().Select(kInCache, kCashFlowDated);
    // Sent (with the server's id) and not yet sent: the file stamps the date of both.
    CashFlowRec sent = Distinct(CashFlowColumns(), ServerColumns("liushui"), 0);
    CashFlowRec waiting = Distinct(CashFlowColumns(), ServerColumns("liushui"), 20);
    waiting.ls_uId = 0;
    ASSERT_EQ(file.AddCashFlow(sent), 0) << file.GetLastErrorText().toStdString();
    ASSERT_EQ(file.AddCashFlow(waiting), 0) << file.GetLastErrorText().toStdString();
    ASSERT_NE(waiting.ls_uId, 0);
    ASSERT_EQ(file.ExecuteUtf8("insert into liushui(ls_ID) values(9000);"), 0);
    CashFlowRec bare;
    bare.ls_uId = 9000;
    bare.ls_strMemCId = QStringLiteral("00000000"); // no card number: the member id in eight digits

    std::vector<std::unique_ptr<CashFlowRec>> list;
    ASSERT_EQ(file.QueryCashFlow(list, QStringLiteral("2000-01-01"), QStringLiteral("2100-01-01"), QString()), 0);
    ASSERT_EQ(list.size(), 3u);
    std::map<int, const CashFlowRec*> byId;
    for (const auto& f : list) {
        byId[f->ls_uId] = f.get();
        EXPECT_FALSE(f->ls_strDate.isEmpty());
        EXPECT_EQ(f->ls_strMemJianPin, PinyinInitials(f->ls_strMemName));
    }
    for (const CashFlowRec* want : {static_cast<const CashFlowRec*>(&sent), static_cast<const CashFlowRec*>(&waiting),
                                    static_cast<const CashFlowRec*>(&bare)}) {
        SCOPED_TRACE(want->ls_uId);
        ASSERT_TRUE(byId.count(want->ls_uId));
        ExpectSameColumns(cached, *byId[want->ls_uId], *want);
    }
    EXPECT_EQ(localtest::Scalar(file, "select group_concat(uAsync) from (select uAsync from liushui order by ls_ID)"),
              "0,1,1");

    // Replaced whole: sent, no arrears, read back as written.
    sent.ls_fXianJin = -12.34f;
    sent.ls_strMemo = QStringLiteral("改过");
    ASSERT_EQ(file.ReplaceCashFlow(sent), 0) << file.GetLastErrorText().toStdString();
    list.clear();
    ASSERT_EQ(file.QueryCashFlow(list, QStringLiteral("2000-01-01"), QStringLiteral("2100-01-01"), QString()), 0);
    for (const auto& f : list)
        if (f->ls_uId == sent.ls_uId)
            ExpectSameColumns(cached, *f, sent);
    EXPECT_EQ(localtest::Scalar(file, StrFormat("select uAsync || ' ' || fQianKuan || ' ' || strQKYuanYin from liushui"
                                                " where ls_ID=%d",
                                                sent.ls_uId)),
              "0 0.0 ");
}

} // namespace
