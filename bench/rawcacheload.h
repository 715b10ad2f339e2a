// The raw side of the start-up cache load, shared by the benches that time it: one prepared
// statement per table, columns resolved once, the same records filed into the same maps.
#pragma once

#include "pairbench.h"

#include "data/appcache.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"

#include <sqlite3.h>

#include <QDate>

#include <string>
#include <unordered_map>

namespace pairbench {


// One prepared statement and the index of its result columns. Columns are looked up with At once,
// before the loop, and the readers are called only after Step has returned true, since they read
// the row the statement stands on. The destructor finalizes stmt, so a Query stays where it was
// built: a copy would finalize the same statement twice.
struct Query {
    Query(sqlite3* db, const char* sql)
    {
        // The -1 makes SQLite read the text up to its terminating zero. Die ends the process, so a
        // Query that finishes construction has a prepared statement.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            Die(sqlite3_errmsg(db));
        // The names are known once the statement is prepared, before any row is fetched, so this
        // also works for an empty table. If two columns had the same name, the later one would
        // win.
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            index[sqlite3_column_name(stmt, c)] = c;
    }
    ~Query() { sqlite3_finalize(stmt); }
    // The match is exact, case included. A missing column stops the bench here, as an index
    // outside the row would give undefined values. Each call builds and hashes a string, which is
    // why the loads below keep the returned numbers instead of calling this for each row.
    int At(const char* name) const
    {
        auto it = index.find(name);
        if (it == index.end())
            Die(std::string("no column ") + name);
        return it->second;
    }
    bool Step() { return sqlite3_step(stmt) == SQLITE_ROW; }
    QString Text(int c) const
    {
        // The text is asked for before its length: sqlite3_column_text may convert the value to
        // UTF-8, and sqlite3_column_bytes then counts the bytes of that form. The pointer lasts
        // only until the next step, so fromUtf8 copies the text. SQL NULL gives a null QString, an
        // empty text an empty one that is not null.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt, c)) : QString();
    }
    // SQL NULL reads as 0, so a missing number and a stored 0 look alike in the records.
    int Int(int c) const { return sqlite3_column_int(stmt, c); }
    // Narrowing to float keeps about seven significant digits: 16777217 becomes 16777216.
    float Real(int c) const { return static_cast<float>(sqlite3_column_double(stmt, c)); }

    sqlite3_stmt* stmt = nullptr;
    std::unordered_map<std::string, int> index;
};

// Hands the record over to one map of one branch; the member pointer picks the map. Rec is deduced
// from both the record and the map, so filing a record into another type's map does not compile.
template <class Rec>
void FileRaw(AppCache& cache, int branch, int id, std::unique_ptr<Rec> rec, RecordMap<Rec> BranchCache::*map)
{
    // For a branch not seen before, the lookup itself adds an empty slot. Because holder is a
    // reference, the assignment below fills that slot in the cache.
    auto& holder = cache.branches[branch];
    if (!holder)
        holder = std::make_unique<BranchCache>(branch);
    ((*holder).*map)[id] = std::move(rec);
}

// Adds to what the cache already holds and clears nothing. Each block is a scope of its own, so
// its statement is finalized before the next is prepared. The company is fixed at 1 in all three
// statements.
inline void RawLoad(sqlite3* db, AppCache& cache)
{
    {
        Query q(db, "select * from member where mem_uCompId=1");
        const int id = q.At("mem_uId"), comp = q.At("mem_uCompId"), lib = q.At("mem_uLibId"),
                  no = q.At("mem_strCardId"), name = q.At("mem_strName"), jp = q.At("mem_strJianPin"),
                  nick = q.At("mem_strNickName"), birth = q.At("mem_strBirth"), sex = q.At("mem_uSex"),
                  sfz = q.At("mem_strShenFenz"), phone = q.At("mem_strPhone"), mail = q.At("mem_strEmail"),
                  statu = q.At("mem_uStatu"), yue = q.At("mem_dYuE"), add = q.At("mem_strAddDate"),
                  addOp = q.At("mem_uAddOper"), addOpName = q.At("mem_strAddOper"), edit = q.At("mem_strEditDate"),
                  editOp = q.At("mem_uEditOper"), editOpName = q.At("mem_strEditOper"),
                  remark = q.At("mem_strRemark"), addr = q.At("strAddr"), ref = q.At("uReferrer"),
                  refName = q.At("strReferrer"), from = q.At("strInfoFrom"), reads = q.At("mem_uReadBkCount");
        while (q.Step()) {
            auto m = std::make_unique<MemberRec>();
            m->mem_uId = q.Int(id);
            m->mem_uCompId = q.Int(comp);
            m->mem_uLibId = q.Int(lib);
            m->mem_strCardId = q.Text(no);
            m->mem_strName = q.Text(name);
            m->mem_strJianPin = q.Text(jp);
            // The rarer texts gather in a local and go over in one SetRare call, after the last of
            // them is read.
            MemberRareTexts rare;
            rare.mem_strNickName = q.Text(nick);
            m->mem_strBirth = q.Text(birth);
            m->mem_uSex = static_cast<std::uint8_t>(q.Int(sex));
            m->strSex = SexText(m->mem_uSex);
            rare.mem_strShenFenz = q.Text(sfz);
            m->mem_strPhone = q.Text(phone);
            m->mem_strEmail = q.Text(mail);
            m->mem_uStatu = static_cast<std::uint8_t>(q.Int(statu));
            m->mem_dYuE = q.Real(yue);
            m->mem_strAddDate = q.Text(add);
            m->mem_uAddOper = q.Int(addOp);
            m->mem_strAddOper = q.Text(addOpName);
            m->mem_strEditDate = q.Text(edit);
            m->mem_uEditOper = q.Int(editOp);
            m->mem_strEditOper = q.Text(editOpName);
            m->mem_strRemark = q.Text(remark);
            m->strAddr = q.Text(addr);
            m->uReferrer = q.Int(ref);
            rare.strReferrer = q.Text(refName);
            rare.strInfoFrom = q.Text(from);
            m->SetRare(std::move(rare));
            m->mem_uReadBkCount = q.Int(reads);
            // The keys are copied out first: arguments are evaluated in no fixed order, so reading
            // them through m inside the call could happen after m was moved away.
            const int b = m->mem_uLibId, i = m->mem_uId;
            FileRaw(cache, b, i, std::move(m), &BranchCache::members);
        }
    }
    {
        // Taken once, so all cards are judged against the same day even if the load runs past
        // midnight.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // A card whose uStatu is NULL is left out too, as the comparison is then not true.
        Query q(db, "select * from membkcards where uCompId=1 and uStatu<9");
        const int id = q.At("uId"), lib = q.At("uLibId"), comp = q.At("uCompId"), mem = q.At("uMemId"),
                  no = q.At("strMemCId"), name = q.At("strMemName"), jp = q.At("strJianPin"), sex = q.At("uMemSex"),
                  phone = q.At("strMemPhone"), type = q.At("uTypeId"), typeName = q.At("strTpName"),
                  statu = q.At("uStatu"), left = q.At("uLeftTimes"), add = q.At("strAddDate"),
                  exp = q.At("strExpDate"), addOp = q.At("uAddOper"), addOpName = q.At("strAddOper"),
                  edit = q.At("strEditDate"), editOp = q.At("uEditOper"), editOpName = q.At("strEditOper"),
                  remark = q.At("strRemark"), renew = q.At("strRenewDate"), sale = q.At("uSaleTeacher"),
                  renewOp = q.At("uRenewTeacher");
        while (q.Step()) {
            auto c = std::make_unique<MemberCardRec>();
            c->uId = q.Int(id);
            c->uLibId = q.Int(lib);
            c->uCompId = q.Int(comp);
            c->uMemId = q.Int(mem);
            c->strMemCId = q.Text(no);
            c->strMemName = q.Text(name);
            c->strJianPin = q.Text(jp);
            c->uMemSex = static_cast<std::uint8_t>(q.Int(sex));
            c->strMemPhone = q.Text(phone);
            c->uTypeId = q.Int(type);
            c->strTpName = q.Text(typeName);
            c->uStatu = static_cast<std::uint8_t>(q.Int(statu));
            c->uLeftTimes = q.Int(left);
            c->strAddDate = q.Text(add);
            c->strExpDate = q.Text(exp);
            c->uAddOper = q.Int(addOp);
            c->strAddOper = q.Text(addOpName);
            c->strEditDate = q.Text(edit);
            c->uEditOper = q.Int(editOp);
            c->strEditOper = q.Text(editOpName);
            CardRareTexts rare;
            rare.strRemark = q.Text(remark);
            rare.strRenewDate = q.Text(renew);
            c->SetRare(std::move(rare));
            c->uSaleTeacher = q.Int(sale);
            c->uRenewTeacher = q.Int(renewOp);
            // Text order equals date order only because the format pads with zeros: 09 sorts
            // before 10, a bare 9 would not. A card that ends today stays normal, one that ended
            // yesterday expires, and a normal card with an empty date expires too. Only the record
            // changes, not the table.
            if (today > c->strExpDate && c->uStatu == kCardNormal)
                c->uStatu = kCardExpired;
            c->strSex = SexText(c->uMemSex);
            const int b = c->uLibId, i = c->uId;
            FileRaw(cache, b, i, std::move(c), &BranchCache::cards);
        }
    }
    {
        Query q(db, "select * from memtype where mt_ucompid=1");
        const int id = q.At("mt_uId"), name = q.At("mt_strName"), lib = q.At("mt_uLibId"), comp = q.At("mt_uCompId"),
                  months = q.At("mt_uYouXiaoQi"), deposit = q.At("mt_uYajin"), fee = q.At("mt_uHuifei"),
                  power = q.At("mt_uPower"), mode = q.At("mt_uShouFeiMode"), cost = q.At("mt_dFeiYong"),
                  times = q.At("mt_uTimes"), over = q.At("mt_dChaoQiJs"), xz = q.At("mt_uChiShuXz"),
                  count = q.At("mt_uChiShuCount"), renew = q.At("mt_uRenewTimes"), days = q.At("mt_uChiShuDay"),
                  lost = q.At("mt_dLostBei"), discount = q.At("mt_fZheKou"), holiday = q.At("mt_uHoliday"),
                  oper = q.At("mt_uOperId"), operText = q.At("mt_strOperDate");
        while (q.Step()) {
            auto t = std::make_unique<CardTypeRec>();
            t->mt_uId = q.Int(id);
            t->mt_strName = q.Text(name);
            t->mt_uLibId = q.Int(lib);
            t->mt_uCompId = q.Int(comp);
            t->mt_uYouXiaoQi = q.Int(months);
            t->mt_uYajin = q.Int(deposit);
            t->mt_uHuifei = q.Int(fee);
            t->mt_uPower = q.Int(power);
            t->mt_uShouFeiMode = q.Int(mode);
            t->mt_dFeiYong = q.Real(cost);
            t->mt_uTimes = q.Int(times);
            t->mt_dChaoQiJs = q.Real(over);
            t->mt_uChiShuXz = q.Int(xz);
            t->mt_uChiShuCount = q.Int(count);
            t->mt_uRenewTimes = q.Int(renew);
            t->mt_uChiShuDay = q.Int(days);
            t->mt_dLostBei = q.Real(lost);
            t->mt_fZheKou = q.Real(discount);
            t->mt_uHoliday = q.Int(holiday);
            // These two fields lack the mt_ prefix of their columns, and strOperText takes
            // mt_strOperDate as stored, without parsing it.
            t->uOperId = q.Int(oper);
            t->strOperText = q.Text(operText);
            const int b = t->mt_uLibId, i = t->mt_uId;
            FileRaw(cache, b, i, std::move(t), &BranchCache::cardTypes);
        }
    }
}

} // namespace pairbench
