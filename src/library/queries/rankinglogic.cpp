/*
 * Maps a ranking kind to its texts, its grid columns and its store query. QueryRanking runs the
 * query, then lays each record out as a row of plain values in the order RankingColumns gives for
 * the same kind, so the two must be changed together. No state is kept between calls; the rows go
 * into the caller's vector and a store failure comes back as the return code.
 */
#include "library/queries/rankinglogic.h"

#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/store/circulationstore.h"
#include "data/store/librarystore.h"
#include "data/text/textutil.h"

#include <memory>

// The widths belong to the header beside them, and the position in the list fixes which value of a
// row appears there.
std::vector<RankingColumn> RankingColumns(RankingKind kind)
{
    switch (kind) {
    case RankingKind::Members:
        return {{QStringLiteral("会员卡号"), 200}, {QStringLiteral("名字"), 300}, {QStringLiteral("阅读数量"), 200},
                {QStringLiteral("阅读价值"), 200}};
    case RankingKind::Books:
        return {{QStringLiteral("图书编码"), 200}, {QStringLiteral("图书ISBN"), 200}, {QStringLiteral("图书名称"), 300},
                {QStringLiteral("借阅次数"), 200}, {QStringLiteral("馆藏价值"), 200}};
    case RankingKind::IdleCards:
        return {{QStringLiteral("会员卡号"), 200}, {QStringLiteral("会员名称"), 200}, {QStringLiteral("电话号码"), 200}};
    case RankingKind::NeverBorrowed:
        return {{QStringLiteral("图书编码"), 150}, {QStringLiteral("图书名称"), 200}, {QStringLiteral("作者"), 200},
                {QStringLiteral("录入日期"), 200}};
    case RankingKind::None: break;
    }
    return {};
}

QString RankingKindCaption(RankingKind kind)
{
    switch (kind) {
    case RankingKind::Members: return QStringLiteral("会员阅读排行");
    case RankingKind::Books: return QStringLiteral("图书借阅排行");
    case RankingKind::IdleCards: return QStringLiteral("未借阅会员");
    case RankingKind::NeverBorrowed: return QStringLiteral("未借阅图书");
    case RankingKind::None: break;
    }
    return QStringLiteral("查询项目");
}

// Not interchangeable with RankingKindCaption: the idle cards carry another wording here, and None
// gives an empty title where the caption gives the button's neutral text.
QString RankingExportTitle(RankingKind kind)
{
    switch (kind) {
    case RankingKind::Members: return QStringLiteral("会员阅读排行");
    case RankingKind::Books: return QStringLiteral("图书借阅排行");
    case RankingKind::IdleCards: return QStringLiteral("未阅读会员");
    case RankingKind::NeverBorrowed: return QStringLiteral("未借阅图书");
    case RankingKind::None: break;
    }
    return {};
}

QString RankingMenuText(RankingKind kind)
{
    switch (kind) {
    case RankingKind::Members: return QStringLiteral("会员借阅排行");
    case RankingKind::Books: return QStringLiteral("图书借阅排行");
    case RankingKind::IdleCards: return QStringLiteral("查询未借阅会员");
    case RankingKind::NeverBorrowed: return QStringLiteral("查询未借阅图书");
    case RankingKind::None: break;
    }
    return {};
}

// Rows are appended and out is not cleared first, so a caller that reuses a vector must empty it.
// They are added only after the store call succeeded, which leaves out unchanged on an error.
int QueryRanking(CDBRemote& store, RankingKind kind, int branchId, const QString& from, const QString& to,
              std::vector<RankingRow>& out)
{
    switch (kind) {
    case RankingKind::Members:
    case RankingKind::Books: {
        std::vector<std::unique_ptr<BorrowRec>> list;
        // Both rankings fill the same record type, so one loop serves them and only the call and
        // the row layout depend on the kind.
        const int rc = kind == RankingKind::Members ? CCirculationStore(store).ListMemberBorrowRanking(list, branchId, from, to)
                                                    : CCirculationStore(store).ListBookBorrowRanking(list, branchId, from, to);
        if (rc != 0)
            return rc;
        for (const auto& r : list) {
            // The member row passes count and value on as they are, while the book row turns both
            // into text; code that reads the cells gets different QVariant types for the two
            // kinds.
            if (kind == RankingKind::Members)
                out.push_back({r->bkbor_strMemCId, r->bkbor_strMemName, r->cnt, r->val});
            else
                out.push_back({r->bkbor_strBkTiaoMa, r->bkbor_strBkISBN, r->bkbor_strBkName, QString::number(r->cnt),
                               QString::number(r->val)});
        }
        return 0;
    }
    case RankingKind::IdleCards: {
        std::vector<std::unique_ptr<MemberCardRec>> list;
        if (const int rc = CCirculationStore(store).ListCardsWithoutBorrows(list, branchId, from, to); rc != 0)
            return rc;
        for (const auto& c : list)
            out.push_back({QString(c->strMemCId), QString(c->strMemName), QString(c->strMemPhone)});
        return 0;
    }
    case RankingKind::NeverBorrowed: {
        std::vector<std::unique_ptr<LibBookRec>> list;
        // Only the branch goes into this query, so another period gives the same list.
        const int rc = CLibraryStore(store).ListNeverBorrowedCopies(branchId, list);
        if (rc != 0)
            return rc;
        for (const auto& b : list)
            out.push_back({b->lbk_strTiaoma, b->bk_strName, b->bk_strAuthor, b->bk_strAddDate});
        return 0;
    }
    case RankingKind::None: break;
    }
    // Reached for None, which counts as success with nothing added.
    return 0;
}

