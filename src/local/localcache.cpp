#include "local/localcache.h"
#include "data/store/orgstore.h"
#include "local/localtxn.h"

#include "data/appcache.h"
#include "data/records/columntable.h"
#include "data/dbremote.h"
#include "data/text/pinyin.h"
#include "data/records/recordstore.h"
#include "data/text/textutil.h"
#include "local/dblocal.h"
#include "local/sqltext.h"
#include "platform/progressinfo.h"

#include <cstdint>
#include <exception>
#include <iterator>
#include <thread>

namespace {

QString TrimFront(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

QString TrimBack(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    return text.left(n);
}

// Puts the record into its branch's map, making the branch's holder when it has none yet.
// Rows mostly come in ascending id, so the end of the map is tried first.
template <class Rec>
void File(AppCache& cache, int branchId, int id, std::unique_ptr<Rec> rec,
          RecordMap<Rec> BranchCache::*map)
{
    std::unique_ptr<BranchCache>& holder = cache.branches[branchId];
    if (!holder)
        holder = std::make_unique<BranchCache>(branchId);
    RecordMap<Rec>& records = (*holder).*map;
    records.insert_or_assign(records.end(), id, std::move(rec));
}

// A card repeats its member's number, name, initials and phone: where they are the same,
// the card shares the member's texts instead of holding copies.
void ShareMemberTexts(const AppCache& cache, MemberCardRec& card)
{
    const BranchCache* branch = cache.FindBranch(card.uLibId);
    const MemberRec* member = branch ? branch->FindMember(card.uMemId) : nullptr;
    if (!member)
        return;
    auto share = [](CompactText& text, const CompactText& same) {
        if (text == same)
            text = same;
    };
    share(card.strMemCId, member->mem_strCardId);
    share(card.strMemName, member->mem_strName);
    share(card.strJianPin, member->mem_strJianPin);
    share(card.strMemPhone, member->mem_strPhone);
}

// The texts a card holds alone (neither its member's nor a value that many cards repeat, which
// the row reader shares) move to the run's arena: back to back in its blocks instead of a heap
// block each. The rare texts stay as they are.
void KeepOwnTexts(MemberCardRec& card, TextArena& arena)
{
    for (CompactText* text : {&card.strMemCId, &card.strMemName, &card.strJianPin, &card.strMemPhone, &card.strTpName,
                          &card.strAddDate, &card.strExpDate, &card.strAddOper, &card.strEditDate, &card.strEditOper}) {
        // Shared, literal and arena texts are never detached.
        if (text->isEmpty() || !text->isDetached())
            continue;
        const QByteArray utf8 = text->toUtf8();
        *text = arena.Keep(utf8.constData(), utf8.size());
    }
}

// A load reads its table once from end to end, which a page cache does not speed up: filled,
// it would hold its 2 MB from the load on. While one lives the connection keeps a small one;
// its own size comes back after.
class LoadPageCache {
public:
    explicit LoadPageCache(CDBLocal& store) : store(store)
    {
        // Only the load's speed depends on these.
        FailureIsHarmless(
            store.ReadRows("PRAGMA cache_size", [&](const dbRow& row) { size = row.GetString("cache_size"); }));
        if (!size.isEmpty())
            FailureIsHarmless(store.ExecuteUtf8("PRAGMA cache_size=-128"));
    }
    ~LoadPageCache()
    {
        if (!size.isEmpty())
            FailureIsHarmless(store.ExecuteUtf8(SqlText("PRAGMA cache_size=%d", size.toInt())));
    }
    LoadPageCache(const LoadPageCache&) = delete;
    LoadPageCache& operator=(const LoadPageCache&) = delete;

private:
    CDBLocal& store;
    QString size;
};

// Reads the query's rows into records on one connection.
template <class Rec, class Read>
int ReadRecords(CDBLocal& store, const std::string& sql, Read& read, TextArena* arena,
                std::vector<std::unique_ptr<Rec>>& out)
{
    const LoadPageCache pageCache(store);
    return store.ReadRows(sql, [&](const dbRow& row) { out.push_back(std::make_unique<Rec>(read(row))); }, arena);
}

// A table of many rows is read in two halves of its row ids at once, each on a connection and
// thread of its own: turning rows into records is most of the start-up load's time. The halves
// share only the arenas, which take texts from any thread, and the cache a reader may look in,
// which nothing writes until both have ended. The halves are only a speed-up: whatever stops
// one, the whole table is read on the caller's connection. Each half's row reader keeps up to
// 4,096 texts of a column for sharing, texts that stay in blocks of their own: below four
// times that, the halves would leave most of a table's texts so.
constexpr long long kRowsToSplit = 4 * 4096;

// The lowest and highest row id of the table, each asked alone: asked together, the engine
// scans the table for them. False when the table cannot be read.
bool RowIdBounds(CDBLocal& store, const std::string& table, long long& low, long long& high)
{
    low = 0;
    high = -1;
    return store.ReadRows("select (select min(rowid) from " + table + ") as low, (select max(rowid) from " + table +
                              ") as high",
                          [&](const dbRow& row) {
                              low = row.GetString("low").toLongLong();
                              high = row.GetString("high").toLongLong();
                          }) == 0;
}

template <class Rec, class Read>
int ReadTableInHalves(CDBLocal& store, const std::string& table, const std::string& where, Read read,
                      TextArena* arena, std::vector<std::unique_ptr<Rec>>& out)
{
    const std::string all = "select * from " + table + " where " + where;
    long long low = 0, high = -1;
    // Inside a transaction of the caller's, only the caller's connection sees its changes.
    if (std::thread::hardware_concurrency() < 2 || store.InTransaction() || !RowIdBounds(store, table, low, high) ||
        high - low < kRowsToSplit)
        return ReadRecords(store, all, read, arena, out);
    // The lower half's connection holds the file's shared lock in a read transaction from
    // before the upper half starts until it has ended: no writer commits between the two, so
    // they read one state of the table.
    CDBLocal lowerStore(store.Path());
    lowerStore.SetOneThreadOnly();
    LocalTransaction snapshot(lowerStore);
    if (lowerStore.Open() != 0 || snapshot.Begin() != 0 || !RowIdBounds(lowerStore, table, low, high))
        return ReadRecords(store, all, read, arena, out);
    const std::string middle = std::to_string(low + (high - low) / 2);
    std::vector<std::unique_ptr<Rec>> upper;
    int upperRc = 1, lowerRc = 1;
    {
        const std::jthread upperHalf([&] {
            // Memory running out here would end the program; on the caller's thread, the
            // worker reports it.
            try {
                CDBLocal upperStore(store.Path());
                upperStore.SetOneThreadOnly();
                if (upperStore.Open() == 0)
                    upperRc = ReadRecords(upperStore, all + " and rowid>" + middle, read, arena, upper);
            } catch (const std::exception&) {
                upper.clear();
            }
        });
        lowerRc = ReadRecords(lowerStore, all + " and rowid<=" + middle, read, arena, out);
    }
    if (lowerRc != 0 || upperRc != 0) {
        out.clear();
        return ReadRecords(store, all, read, arena, out);
    }
    out.insert(out.end(), std::make_move_iterator(upper.begin()), std::make_move_iterator(upper.end()));
    return 0;
}

// Reads every row of the table's selection into a record, and files them only once all were
// read: a failed read files nothing. 1 when the read fails.
template <class Rec, class Read, class Key>
int LoadIntoCache(CDBLocal& store, AppCache& cache, const std::string& table, const std::string& where, Read read,
                  Key key, RecordMap<Rec> BranchCache::*map, TextArena* arena = nullptr)
{
    std::vector<std::unique_ptr<Rec>> loaded;
    if (ReadTableInHalves(store, table, where, read, arena, loaded) != 0)
        return 1;
    for (std::unique_ptr<Rec>& rec : loaded) {
        const auto [branch, id] = key(*rec);
        File(cache, branch, id, std::move(rec), map);
    }
    return 0;
}

} // namespace

// ---- writers ----

int ReplacePress(CDBLocal& store, PublisherRec& rec)
{
    rec.ps_strName = rec.ps_strName.trimmed();
    rec.ps_strJianPin = PinyinInitials(rec.ps_strName);
    const BoundSql sql = SqlBind(
        "replace INTO press(ps_uId,ps_strName,ps_strJianPin,ps_strIsbn,ps_strCity,uAsync) VALUES(%d,'%q','%q','%q','%q',1);", {rec.ps_uId, rec.ps_strName, rec.ps_strJianPin, rec.ps_strIsbn,
        rec.ps_strCity});
    return store.ExecuteBound(sql);
}

int ReplaceTeacher(CDBLocal& store, TeacherRec& rec)
{
    rec.strName = TrimFront(rec.strName);
    rec.strCardId = TrimBack(rec.strCardId);
    rec.strJianPin = PinyinInitials(rec.strName);
    // strPwd stays empty: no staff password, not even its hash, goes into the cache file.
    const BoundSql sql = SqlBind(
        "replace INTO t_teacher(uTeacherId,uCompId,strCardId,strName,strJianPin,uSex,bTeacher,strShenFenZheng,"
        "birthDay,strPhone,strPwd,strAddr,uJiaoYuBeiJing,joinDate,strPolitics,strMinZu,strLibId,uRoleId,strRoleName,"
        "strRoleValue,uStatu,addDate,uAddOper,strAddOper,editDate,uEditOper,strEditOper,strRemark,bAllowLogin,uAsync)"
        " VALUES(%d,%d,'%q','%q','%q',%d,%d,'%q','%q','%q','','%q',%d,'%q','%q','%q','%q',%d,'%q','%q',%d,'%q',%d,"
        "'%q','%q',%d,'%q','%q',%d,1);", {rec.uTeacherId, rec.uCompId, rec.strCardId, rec.strName, rec.strJianPin,
        rec.uSex, rec.bTeacher, rec.strShenFenZheng, rec.birthDay, rec.strPhone,
        rec.strAddr, rec.uJiaoYuBeiJing, rec.joinDate, rec.strPolitics,
        rec.strMinZu, rec.strLibId, rec.uRoleId, rec.strRoleName,
        rec.strRoleValue, rec.uStatu, rec.addDate, rec.uAddOper, rec.strAddOper,
        rec.editDate, rec.uEditOper, rec.strEditOper, rec.strRemark,
        rec.bAllowLogin});
    return store.ExecuteBound(sql);
}

namespace {

// A record's cache row, written whole by one statement prepared once for every row.
template <class Rec>
class CacheRowWriter {
public:
    CacheRowWriter(CDBLocal& store, const ColumnTable<Rec>& table)
        : row(table.Select(kInCache)), statement(store, row.ReplaceInto(table.CacheTable(), table.CacheFlag()))
    {
    }
    int Write(const Rec& rec)
    {
        if (const int rc = statement.PrepareCode(); rc != 0)
            return rc;
        statement.BindAll(row.CacheValues(rec));
        return statement.Run();
    }

private:
    ColumnSet<Rec> row;
    LocalStatement statement;
};

// One row by a writer of its own; a closed store is opened for it. -1 when it cannot be opened.
template <class Rec>
int WriteCacheRow(CDBLocal& store, const ColumnTable<Rec>& table, const Rec& rec)
{
    const bool opened = !store.IsOpen();
    if (opened && store.Open() != 0)
        return -1;
    const int rc = CacheRowWriter<Rec>(store, table).Write(rec);
    if (opened)
        FailureIsHarmless(store.Close());
    return rc;
}

} // namespace

int ReplaceCardType(CDBLocal& store, const CardTypeRec& rec)
{
    const int rc = WriteCacheRow(store, CardTypeColumns(), rec);
    return rc == -1 ? 1 : rc;
}

int ReplaceMember(CDBLocal& store, const MemberRec& rec)
{
    const int rc = WriteCacheRow(store, MemberColumns(), rec);
    return rc == -1 ? 5 : rc == 0 ? 0 : 4;
}

namespace {

// Empties the card table and writes each card handed over by forEach, in one transaction.
template <class ForEach>
int RewriteCardTable(CDBLocal& store, ForEach forEach)
{
    LocalTransaction txn(store);
    int rc = txn.Begin();
    if (rc != 0)
        return rc;
    rc = store.ExecuteUtf8("delete from membkcards;");
    if (rc != 0)
        return rc;
    CacheRowWriter<MemberCardRec> writer(store, CardColumns());
    forEach([&](const MemberCardRec& card) { return rc = writer.Write(card); });
    if (rc == 0)
        rc = txn.Commit();
    return rc;
}

} // namespace

int ReplaceCard(CDBLocal& store, const MemberCardRec& rec)
{
    const int rc = WriteCacheRow(store, CardColumns(), rec);
    return rc == -1 ? 1 : rc;
}

int DeleteLocalMember(CDBLocal& store, const MemberRec& rec)
{
    LocalTransaction txn(store);
    int rc = txn.Begin();
    if (rc != 0)
        return rc;
    rc = store.ExecuteUtf8(SqlText("delete from member where mem_uLibId=%d and mem_uId=%d ;", rec.mem_uLibId, rec.mem_uId));
    if (rc == 0)
        rc = store.ExecuteUtf8(SqlText("Delete from membkcards where uMemId=%d ;", rec.mem_uId));
    if (rc == 0)
        rc = txn.Commit();
    return rc;
}

// ---- loaders ----

int LoadLocalMembers(CDBLocal& store, AppCache& cache, bool currentBranchOnly)
{
    if (cache.membersLoaded)
        return 0;
    const std::string where = currentBranchOnly ? SqlText("mem_uLibId=%d", cache.curBranchId)
                                                : SqlText("mem_uCompId=%d", cache.companyId);
    if (LoadIntoCache(
            store, cache, "member", where, [](const dbRow& row) { return MemberRec::FromLocalRow(row); },
            [](const MemberRec& m) { return std::pair(m.mem_uLibId, m.mem_uId); }, &BranchCache::members,
            &RunOneByteTextArena()) != 0)
        return 1;
    cache.membersLoaded = 1;
    return 0;
}

int LoadLocalCards(CDBLocal& store, AppCache& cache)
{
    return LoadCardsIntoCache(store, cache, SqlText("uCompId=%d and uStatu<9", cache.companyId));
}

int LoadCardsIntoCache(CDBLocal& store, AppCache& cache, const std::string& where)
{
    if (cache.cardsLoaded)
        return 0;
    // Cached rows keep their stored status: the expiry rule belongs to server rows.
    return LoadIntoCache(
        store, cache, "membkcards", where,
        [&](const dbRow& row) {
            MemberCardRec card = MemberCardRec::FromLocalRow(row);
            ShareMemberTexts(cache, card);
            KeepOwnTexts(card, RunTextArena());
            return card;
        },
        [](const MemberCardRec& c) { return std::pair(c.uLibId, c.uId); }, &BranchCache::cards);
}

int LoadLocalCardTypes(CDBLocal& store, AppCache& cache)
{
    if (cache.cardTypesLoaded)
        return 0;
    if (LoadIntoCache(
            store, cache, "memtype", SqlText("mt_ucompid=%d", cache.companyId),
            [](const dbRow& row) { return CardTypeRec::FromLocalRow(row); },
            [](const CardTypeRec& t) { return std::pair(t.mt_uLibId, t.mt_uId); }, &BranchCache::cardTypes) != 0)
        return 1;
    cache.cardTypesLoaded = 1;
    return 0;
}

int SaveCachedCardsToLocal(CDBLocal& store, const AppCache& cache)
{
    return RewriteCardTable(store, [&](auto write) {
        for (const auto& [branchId, branch] : cache.branches)
            for (const auto& [id, card] : branch->cards)
                if (write(*card) != 0)
                    return;
    });
}

std::vector<MemberCardRec> CachedCardsInOrder(const AppCache& cache)
{
    CachedCardCopy copy;
    copy.Step(cache, SIZE_MAX);
    return std::move(copy.Cards());
}

bool CachedCardCopy::Step(const AppCache& cache, std::size_t count)
{
    if (!m_started) {
        size_t total = 0;
        for (const auto& [branchId, branch] : cache.branches)
            total += branch ? branch->cards.size() : 0;
        m_cards.reserve(total);
        m_started = true;
    }
    // The cursors are ids, not iterators: between steps the maps may change.
    while (!m_done && count > 0) {
        auto b = m_inBranch ? cache.branches.lower_bound(m_branchId) : cache.branches.begin();
        if (b == cache.branches.end()) {
            m_done = true;
            break;
        }
        if (!m_inBranch || b->first != m_branchId) {
            m_branchId = b->first;
            m_inBranch = true;
            m_haveCard = false;
        }
        bool branchDone = true;
        if (b->second) {
            const RecordMap<MemberCardRec>& cards = b->second->cards;
            auto c = m_haveCard ? cards.upper_bound(m_lastCardId) : cards.begin();
            for (; c != cards.end() && count > 0; ++c, --count) {
                if (c->second)
                    m_cards.push_back(*c->second);
                m_lastCardId = c->first;
                m_haveCard = true;
            }
            branchDone = c == cards.end();
        }
        if (branchDone) {
            const auto next = std::next(b);
            if (next == cache.branches.end()) {
                m_done = true;
                break;
            }
            m_branchId = next->first;
            m_haveCard = false;
        }
    }
    return m_done;
}

int SaveCardsToLocal(CDBLocal& store, const std::vector<MemberCardRec>& cards)
{
    return RewriteCardTable(store, [&](auto write) {
        for (const MemberCardRec& card : cards)
            if (write(card) != 0)
                return;
    });
}

// ---- the start-up cache load ----

void LoadCacheThread(WindowHandle owner, CDBLocal* store, int companyId, int branchId)
{
    auto fail = [owner](CacheLoadFailure why, const QString& reason) {
        PostUm(owner, UM_LOAD_DONE, 0, why, reason);
    };
    if (!store) {
        fail(kLoadNoLocalStore, QString());
        return;
    }
    // The worker fills a cache of its own; the window adopts it on UM_LOAD_DONE 2.
    auto loaded = std::make_shared<AppCache>();
    loaded->companyId = companyId;
    loaded->curBranchId = branchId;
    AppCache& cache = *loaded;
    PostUm(owner, UM_SYNC_PROGRESS, 0, 0, ProgressInfo{4, QStringLiteral("正在加载缓存")});

    {
        auto remote = OpenRemoteStore();
        if (!remote) {
            fail(kLoadServerGone, QString());
            return;
        }
        if (COrgStore(*remote).LoadBranchesIntoCache(cache) != 0) {
            fail(kLoadBranchesFailed, remote->GetLastErrorText());
            return;
        }
    }

    if (LoadLocalMembers(*store, cache, false) != 0) {
        fail(kLoadCacheUnreadable, store->GetLastErrorText());
        return;
    }
    PostUm(owner, UM_SYNC_PROGRESS, 1, 0);
    if (!cache.cardsLoaded) {
        if (LoadLocalCards(*store, cache) != 0) {
            fail(kLoadCacheUnreadable, store->GetLastErrorText());
            return;
        }
        PostUm(owner, UM_SYNC_PROGRESS, 2, 0);
    }
    if (LoadLocalCardTypes(*store, cache) != 0) {
        fail(kLoadCacheUnreadable, store->GetLastErrorText());
        return;
    }
    PostUm(owner, UM_SYNC_PROGRESS, 3, 0);
    cache.cardsLoaded = 1;
    PostUm(owner, UM_LOAD_DONE, 2, 0, loaded);
}
