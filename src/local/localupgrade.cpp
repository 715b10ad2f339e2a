// The upgrade chain of the local files: one step per schema version.

#include "local/dblocal.h"
#include "local/localtxn.h"

#include "data/textutil.h"
#include "local/localschema.h"
#include "local/sqltext.h"

#include <sqlite3.h>

#include <string_view>

int CDBLocal::UpgradeDB()
{
    int v = 0;
    if (GetVersion(v) != 0) {
        lastError = QStringLiteral("获取数据库版本失败。");
        return 1;
    }
    if (v == 1 && UpgradeTo2() == 0)
        v = 2;
    if (v == 2 && UpgradeTo3() == 0)
        v = 3;
    if (v == 3 && UpgradeTo4() == 0)
        v = 4;
    if (v == 4 && UpgradeTo5() == 0)
        v = 5;
    if (v <= 5) {
        ReshapeMemberTable();
        MarkCancelledMembers();
    }
    if (v == 5 && UpgradeTo6() == 0)
        v = 6;
    if (v == 6 && UpgradeTo7() == 0)
        v = 7;
    if (v == 7 && UpgradeTo8() == 0)
        v = 8;
    if (v == 8 && UpgradeTo9() == 0)
        v = 9;
    if (v == 9 && UpgradeTo10() == 0) {
        v = 10;
        SplitMultiCopyBooks();
    }
    if (v == 10 && UpgradeTo11() == 0)
        v = kCacheSchemaVersion;
    return v;
}

int CDBLocal::RunStep(const std::vector<StepStatement>& statements, int version)
{
    AutoOpen open(*this);
    LocalTransaction txn(*this);
    int rc = txn.Begin();
    if (rc != SQLITE_OK)
        return rc;
    for (const StepStatement& st : statements) {
        rc = ExecuteUtf8(st.sql);
        if (rc != SQLITE_OK) {
            lastError = st.message + lastError;
            return rc;
        }
    }
    rc = SetVersion(version);
    if (rc == SQLITE_OK)
        rc = txn.Commit();
    return rc;
}

bool CDBLocal::MemberHasColumn(const char* column)
{
    auto result = QueryTable("PRAGMA table_info(member);");
    if (!result)
        return false;
    for (int r = 1; r <= result->nRow; ++r) {
        if (result->GetRow(r)->GetString("name") == QLatin1String(column))
            return true;
    }
    return false;
}

int CDBLocal::UpgradeTo11()
{
    AutoOpen open(*this);
    // A member table that has the nickname already keeps it through the rebuild.
    const bool keepNickName = MemberHasColumn("mem_strNickName");
    std::string columns;
    for (const char* name : kCacheMemberColumns) {
        if (!keepNickName && std::string_view(name) == "mem_strNickName")
            continue;
        if (!columns.empty())
            columns += ',';
        columns += name;
    }
    const std::vector<StepStatement> steps = {
        {CacheMemberTableSql("member_v11", true), {}},
        {"INSERT INTO member_v11(" + columns + ") SELECT " + columns + " FROM member;", {}},
        {"Drop Table MAIN.[member];", {}},
        {"ALTER TABLE member_v11 RENAME TO member;", {}},
    };
    return RunStep(steps, kCacheSchemaVersion);
}

int CDBLocal::RecreateMemberTable()
{
    // Version 10, not 1: the chain then adds the nickname column on the next start, and the
    // emptied member time makes the synchronisation copy every member again.
    const std::vector<StepStatement> steps = {
        {"DROP TABLE IF EXISTS member;", QStringLiteral("删除旧会员表失败")},
        {CacheMemberTableSql("member", false), QStringLiteral("创建新会员表失败")},
        {SqlText("replace into dbinfo(iKey,strValue)values(%d,'')", 4), QStringLiteral("修改会员信息同步标志失败")},
    };
    return RunStep(steps, 10);
}

int CDBLocal::CountDupBarcodes()
{
    auto result = QueryTable("select count(*) as cnt from bookinfo where book_tm in "
                             "(select book_tm from bookinfo group by book_tm having count(*) >= 2);");
    if (!result)
        return -1;
    auto row = result->GetRow(1);
    return row ? row->GetInt("cnt") : 0;
}

// ---- steps of the older stand-alone layout ----
// Not built yet. Each refuses, so that the chain stops at the version the file records
// instead of passing over a step that did not run.

int CDBLocal::StepNotBuilt(const QString& step)
{
    lastError = step + QStringLiteral("的步骤尚未提供");
    return SQLITE_ERROR;
}

int CDBLocal::StepNotBuilt(int target)
{
    return StepNotBuilt(QStringLiteral("升级到版本%1").arg(target));
}

int CDBLocal::UpgradeTo2()
{
    return StepNotBuilt(2);
}

int CDBLocal::UpgradeTo3()
{
    return StepNotBuilt(3);
}

int CDBLocal::UpgradeTo4()
{
    return StepNotBuilt(4);
}

int CDBLocal::UpgradeTo5()
{
    return StepNotBuilt(5);
}

int CDBLocal::UpgradeTo6()
{
    return StepNotBuilt(6);
}

int CDBLocal::UpgradeTo7()
{
    return StepNotBuilt(7);
}

int CDBLocal::UpgradeTo8()
{
    return StepNotBuilt(8);
}

int CDBLocal::UpgradeTo9()
{
    return StepNotBuilt(9);
}

int CDBLocal::UpgradeTo10()
{
    return StepNotBuilt(10);
}

// Repairs of the older member table; they change nothing yet.
// The repairs of older files are not built: they fail rather than report a repair that
// did not happen.
int CDBLocal::ReshapeMemberTable()
{
    return StepNotBuilt(QStringLiteral("重整会员表"));
}

int CDBLocal::MarkCancelledMembers()
{
    return StepNotBuilt(QStringLiteral("标记注销会员"));
}

int CDBLocal::SplitMultiCopyBooks()
{
    return StepNotBuilt(QStringLiteral("拆分多册图书"));
}
