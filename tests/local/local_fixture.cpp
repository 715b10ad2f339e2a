/*
 * Builds the stores the local tests start from and reads them back through ad hoc queries. Result
 * rows are numbered from 1 and columns from 0, so loops over rows run up to and including nRow.
 */
#include "local_fixture.h"

#include "data/text/textutil.h"

namespace localtest {

QString InitScriptPath()
{
    return QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll");
}

std::string Scalar(CDBLocal& store, const std::string& sql)
{
    auto result = store.QueryTable(sql);
    if (!result)
        return "<error: " + WideToUtf8(store.GetLastErrorText()) + ">";
    auto row = result->GetRow(1);
    return row ? WideToUtf8(row->GetStringAt(0)) : std::string("<none>");
}

QStringList Columns(CDBLocal& store, const std::string& table)
{
    QStringList names;
    // The table name goes in unquoted, so it has to be a plain identifier.
    auto result = store.QueryTable("PRAGMA table_info(" + table + ");");
    for (int r = 1; result && r <= result->nRow; ++r)
        names << result->GetRow(r)->GetString("name");
    return names;
}

QStringList SchemaNames(CDBLocal& store, const char* type)
{
    QStringList names;
    // The name filter drops SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT
    // brings with it.
    auto result = store.QueryTable(std::string("select name from sqlite_master where type='") + type +
                                   "' and name not like 'sqlite_%' order by name;");
    for (int r = 1; result && r <= result->nRow; ++r)
        names << result->GetRow(r)->GetStringAt(0);
    return names;
}

std::unique_ptr<CDBLocal> LocalFileTest::NewStore(const QString& name)
{
    auto store = std::make_unique<CDBLocal>(Path(name));
    // ASSERT needs a void function, so a failure is only recorded here and the store is returned
    // regardless.
    EXPECT_EQ(store->Create(), 0);
    return store;
}

std::unique_ptr<CDBLocal> LocalFileTest::NewCacheFile(const QString& name)
{
    auto store = NewStore(name);
    EXPECT_EQ(store->RunScript(InitScriptPath()), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(store->ExecuteUtf8("replace into DBINFO(iKey,strValue)values(1,11)"), 0);
    return store;
}

} // namespace localtest
