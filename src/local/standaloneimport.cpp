// The stand-alone import: the rows of an old single-workstation database file into the
// current branch on the server.
//
// Each step writes its kind in one remote transaction, so a failed or stopped step leaves
// none of its rows behind. Rows are recognised again by their keys, so a second run replaces
// what the first wrote instead of adding to it: the kinds the server keys by branch and id
// (card types, cards, shelves, copies, loans, sales, deposits) keep their old ids, categories
// keep their codes, shared titles are found by name and ISBN, publishers by name; the kinds
// whose server ids are not the branch's own (members, whose id names one member of the
// company; cash flow, vouchers, the dictionary values, whose old ids repeat across classes)
// get new ids, and the table importmap remembers which old id became which. The rows naming a
// member name its new id.

#include "data/store/bookstore.h"
#include "data/store/catalogstore.h"
#include "data/store/circulationstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "local/datatransfer.h"

#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/text/pinyin.h"
#include "data/rowbatch.h"
#include "data/text/textutil.h"
#include "local/couponrow.h"
#include "local/dblocal.h"
#include "local/localtxn.h"
#include "local/oldrows.h"
#include "local/sqltext.h"
#include "platform/debugout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

namespace {

// Step numbers, as the job runs them.
enum ImportStep : int {
    kStepCardTypes = 1,
    kStepMembers,
    kStepShelves,
    kStepCategories,
    kStepVariants,
    kStepPublishers,
    kStepBooks,
    kStepDeposits,
    kStepBorrows,
    kStepSales,
    kStepCoupons,
    kStepCashFlow,
};

// What each step brings, as the report names it.
const char16_t* const kStepKinds[] = {
    u"",       u"书卡类型", u"会员和会员卡", u"书架",     u"图书分类", u"基础参数", u"出版社",
    u"图书",   u"押金",     u"借书记录",     u"售书记录", u"代金券",   u"流水",
};

// The earlier steps whose rows a step's rows point at: without them its rows would arrive
// orphaned (loans of members the server never got, books whose publishers were not renumbered).
std::vector<int> StepNeeds(int step)
{
    switch (step) {
    case kStepMembers:
        return {kStepCardTypes};
    case kStepBooks:
        return {kStepShelves, kStepCategories, kStepVariants, kStepPublishers};
    case kStepDeposits:
    case kStepCoupons:
    case kStepCashFlow:
        return {kStepMembers};
    case kStepBorrows:
    case kStepSales:
        return {kStepMembers, kStepBooks};
    default:
        return {};
    }
}

// The old layout's statuses of loans and copies before the upgrade renamed them.
int ImportedLoanStatus(int old)
{
    return old == 1 ? kBorrowReturned : old == 2 ? kBorrowLent : old;
}

constexpr int kCopyLent = 3;
constexpr int kCopySold = 5;

std::string VariantKind(int classId)
{
    return StrFormat("var%d", classId);
}

// The bcrypt hashes of the passwords, worked out on a few threads: hashing is slow by design,
// and a file holds thousands of members. Empty passwords stay empty. False when a hash failed
// or a stop was requested.
bool HashAll(std::vector<QString>& passwords, const std::atomic<bool>& stop)
{
    const size_t count = passwords.size();
    const size_t threads = std::max<size_t>(1, std::min<size_t>(4, std::thread::hardware_concurrency()));
    std::vector<std::future<bool>> parts;
    for (size_t t = 0; t < threads; ++t) {
        parts.push_back(std::async(std::launch::async, [&, t] {
            for (size_t i = t; i < count; i += threads) {
                if (stop.load())
                    return false;
                if (passwords[i].isEmpty())
                    continue;
                const std::string hash = HashPassword(passwords[i]);
                if (hash.empty())
                    return false;
                passwords[i] = QString::fromStdString(hash);
            }
            return true;
        }));
    }
    bool ok = true;
    for (auto& part : parts)
        ok = part.get() && ok;
    return ok;
}

// A whole-result table of the old file; false when the query failed.
struct OldTable {
    SqliteTable cells;
    int rows = 0;
    int cols = 0;
    bool Read(CDBLocal& local, const char* sql)
    {
        QString message;
        return local.GetTableUtf8(sql, cells, rows, cols, message) == 0;
    }
};

} // namespace

// ---- the frame of every step ----

int CDataTransfer::ImportRows(int step, const QString& text, int count, const std::function<int(int row)>& writeRow,
                              const std::function<int()>& beforeCommit)
{
    ReportProgress(count, text);
    auto failed = [&] {
        importErrors[step] = StopRequested() ? QStringLiteral("已停止") : remote->GetLastErrorText();
        OutputDebugText(text + QStringLiteral(" ") + importErrors[step] + QStringLiteral("\r\n"));
        remote->RollbackKeepingError();
        return 1;
    };
    if (StopRequested() || remote->Begin() != 0)
        return failed();
    for (int i = 0; i < count; ++i) {
        PostRowPosition(i + 1, count);
        if (beforeRow)
            beforeRow(step, i);
        if (StopRequested() || writeRow(i) != 0)
            return failed();
    }
    if ((beforeCommit && beforeCommit() != 0) || StopRequested() || remote->Commit() != 0)
        return failed();
    imported[step] = count;
    return 0;
}

int CDataTransfer::ReadFailed(int step, const QString& storeError, bool fromServer)
{
    importErrors[step] = (fromServer ? QStringLiteral("读取服务器数据失败：") : QStringLiteral("读取单机版数据失败：")) +
                         storeError;
    return 1;
}

int CDataTransfer::ReadImportMap(const char* kind, std::map<int, int>& map)
{
    auto result = remote->QueryResult(
        StrFormat("select im_uOldId, im_uNewId from importmap where im_uLibId=%d and im_strKind='%s';", branchId, kind), 1);
    if (!result)
        return 1;
    while (auto row = result->FetchRow())
        map[row->GetIntAt(0)] = row->GetIntAt(1);
    return 0;
}

int CDataTransfer::WriteImportMap(const char* kind, int oldId, int newId)
{
    return remote->ExecuteUtf8(StrFormat("replace into importmap(im_uLibId, im_strKind, im_uOldId, im_uNewId)"
                                         " values(%d, '%s', %d, %d);",
                                         branchId, kind, oldId, newId));
}

// ---- the job ----

int CDataTransfer::ImportStandalone()
{
    imported.fill(0);
    importRan.fill(false);
    importFailed.fill(false);
    importErrors.fill(QString());
    if (!remote || !remote->IsOpen() || !local || (!local->IsOpen() && local->Open() != 0))
        return 0;
    int (CDataTransfer::*const steps[])() = {
        &CDataTransfer::ImportCardTypes, &CDataTransfer::ImportMembers,  &CDataTransfer::ImportShelves,
        &CDataTransfer::ImportCategories, &CDataTransfer::ImportVariants, &CDataTransfer::ImportPublishers,
        &CDataTransfer::ImportBooks,     &CDataTransfer::ImportDeposits, &CDataTransfer::ImportBorrows,
        &CDataTransfer::ImportSales,     &CDataTransfer::ImportCoupons,  &CDataTransfer::ImportCashFlow,
    };
    int step = 0;
    for (auto run : steps) {
        ++step;
        if (StopRequested())
            break;
        // A failed step is rolled back whole; the next one goes on unless it needs it.
        QStringList unmet;
        for (int need : StepNeeds(step))
            if (!importRan[need] || importFailed[need])
                unmet << QString::fromUtf16(kStepKinds[need]);
        if (!unmet.isEmpty()) {
            importErrors[step] = QStringLiteral("%1未导入").arg(unmet.join(QStringLiteral("、")));
            continue;
        }
        importRan[step] = true;
        importFailed[step] = (this->*run)() != 0;
        if (importFailed[step] && importErrors[step].isEmpty())
            importErrors[step] = StopRequested() ? QStringLiteral("已停止") : remote->GetLastErrorText();
    }
    return 0;
}

int CDataTransfer::ImportCardTypes()
{
    std::vector<std::unique_ptr<CardTypeRec>> types;
    if (local->ListOldCardTypes(types, "SELECT * from membertype ") != 0)
        return ReadFailed(kStepCardTypes, local->GetLastErrorText(), false);
    return ImportRows(kStepCardTypes, QStringLiteral("正在转换书卡类型……"), static_cast<int>(types.size()), [&](int i) {
        CardTypeRec& t = *types[i];
        t.mt_uLibId = branchId;
        t.mt_uCompId = companyId;
        t.uOperId = operatorId;
        const int rc = remote->ExecuteUtf8(StrFormat(
            "replace into MemType(mt_uId,mt_uLibId ,mt_uCompId ) values( %d , %d ,%d );", t.mt_uId, branchId, companyId));
        return rc != 0 ? rc : CMemberStore(*remote).UpdateCardType(t);
    });
}

int CDataTransfer::ImportMembers()
{
    std::vector<std::unique_ptr<OldMemberEntry>> members;
    if (local->ListOldMembers(members, "SELECT * from fullMemView") != 0)
        return ReadFailed(kStepMembers, local->GetLastErrorText(), false);
    std::map<int, int> known;
    if (ReadImportMap("member", known) != 0)
        return ReadFailed(kStepMembers, remote->GetLastErrorText(), true);
    // A member already on the server keeps the password it holds there (it may have been
    // changed since the first run); only new members' passwords are hashed.
    struct ServerMember {
        QString password;
        QString number;
    };
    std::map<int, ServerMember> stored;
    {
        auto result = remote->QueryResult(
            StrFormat("select mem_uId, mem_strPwd, mem_strCardId from member where mem_uLibId=%d;", branchId), 1);
        if (!result)
            return ReadFailed(kStepMembers, remote->GetLastErrorText(), true);
        while (auto row = result->FetchRow())
            stored[row->GetIntAt(0)] = {row->GetStringAt(1), row->GetStringAt(2)};
    }
    // Each file member's server id: the one an earlier run gave it, its old id where an import
    // that kept ids wrote it (the same number in the same branch), else 0 (a new id).
    memberIds.clear();
    std::vector<int> serverIds(members.size(), 0);
    std::vector<QString> passwords;
    std::vector<size_t> toHash;
    for (size_t i = 0; i < members.size(); ++i) {
        MemberRec& m = members[i]->member;
        const int oldId = m.mem_uId;
        if (m.mem_strCardId.isEmpty())
            m.mem_strCardId = QString::asprintf("HY%08d", oldId); // printed from the old id
        if (auto it = known.find(oldId); it != known.end() && stored.count(it->second))
            serverIds[i] = it->second;
        else if (auto same = stored.find(oldId); same != stored.end() && same->second.number == m.mem_strCardId)
            serverIds[i] = oldId;
        if (serverIds[i] != 0) {
            memberIds[oldId] = serverIds[i];
            m.EditRare().mem_strPwd = stored[serverIds[i]].password;
        } else if (!m.Rare().mem_strPwd.isEmpty() && !IsPasswordHash(WideToUtf8(m.Rare().mem_strPwd))) {
            // The upgrade chain hashed the file's passwords; a file of the old program may
            // still hold clear ones.
            toHash.push_back(i);
            passwords.push_back(m.Rare().mem_strPwd);
        }
    }
    if (!passwords.empty()) {
        ReportProgress(0, QStringLiteral("正在转换会员信息……"));
        if (!HashAll(passwords, *stopFlag))
            return 1;
        for (size_t k = 0; k < toHash.size(); ++k)
            members[toHash[k]]->member.EditRare().mem_strPwd = passwords[k];
    }
    RowBatch memberRows(*remote, CDBRemote::MemberReplaceHead(), CDBRemote::MemberReplaceMarks());
    RowBatch cardRows(*remote, CDBRemote::CardReplaceHead(), CDBRemote::CardReplaceMarks());
    RowBatch mapRows(*remote, "replace into importmap(im_uLibId, im_strKind, im_uOldId, im_uNewId) values",
                     StrFormat("(%d, 'member', ?, ?)", branchId));
    std::vector<int> oldIds(members.size());
    for (size_t i = 0; i < members.size(); ++i)
        oldIds[i] = members[i]->member.mem_uId;
    // The branch's live card numbers, locked to the commit (no desk gives one meanwhile): a card
    // replaced onto a number another card holds would delete that card by the number's key.
    // Compared as the key's collation does, case and trailing spaces aside.
    auto numberKey = [](const QString& number) {
        QString key = number.toCaseFolded();
        while (key.endsWith(QLatin1Char(' ')))
            key.chop(1);
        return key;
    };
    QHash<QString, int> liveNumbers;
    auto lockLiveNumbers = [&] {
        auto result = remote->QueryResult(
            StrFormat("select uId, strMemCId from memBkCards where uLibId=%d and strNumberKey is not null for update;", branchId),
            1);
        if (!result)
            return 1;
        while (auto row = result->FetchRow())
            liveNumbers.insert(numberKey(row->GetStringAt(1)), row->GetIntAt(0));
        return 0;
    };
    // The member's card once its server id is known. The old layout kept the one card of a
    // member inside the member row; the card keeps its old id (a serial of the branch).
    auto addCard = [&](size_t i) {
        OldMemberEntry& e = *members[i];
        MemberCardRec card = MemberCardRec::FromOldMember(e.member, e.type);
        card.uId = oldIds[i];
        card.strExpDate = card.strExpDate.left(10);
        card.strAddDate = card.strAddDate.left(10);
        if (card.uStatu < kCardClosed && !card.strMemCId.isEmpty()) {
            const QString key = numberKey(card.strMemCId);
            if (const auto held = liveNumbers.constFind(key); held != liveNumbers.constEnd() && held.value() != card.uId)
                return remote->RefuseWith(QStringLiteral("卡号%1已被本馆的其他书卡使用").arg(card.strMemCId));
            liveNumbers.insert(key, card.uId);
        }
        return cardRows.Add(remote->CardReplaceRow(card));
    };
    // New members take the server's next ids, read back in the order the rows went.
    std::vector<size_t> waiting;
    size_t nextWaiting = 0;
    RowBatch newRows(*remote, CDBRemote::MemberReplaceHead(), CDBRemote::MemberReplaceMarks(), " returning mem_uId",
                     [&](int id) {
                         if (nextWaiting >= waiting.size() || id <= 0)
                             return remote->RefuseWith(QStringLiteral("会员编号分配失败"));
                         const size_t i = waiting[nextWaiting++];
                         members[i]->member.mem_uId = id;
                         memberIds[oldIds[i]] = id;
                         const int rc = mapRows.Add({std::to_string(oldIds[i]), std::to_string(id)});
                         return rc != 0 ? rc : addCard(i);
                     });
    return ImportRows(
        kStepMembers, QStringLiteral("正在转换会员信息……"), static_cast<int>(members.size()),
        [&](int i) {
            if (i == 0)
                if (const int rc = lockLiveNumbers(); rc != 0)
                    return rc;
            MemberRec& m = members[i]->member;
            m.mem_uLibId = branchId;
            m.mem_uCompId = companyId;
            m.mem_uId = serverIds[i]; // 0: the server gives the id
            std::vector<std::string> row;
            if (const int rc = remote->MemberReplaceRow(m, row); rc != 0)
                return rc;
            if (serverIds[i] == 0) {
                waiting.push_back(static_cast<size_t>(i));
                return newRows.Add(std::move(row));
            }
            int rc = memberRows.Add(std::move(row));
            if (const auto was = known.find(oldIds[i]); rc == 0 && (was == known.end() || was->second != serverIds[i]))
                rc = mapRows.Add({std::to_string(oldIds[i]), std::to_string(serverIds[i])});
            return rc != 0 ? rc : addCard(static_cast<size_t>(i));
        },
        [&] {
            int rc = memberRows.Flush();
            if (rc == 0)
                rc = newRows.Flush();
            if (rc == 0)
                rc = cardRows.Flush();
            if (rc == 0)
                rc = mapRows.Flush();
            // A referrer of the file names its new id (none when it is not among the members).
            for (size_t i = 0; rc == 0 && i < members.size(); ++i) {
                const MemberRec& m = members[i]->member;
                if (m.uReferrer == 0)
                    continue;
                const auto ref = memberIds.find(m.uReferrer);
                const int now = ref != memberIds.end() ? ref->second : 0;
                if (now != m.uReferrer)
                    rc = remote->ExecuteUtf8(StrFormat("update member set uReferrer=%d where mem_uLibId=%d and mem_uId=%d;",
                                                       now, branchId, m.mem_uId));
            }
            return rc;
        });
}

int CDataTransfer::ImportedMemberId(int oldId) const
{
    if (oldId <= 0)
        return oldId; // -1: a buyer who is no member; 0: none
    const auto it = memberIds.find(oldId);
    return it != memberIds.end() ? it->second : 0;
}

int CDataTransfer::ImportShelves()
{
    std::vector<std::unique_ptr<ShelfRec>> shelves;
    const int rc = local->ReadRows("select * from shujia", [&](const dbRow& row) {
        shelves.push_back(std::make_unique<ShelfRec>(ShelfRec::FromOldLocalRow(row, branchId)));
    });
    if (rc != 0)
        return ReadFailed(kStepShelves, local->GetLastErrorText(), false);
    if (shelves.empty())
        return 0;
    ReportProgress(static_cast<int>(shelves.size()), QStringLiteral("正在转换书架信息……"));
    if (remote->Begin() != 0)
        return 1;
    for (auto& s : shelves) {
        s->uCompId = companyId;
        if (StopRequested() || CCatalogStore(*remote).SaveShelf(*s) != 0) {
            remote->RollbackKeepingError();
            return 1;
        }
    }
    if (remote->Commit() != 0) {
        remote->RollbackKeepingError();
        return 1;
    }
    imported[kStepShelves] = static_cast<int>(shelves.size());
    return 0;
}

int CDataTransfer::ImportCategories()
{
    OldTable table;
    if (!table.Read(*local, "SELECT * from bookCls; "))
        return ReadFailed(kStepCategories, local->GetLastErrorText(), false);
    return ImportRows(kStepCategories, QStringLiteral("正在转换图书分类……"), table.rows, [&](int i) {
        BookClsRec c = BookClsFromOldRow(table.cells.get(), table.cols, i + 1);
        c.bkCls_uLibId = branchId;
        return CCatalogStore(*remote).SaveCategory(c);
    });
}

int CDataTransfer::ImportVariants()
{
    std::vector<std::unique_ptr<VariantRec>> values;
    if (local->ReadRows("SELECT * from variants; ", [&](const dbRow& row) {
            values.push_back(std::make_unique<VariantRec>(VariantRec::FromOldLocalRow(row, branchId)));
        }) != 0)
        return ReadFailed(kStepVariants, local->GetLastErrorText(), false);
    // The old ids count within a class, the server's over all classes of the branch: every
    // value gets a server id of its own, remembered per class.
    std::map<int, std::map<int, int>> known;
    for (int cls = kVarHoldingType; cls <= kVarEdition; ++cls)
        if (ReadImportMap(VariantKind(cls).c_str(), known[cls]) != 0)
            return ReadFailed(kStepVariants, remote->GetLastErrorText(), true);
    return ImportRows(kStepVariants, QStringLiteral("正在转换基础参数……"), static_cast<int>(values.size()), [&](int i) {
        VariantRec v = *values[i];
        const int oldId = v.var_uId;
        auto& map = known[v.var_uClsId];
        auto it = map.find(oldId);
        v.var_uId = it != map.end() ? it->second : 0;
        const int rc = CCatalogStore(*remote).ReplaceVariant(v); // id 0 adds the value
        if (rc != 0)
            return rc;
        map[oldId] = v.var_uId;
        return WriteImportMap(VariantKind(v.var_uClsId).c_str(), oldId, v.var_uId);
    });
}

int CDataTransfer::ImportPublishers()
{
    std::vector<std::unique_ptr<PublisherRec>> server;
    if (CCatalogStore(*remote).ListPresses(server) != 0)
        return ReadFailed(kStepPublishers, remote->GetLastErrorText(), true);
    std::vector<std::unique_ptr<PublisherRec>> own;
    if (local->ReadRows("select * from publisher where uAsync>0;", [&](const dbRow& row) {
            own.push_back(std::make_unique<PublisherRec>(PublisherRec::FromOldLocalRow(row)));
        }) != 0)
        return ReadFailed(kStepPublishers, local->GetLastErrorText(), false);
    if (own.empty())
        return 0;
    // The old file's own publishers are marked as sent, in one change with the server's rows,
    // so that a second run does not take them again. Their ids stay: the books find their
    // publisher by name, and server ids moved into the old file would meet the ids of its
    // other publishers.
    LocalTransaction localTxn(*local);
    if (localTxn.Begin() != 0)
        return ReadFailed(kStepPublishers, local->GetLastErrorText(), false);
    return ImportRows(
        kStepPublishers, QStringLiteral("正在转换出版社……"), static_cast<int>(own.size()),
        [&](int i) {
            PublisherRec& p = *own[i];
            const bool known = std::any_of(server.begin(), server.end(), [&](const auto& s) {
                return s->ps_strName == p.ps_strName && s->ps_uId != 0;
            });
            if (!known) {
                PublisherRec added = p;
                added.ps_uId = 0;
                if (added.ps_strJianPin.isEmpty())
                    added.ps_strJianPin = PinyinInitials(added.ps_strName);
                const int rc = CCatalogStore(*remote).AddPress(added);
                if (rc != 0)
                    return rc;
                server.push_back(std::make_unique<PublisherRec>(added));
            }
            return local->ExecuteUtf8(SqlText("update publisher set uAsync=0 where publish_id=%d;", p.ps_uId));
        },
        // The old file is committed first: a failed local commit leaves the server rolled back.
        [&] { return localTxn.Commit(); });
}

int CDataTransfer::FindOrAddPress(std::vector<std::unique_ptr<PublisherRec>>& list, const QString& rawName)
{
    QString name = rawName.trimmed();
    if (name.contains(QStringLiteral("世纪出版社")) && !name.contains(QStringLiteral("新世纪出版社")))
        name = QStringLiteral("二十一世纪出版社");
    // Short names are real publishers too ("中华书局"); only a book without one has none.
    if (name.isEmpty())
        return 0;
    for (const auto& p : list)
        if (p->ps_strName == name && p->ps_uId != 0)
            return p->ps_uId;
    auto added = std::make_unique<PublisherRec>();
    added->ps_strName = name;
    added->ps_strJianPin = PinyinInitials(name);
    if (CCatalogStore(*remote).AddPress(*added) != 0)
        return 0;
    const int id = added->ps_uId;
    list.push_back(std::move(added));
    return id;
}

int CDataTransfer::ImportBooks()
{
    std::vector<std::unique_ptr<PublisherRec>> presses;
    if (CCatalogStore(*remote).ListPresses(presses) != 0)
        return ReadFailed(kStepBooks, remote->GetLastErrorText(), true);
    std::vector<std::unique_ptr<LibBookRec>> books;
    if (local->QueryBooksA(books, "SELECT * from bookView; ") != 0)
        return ReadFailed(kStepBooks, local->GetLastErrorText(), false);
    if (books.empty())
        return 0;
    std::map<int, std::map<int, int>> variants;
    for (int cls = kVarHoldingType; cls <= kVarEdition; ++cls)
        if (ReadImportMap(VariantKind(cls).c_str(), variants[cls]) != 0)
            return ReadFailed(kStepBooks, remote->GetLastErrorText(), true);
    auto variant = [&](int cls, int oldId) {
        const auto& map = variants[cls];
        auto it = map.find(oldId);
        return it != map.end() ? it->second : 0;
    };
    for (auto& book : books) {
        LibBookRec& b = *book;
        if (b.lbk_uBkStatu == 1)
            b.lbk_uBkStatu = 0;
        else if (b.lbk_uBkStatu == 2)
            b.lbk_uBkStatu = kCopyLent;
        if (b.lbk_uPubBkId == -1)
            b.lbk_uPubBkId = 0;
        if (b.bk_strName.size() > 100)
            b.bk_strName = b.bk_strName.left(100);
        b.lbk_uLibId = branchId;
        b.lbk_uCompId = companyId;
        b.bk_uGclxId = variant(kVarHoldingType, b.bk_uGclxId);
        b.bk_cCbZhouQi = static_cast<std::uint8_t>(variant(kVarPeriodicity, b.bk_cCbZhouQi));
        b.bk_cLanguageId = variant(kVarLanguage, b.bk_cLanguageId);
        b.bk_cKaiBen = variant(kVarFormat, b.bk_cKaiBen);
        b.bk_uPubBanCi = variant(kVarEdition, b.bk_uPubBanCi);
        PubBookRec::FromLibBook(b); // the copy's own repairs (date, ISBN), made once here
    }
    // The shared titles the copies need, by name and ISBN: read from the server a chunk of
    // copies at a time, or added by this run. Each copy then does what FindOrAddPubBook does,
    // with the title already in hand.
    using TitleKey = std::pair<QString, QString>;
    std::map<TitleKey, std::unique_ptr<PubBookRec>> titles;
    constexpr int kChunk = 500;
    const int count = static_cast<int>(books.size());
    auto readTitles = [&](int from) {
        const int to = std::min(count, from + kChunk);
        std::vector<TitleKey> keys;
        for (int k = from; k < to; ++k) {
            LibBookRec& b = *books[k];
            b.bk_uPressId = FindOrAddPress(presses, b.ps_strName);
            TitleKey key{b.bk_strName, b.bk_strISBN};
            if (b.lbk_uPubBkId == 0 && !titles.count(key))
                keys.push_back(std::move(key));
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        std::vector<std::unique_ptr<PubBookRec>> found;
        if (CBookStore(*remote).FindPubBooksByKey(found, keys) != 0)
            return 1;
        for (auto& t : found)
            titles[{t->bk_strName, t->bk_strISBN}] = std::move(t);
        // The titles still missing, each made from its first copy, go in a few statements
        // instead of a round trip each.
        std::vector<std::unique_ptr<PubBookRec>> fresh;
        std::set<TitleKey> freshKeys;
        for (int k = from; k < to; ++k) {
            LibBookRec& b = *books[k];
            if (b.lbk_uPubBkId != 0)
                continue;
            TitleKey key{b.bk_strName, b.bk_strISBN};
            if (titles.count(key) || !freshKeys.insert(key).second)
                continue;
            fresh.push_back(std::make_unique<PubBookRec>(PubBookRec::FromLibBook(b)));
        }
        std::vector<PubBookRec*> adding;
        for (auto& t : fresh)
            adding.push_back(t.get());
        const int added = CBookStore(*remote).AddPubBooks(adding);
        // Another workstation added one of them just now: each copy finds or adds its own.
        if (added == ER_DUP_ENTRY)
            return 0;
        if (added != 0)
            return 1;
        for (auto& t : fresh) {
            TitleKey key{t->bk_strName, t->bk_strISBN};
            titles[key] = std::move(t);
        }
        return 0;
    };
    RowBatch copies(*remote, CDBRemote::CopyReplaceHead(), CDBRemote::CopyReplaceMarks());
    // Covers are copied once the books stand on the server; the old files stay where they are.
    // The folder is listed once instead of looked at for every copy.
    QSet<QString> coverFiles;
    if (!picFolder.isEmpty())
        for (const QString& name : QDir(picFolder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            coverFiles.insert(name);
    std::vector<std::pair<QString, QString>> covers;
    const int rc = ImportRows(
        kStepBooks, QStringLiteral("正在转换图书信息……"), count,
        [&](int i) {
            if (i % kChunk == 0 && readTitles(i) != 0)
                return 1;
            LibBookRec& b = *books[i];
            if (b.lbk_uPubBkId == 0) {
                PubBookRec title = PubBookRec::FromLibBook(b);
                const TitleKey key{title.bk_strName, title.bk_strISBN};
                auto known = titles.find(key);
                int found = 0;
                if (known != titles.end()) {
                    found = CBookStore(*remote).UsePubBook(title, *known->second);
                } else {
                    found = CBookStore(*remote).AddPubBook(title);
                    if (found == 0)
                        titles[key] = std::make_unique<PubBookRec>(title);
                    else if (found == ER_DUP_ENTRY) // another workstation added it just now
                        found = CBookStore(*remote).FindOrAddPubBook(title);
                }
                if (found != 0)
                    return found;
                b.lbk_uPubBkId = title.bk_uId;
            }
            const int written = copies.Add(remote->CopyReplaceRow(b));
            if (written != 0)
                return written;
            const QString coverName = b.lbk_strTiaoma + QStringLiteral("A.jpg");
            if (coverFiles.contains(coverName))
                covers.emplace_back(picFolder + coverName, b.CoverFileName(picFolder));
            return 0;
        },
        [&] { return copies.Flush(); });
    if (rc != 0)
        return rc;
    for (const auto& [from, to] : covers) {
        // A title already has its cover when another copy brought one.
        if (!QFileInfo::exists(to) && !QFile::copy(from, to))
            OutputDebugText(QStringLiteral("封面复制失败: ") + from + QStringLiteral("\r\n"));
    }
    return 0;
}

int CDataTransfer::ImportDeposits()
{
    std::vector<std::unique_ptr<DepositRec>> deposits;
    if (local->ReadRows("SELECT yajin.*,mem.*  FROM yajin LEFT JOIN (SELECT mem_id,mem_cId,mem_xm FROM member )mem on"
                        " mem.mem_id=yajin.[mem_id] ",
                        [&](const dbRow& row) {
                            deposits.push_back(std::make_unique<DepositRec>(DepositRec::FromOldLocalRow(row)));
                        }) != 0)
        return ReadFailed(kStepDeposits, local->GetLastErrorText(), false);
    return ImportRows(kStepDeposits, QStringLiteral("正在转换押金……"), static_cast<int>(deposits.size()), [&](int i) {
        DepositRec& d = *deposits[i];
        d.yj_uLibId = branchId;
        d.yj_uMemId = ImportedMemberId(d.yj_uMemId);
        d.yj_strGetDate = d.yj_strGetDate.left(10);
        return CMoneyStore(*remote).ReplaceDeposit(d);
    });
}

int CDataTransfer::ImportBorrows()
{
    std::vector<std::unique_ptr<BorrowRec>> loans;
    if (local->ListOldBorrows(loans, "SELECT * from bookbrowview; ") != 0)
        return ReadFailed(kStepBorrows, local->GetLastErrorText(), false);
    // The loans take their copies' titles as they are written, so that the statement that
    // gives them these titles after the last row finds nothing left to change.
    std::map<int, int> titleOfCopy;
    {
        auto result = remote->QueryResult(
            StrFormat("select lbk_uId, lbk_uPubBkId from libbook where lbk_uLibId=%d;", branchId), 1);
        if (!result)
            return ReadFailed(kStepBorrows, remote->GetLastErrorText(), true);
        while (auto row = result->FetchRow())
            titleOfCopy[row->GetIntAt(0)] = row->GetIntAt(1);
    }
    RowBatch rows(*remote, CDBRemote::BorrowReplaceHead(), CDBRemote::BorrowReplaceMarks());
    std::vector<int> lent;
    return ImportRows(
        kStepBorrows, QStringLiteral("正在转换借书信息……"), static_cast<int>(loans.size()),
        [&](int i) {
            BorrowRec& b = *loans[i];
            b.bkbor_uLibId = branchId;
            b.bkbor_uCompId = companyId;
            b.bkbor_uMemLibId = branchId;
            b.bkbor_uMemId = ImportedMemberId(b.bkbor_uMemId);
            b.bkbor_uBkStau = ImportedLoanStatus(b.bkbor_uBkStau);
            if (auto copy = titleOfCopy.find(b.bkbor_uBkId); copy != titleOfCopy.end())
                b.lbk_uPubBkId = copy->second;
            if (b.bkbor_uBkStau == kBorrowLent)
                lent.push_back(b.bkbor_uBkId);
            return rows.Add(remote->BorrowReplaceRow(b));
        },
        [&] {
            int rc = rows.Flush();
            // The copies of open loans are lent: this branch's copies only, copy ids repeat
            // across branches.
            constexpr size_t kIds = 1000;
            for (size_t from = 0; rc == 0 && from < lent.size(); from += kIds) {
                std::string ids;
                for (size_t k = from; k < std::min(lent.size(), from + kIds); ++k)
                    ids += StrFormat("%s%d", ids.empty() ? "" : ",", lent[k]);
                rc = remote->ExecuteUtf8(StrFormat("UPDATE libbook set lbk_uBkStatu=%d WHERE lbk_uLibId=%d and lbk_uId in (%s);",
                                                   kCopyLent, branchId, ids.c_str()));
            }
            if (rc != 0)
                return rc;
            remote->ExecuteUtf8(StrFormat("UPDATE bkbrow b JOIN  libbook  l ON b.bkbor_uBkId=l.lbk_uId \t\t\tSET"
                                          " b.lbk_uPubBkId=l.lbk_uPubBkId \t\t\tWHERE b.bkbor_uLibId=%d and l.lbk_uLibId=%d",
                                          branchId, branchId));
            return 0;
        });
}

int CDataTransfer::ImportSales()
{
    std::vector<std::unique_ptr<SaleRec>> sales;
    if (local->ListOldSales(sales, "SELECT * from bookSale ; ") != 0)
        return ReadFailed(kStepSales, local->GetLastErrorText(), false);
    if (sales.empty())
        return 0;
    return ImportRows(
        kStepSales, QStringLiteral("正在转换售书信息……"), static_cast<int>(sales.size()),
        [&](int i) {
            SaleRec& s = *sales[i];
            s.bs_uLibId = branchId;
            s.bs_uCompId = companyId;
            s.bs_uMemId = ImportedMemberId(s.bs_uMemId);
            const int rc = CCirculationStore(*remote).ReplaceBookSale(s);
            if (rc != 0 || s.bs_uStatu != kSaleSold)
                return rc;
            return remote->ExecuteUtf8(StrFormat("UPDATE libbook set lbk_uBkStatu=%d WHERE lbk_uId=%d and lbk_uLibId=%d;",
                                                 kCopySold, s.bs_uBkId, branchId));
        },
        [&] {
            return remote->ExecuteUtf8(StrFormat("UPDATE bksale b JOIN  libbook  l \t\t\tON b.bs_uBkId=l.lbk_uId \t\t\tSET"
                                                 " b.bs_uPubId = l.lbk_uPubBkId \t\t\tWHERE b.bs_uLibId =%d and"
                                                 " l.lbk_uLibId=%d",
                                                 branchId, branchId));
        });
}

int CDataTransfer::ImportCoupons()
{
    OldTable table;
    if (!table.Read(*local, "SELECT * from coupons; "))
        return ReadFailed(kStepCoupons, local->GetLastErrorText(), false);
    if (table.rows == 0)
        return 0;
    std::map<int, int> known;
    if (ReadImportMap("coupon", known) != 0)
        return ReadFailed(kStepCoupons, remote->GetLastErrorText(), true);
    return ImportRows(kStepCoupons, QStringLiteral("正在转换代金券……"), table.rows, [&](int i) {
        auto read = CouponRecFromTableRow(table.cells.get(), i + 1, table.cols);
        if (!read)
            return 1;
        CouponRec& c = *read;
        const int oldId = c.co_uId;
        c.co_uCompId = companyId;
        c.co_uCostMemID = ImportedMemberId(c.co_uCostMemID);
        // The company's serial, not the old id: the company may hold vouchers of its own.
        auto it = known.find(oldId);
        if (it != known.end() &&
            !remote->QueryFirstText(StrFormat("select co_uId from coupons where co_uCompId=%d and co_uId=%d;", companyId,
                                              it->second))
                 .isEmpty()) {
            c.co_uId = it->second;
            return CMoneyStore(*remote).UpdateCoupon(c);
        }
        c.co_uId = 0;
        const int rc = CMoneyStore(*remote).AddCoupon(c);
        return rc != 0 ? rc : WriteImportMap("coupon", oldId, c.co_uId);
    });
}

int CDataTransfer::ImportCashFlow()
{
    OldTable table;
    if (!table.Read(*local, "SELECT * from liushui where uAsync > 0; "))
        return ReadFailed(kStepCashFlow, local->GetLastErrorText(), false);
    std::map<int, int> known;
    if (ReadImportMap("liushui", known) != 0)
        return ReadFailed(kStepCashFlow, remote->GetLastErrorText(), true);
    return ImportRows(kStepCashFlow, QStringLiteral("正在转换流水……"), table.rows, [&](int i) {
        CashFlowRec f = CashFlowFromOldRow(table.cells.get(), table.cols, i + 1);
        const int oldId = f.ls_uId;
        f.ls_uLibId = branchId;
        f.ls_uCompId = companyId;
        f.ls_uMemId = ImportedMemberId(f.ls_uMemId);
        // The journal's ids are the server's over all branches: an old id would replace another
        // branch's entry.
        auto it = known.find(oldId);
        f.ls_uId = it != known.end() ? it->second : 0;
        const int rc = CMoneyStore(*remote).ReplaceCashFlowEntry(f);
        if (rc != 0 || it != known.end())
            return rc;
        const int id = static_cast<int>(mysql_insert_id(remote->Handle()));
        return id > 0 ? WriteImportMap("liushui", oldId, id) : 1;
    });
}

QString CDataTransfer::ImportReport() const
{
    QStringList arrived, missing;
    for (int step = kStepCardTypes; step <= kStepCashFlow; ++step) {
        const QString kind = QString::fromUtf16(kStepKinds[step]);
        if (!importRan[step] && !importErrors[step].isEmpty())
            missing << QStringLiteral("%1（未导入：%2）").arg(kind, importErrors[step]);
        else if (!importRan[step])
            missing << QStringLiteral("%1（未导入）").arg(kind);
        else if (importFailed[step])
            missing << QStringLiteral("%1（失败,错误原因：%2）").arg(kind, importErrors[step]);
        else
            arrived << QStringLiteral("%1 %2条").arg(kind).arg(imported[step]);
    }
    if (missing.isEmpty())
        return QStringLiteral("单机版数据导入完成。\r\n已导入：%1").arg(arrived.join(QStringLiteral("，")));
    return QStringLiteral("单机版数据导入未全部完成。\r\n已导入：%1\r\n未导入：\r\n%2\r\n"
                          "排除问题后请再次导入同一文件：已导入的数据不会重复。")
        .arg(arrived.isEmpty() ? QStringLiteral("无") : arrived.join(QStringLiteral("，")),
             missing.join(QStringLiteral("\r\n")));
}

QString StandaloneFileRefusal(CDBLocal& file)
{
    int version = 0;
    if (file.GetVersion(version) != 0)
        return QStringLiteral("获取数据库版本失败。");
    if (version > kCacheSchemaVersion)
        return QStringLiteral("该数据库文件的版本(%1)比本程序新，本程序无法导入，请使用新版本的程序导入。").arg(version);
    if (version > kStandaloneFileVersion)
        return QStringLiteral("该文件是网络版的缓存文件，不是单机版数据库，无法导入。");
    return QString();
}

int ImportThread(std::unique_ptr<CDataTransfer> engine, QString* report)
{
    if (!engine)
        return 0;
    // The report names every step that failed, and why.
    FailureIsHarmless(engine->ImportStandalone());
    if (report)
        *report = engine->ImportReport();
    const WindowHandle owner = engine->ownerHwnd;
    engine.reset();
    PostUm(owner, UM_IMPORT_CLOSE, 0, 0);
    return 0;
}
