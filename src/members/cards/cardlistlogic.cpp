/*
 * Turns card records into what the card list shows, and carries a refresh from a worker to the
 * session's cache. Row texts, colours, counters and footer depend only on the card or counters
 * passed in. RunCardRefresh posts each stage as a shared part holding its cards; AdoptBranchCards
 * and AdoptOtherBranchCards then index such cards by id and give them to the session. The cards
 * are moved at each step, never copied, so the cards of a part can be adopted only once.
 */
#include "members/cards/cardlistlogic.h"
#include "data/dbremote.h"
#include "members/memberservice.h"

#include "data/text/pinyin.h"
#include "data/store/memberstore.h"
#include "data/text/textutil.h"
#include "shell/session.h"

#include <algorithm>

QStringList CardListColumns()
{
    // Pairs by position with CardListTexts. 剩余次数 sits at index 8, the value of
    // kCardListTimesColumn, so a column inserted before it moves that constant too.
    return {QStringLiteral("会员卡号"), QStringLiteral("会员类型"), QStringLiteral("会员姓名"),
            QStringLiteral("性别"),     QStringLiteral("联系电话"), QStringLiteral("开始日期"),
            QStringLiteral("到期日期"), QStringLiteral("当前状态"), QStringLiteral("剩余次数"),
            QStringLiteral("备注")};
}

QStringList CardListTexts(const MemberCardRec& c)
{
    // The name is followed by its pinyin initials in brackets. Sex 0 reads 男 and any other value
    // 女.
    return {c.strMemCId,
            c.strTpName,
            QStringLiteral("%1(%2)").arg(c.strMemName, PinyinInitials(c.strMemName)),
            c.uMemSex == 0 ? QStringLiteral("男") : QStringLiteral("女"),
            c.strMemPhone,
            c.strAddDate,
            c.strExpDate,
            CardStatusText(c.uStatu),
            QString::number(c.uLeftTimes),
            c.Rare().strRemark};
}

QColor CardStatusColor(int status)
{
    switch (status) {
    case kCardNormal:
        return QColor(0, 0, 0);
    case kCardLost:
        return QColor(0, 0, 255);
    case kCardSuspended:
        return QColor(100, 100, 100);
    case kCardCancelled:
    case kCardClosed:
        return QColor(200, 200, 200);
    case kCardDepositUnpaid:
        return QColor(255, 255, 0);
    case kCardExpired:
        return QColor(255, 0, 0);
    // A status without a case of its own stands out in magenta instead of passing for a normal
    // card.
    default:
        return QColor(255, 0, 255);
    }
}

void CardListCounters::Count(int status)
{
    // Counted before the switch, so total equals the sum of the other seven counters, unknown
    // statuses included.
    ++total;
    switch (status) {
    case kCardNormal:
        ++normal;
        break;
    case kCardLost:
        ++lost;
        break;
    case kCardSuspended:
        ++suspended;
        break;
    case kCardCancelled:
    case kCardClosed:
        ++cancelled;
        break;
    case kCardDepositUnpaid:
        ++depositUnpaid;
        break;
    case kCardExpired:
        ++expired;
        break;
    default:
        ++other;
        break;
    }
}

std::vector<CardFooterItem> CardListFooter(const CardListCounters& n)
{
    // Cancelled, unpaid and other cards show only in the total: with 6 normal, 1 expired and 3
    // unpaid cards the footer reads 6, 1, 0, 0 and 10.
    return {{QStringLiteral("正常:"), n.normal, QColor(0, 200, 0)},
            {QStringLiteral("超期:"), n.expired, QColor(200, 0, 0)},
            {QStringLiteral("暂停:"), n.suspended, QColor(0, 0, 200)},
            {QStringLiteral("挂失:"), n.lost, QColor(100, 100, 200)},
            {QStringLiteral("总计:"), n.total, QColor(100, 100, 200)}};
}

const std::array<CardMenuItem, kCardMenuEntries>& CardMenuItems()
{
    // The rows must stand in the order of the CardMenuEntry enumerators, because CardMenuItemOf
    // uses the entry as an index: Replace is 2 and finds the third row.
    static const std::array<CardMenuItem, kCardMenuEntries> items{{
        {CardMenuEntry::Renew, "续期", 34, "续期操作失败"},
        {CardMenuEntry::ReportLoss, "挂失", 37},
        {CardMenuEntry::Replace, "补卡", -1, "补卡失败"},
        {CardMenuEntry::Cancel, "注销", 38},
        {CardMenuEntry::Suspend, "停用", 35},
        {CardMenuEntry::Enable, "启用", 36},
    }};
    return items;
}

const CardMenuItem& CardMenuItemOf(CardMenuEntry entry)
{
    return CardMenuItems()[static_cast<std::size_t>(entry)];
}

// ---- refresh ----

namespace {

RecordMap<MemberCardRec> ById(std::vector<std::unique_ptr<MemberCardRec>> cards)
{
    // Null entries are skipped. If an id comes twice, the later card replaces the earlier one,
    // which is freed.
    RecordMap<MemberCardRec> map;
    for (auto& card : cards)
        if (card) {
            const int id = card->uId;
            map[id] = std::move(card);
        }
    return map;
}

} // namespace

int ReadCardsOfBranch(CDBRemote& store, int branchId, const QString& today,
                      std::vector<std::unique_ptr<MemberCardRec>>& cards)
{
    return CMemberStore(store).ReadCardsOfBranch(branchId, today, cards);
}

int ReadCardsOfOtherBranches(CDBRemote& store, int companyId, int branchId, const QString& today,
                             std::vector<std::unique_ptr<MemberCardRec>>& cards)
{
    return CMemberStore(store).ReadCardsOfOtherBranches(companyId, branchId, today, cards);
}

void RunCardRefresh(WindowHandle owner, int companyId, int branchId)
{
    auto post = [owner](CardRefreshPayload part) {
        // Stage and failure are read out before the call: the order in which arguments are
        // evaluated is not fixed, and the move could empty part first.
        const int stage = part->stage;
        const int failed = part->failed ? 1 : 0;
        PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(stage), failed, std::move(part));
    };
    auto fail = [&post](int stage) {
        auto part = std::make_shared<CardRefreshPart>();
        part->stage = stage;
        part->failed = true;
        post(std::move(part));
    };
    auto store = CMemberService().OpenWorkerStore();
    if (!store) {
        fail(1);
        return;
    }
    // Taken once for both reads, so a refresh running over midnight applies the same day to both
    // stages.
    const QString today = CardExpiryToday();
    auto own = std::make_shared<CardRefreshPart>();
    own->stage = 1;
    // On failure a fresh part without cards is posted, and whatever the read had put into own is
    // dropped.
    if (ReadCardsOfBranch(*store, branchId, today, own->cards) != 0) {
        fail(1);
        return;
    }
    post(std::move(own));
    // The first stage is already posted here, so the page's branch need not wait for the others
    // and keeps its cards if this read fails.
    auto others = std::make_shared<CardRefreshPart>();
    others->stage = 2;
    if (ReadCardsOfOtherBranches(*store, companyId, branchId, today, others->cards) != 0) {
        fail(2);
        return;
    }
    post(std::move(others));
}

bool AdoptBranchCards(CSession& session, int branchId, std::vector<std::unique_ptr<MemberCardRec>> cards)
{
    return session.RefreshCards(branchId, ById(std::move(cards)));
}

void AdoptOtherBranchCards(CSession& session, int exceptBranchId, std::vector<std::unique_ptr<MemberCardRec>> cards)
{
    std::map<int, std::vector<std::unique_ptr<MemberCardRec>>> byBranch;
    for (auto& card : cards)
        if (card) {
            const int branchId = card->uLibId;
            byBranch[branchId].push_back(std::move(card));
        }
    // Walks the cached branches, not the groups: a cached branch for which no card was read gets
    // an empty map, so its old cards are treated as vanished.
    for (const auto& [id, branch] : session.Cache().branches)
        if (id != exceptBranchId && branch)
            AdoptBranchCards(session, id, std::move(byBranch[id]));
}
