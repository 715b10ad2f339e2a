// The member list's load of 200,000 members of four branches into the application cache,
// against a raw C API fetch of the same rows; and the merge of a member with 1,000 loans and
// 1,000 payments, against a hand-written transaction of the same updates.
#include "benchstores.h"
#include "pairbench.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/textutil.h"
#include "members/membermerge.h"
#include "members/memberlistlogic.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>
#include <string>

namespace {

constexpr int kMembers = 200000;
constexpr int kBranches = 4;
constexpr int kRows = 1000;
constexpr int kKept = 900001;
constexpr int kMerged = 900002;
using pairbench::Die;

volatile long g_sink = 0;

void Exec(CDBRemote& s, const std::string& sql)
{
    if (s.ExecuteUtf8(sql) != 0)
        Die(s.GetLastErrorText().toStdString());
}

// The same rows as the records a hand-written loader keeps: every cell decoded into a text,
// the rows filed by member id.
long RawRecords(MYSQL* c, const std::string& sql)
{
    if (mysql_real_query(c, sql.data(), sql.size()) != 0)
        Die(mysql_error(c));
    MYSQL_RES* res = mysql_store_result(c);
    const unsigned fields = mysql_num_fields(res);
    unsigned idColumn = 0;
    const MYSQL_FIELD* names = mysql_fetch_fields(res);
    for (unsigned f = 0; f < fields; ++f) {
        if (std::string(names[f].name) == "mem_uId")
            idColumn = f;
    }
    std::map<int, std::unique_ptr<std::vector<QString>>> rows;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        unsigned long* len = mysql_fetch_lengths(res);
        auto texts = std::make_unique<std::vector<QString>>();
        texts->reserve(fields);
        for (unsigned f = 0; f < fields; ++f)
            texts->push_back(row[f] ? QString::fromUtf8(row[f], static_cast<qsizetype>(len[f])) : QString());
        rows[row[idColumn] ? std::atoi(row[idColumn]) : 0] = std::move(texts);
    }
    mysql_free_result(res);
    return static_cast<long>(rows.size());
}

void ResetMerge(CDBRemote& s)
{
    Exec(s, StrFormat("delete from member where mem_uId in (%d,%d)", kKept, kMerged));
    Exec(s, StrFormat("insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_dYuE) values"
                      "(%d,1,1,'合并甲',10),(%d,1,2,'合并甲',5)", kKept, kMerged));
    Exec(s, StrFormat("update bkbrow set bkbor_uMemId=%d, bkbor_uMemLibId=2 where bkbor_uMemId=%d", kMerged, kKept));
    Exec(s, StrFormat("update liushui set ls_uMemId=%d where ls_uMemId=%d", kMerged, kKept));
}

} // namespace

int main()
{
    pairbench::BenchStores stores;
    CDBRemote& admin = stores.admin;
    CDBRemote& raw = stores.raw;
    CDBRemote& program = stores.program;
    Exec(admin, "set max_recursive_iterations = 1000000");
    Exec(admin, StrFormat("insert into member(mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strPhone,"
                          " mem_strBirth, mem_uSex, mem_strRemark, mem_strAddDate)"
                          " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                          " select i, 1, 1 + i %% %d, concat('HY', lpad(i, 8, '0')), concat('读者', i),"
                          " concat('138', lpad(i, 8, '0')), '2010-01-01', i %% 2, if(i %% 20 = 0, '常来', ''),"
                          " '2024-01-01 08:00:00' from n",
                          kMembers, kBranches));

    // ---- the load ----
    const std::string own = StrFormat("select %s from member where mem_ulibId=1", kMemberColumns);
    const std::string others =
        StrFormat("select %s from member where mem_uCompId=1 and mem_ulibId<>1", kMemberColumns);
    auto fresh = [] {
        auto cache = std::make_unique<AppCache>();
        for (int b = 1; b <= kBranches; ++b)
            cache->branches[b] = std::make_unique<BranchCache>(b);
        return cache;
    };
    std::unique_ptr<AppCache> cache = fresh();
    auto programLoad = [&] {
            RecordMap<MemberRec> first, rest;
            if (ReadMembersOfBranch(program, 1, first) != 0 || ReadMembersOfOtherBranches(program, 1, 1, rest) != 0)
                Die(program.GetLastErrorText().toStdString());
            AdoptBranchMembers(*cache, 1, std::move(first));
            AdoptOtherBranchMembers(*cache, 1, std::move(rest));
    };
    const pairbench::Figures load = pairbench::Run(
        "load", 7, [&] { g_sink = RawRecords(raw.Handle(), own) + RawRecords(raw.Handle(), others); }, programLoad,
        [&] { cache = fresh(); });
    cache = fresh();
    programLoad();
    long cached = 0;
    for (const auto& [id, b] : cache->branches)
        cached += static_cast<long>(b->members.size());
    if (cached != kMembers)
        Die("the cache does not hold every member");
    std::printf("load of %d members in %d branches: program median %.1f ms, raw median %.1f ms;"
                " ratio min %.2f median %.2f (goal <= 1.5)\n",
                kMembers, kBranches, load.programMedianMs, load.rawMedianMs, load.ratioMin, load.ratioMedian);

    // ---- the merge ----
    Exec(admin, StrFormat("insert into bkbrow(bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId)"
                          " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                          " select 1, 2, 2, %d from n", kRows, kMerged));
    Exec(admin, StrFormat("insert into liushui(ls_uCompId, ls_uLibId, ls_uMemId, ls_fXianJin)"
                          " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                          " select 1, 2, %d, 1 from n", kRows, kMerged));
    auto mergeCache = fresh();
    auto setup = [&] {
        ResetMerge(admin);
        mergeCache = fresh();
        for (int id : {kKept, kMerged}) {
            auto m = program.GetMember(id);
            if (!m)
                Die("no merge member");
            mergeCache->PutCachedMember(std::move(m));
        }
    };
    auto handWritten = [&] {
        MYSQL* c = raw.Handle();
        std::string sql[] = {
            "begin",
            StrFormat("update member set mem_dYuE=15 where mem_uId=%d", kKept),
        };
        for (const std::string& s : sql)
            if (mysql_real_query(c, s.data(), s.size()) != 0)
                Die(mysql_error(c));
        for (const MemberReference& ref : MemberReferences()) {
            std::string s = StrFormat("update %s set %s=%d where %s=%d", ref.table, ref.column, kKept, ref.column, kMerged);
            if (mysql_real_query(c, s.data(), s.size()) != 0)
                Die(mysql_error(c));
        }
        for (const std::string& s : {StrFormat("delete from member where mem_uId=%d", kMerged), std::string("commit")})
            if (mysql_real_query(c, s.data(), s.size()) != 0)
                Die(mysql_error(c));
    };
    const pairbench::Figures merge = pairbench::Run(
        "merge", 15, handWritten,
        [&] {
            const MergeOutcome out = MergeMemberList(program, *mergeCache, {kKept, kMerged});
            if (out.merged != 1)
                Die("the merge failed");
        },
        setup);
    std::printf("merge of a member with %d loans and %d payments: program median %.1f ms (goal under 1000 ms),"
                " raw median %.1f ms; ratio min %.2f median %.2f\n",
                kRows, kRows, merge.programMedianMs, merge.rawMedianMs, merge.ratioMin, merge.ratioMedian);
    return 0;
}
