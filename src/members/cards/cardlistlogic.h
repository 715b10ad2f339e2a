#pragma once
// What the card list decides without a window: a card's row texts and colour, the counters
// and the footer, the card menu's entries and rights, and the card refresh: the reads on a
// worker's own connection and how the window thread takes the cards into the cache.

#include "data/appcache.h"
#include "platform/messages.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class CDBRemote;
class CSession;

// The grid's columns, in order.
QStringList CardListColumns();
constexpr int kCardListTimesColumn = 8; // "剩余次数", a number
// The row texts of a card; the uses left (kCardListTimesColumn) as its number text.
QStringList CardListTexts(const MemberCardRec& card);
// The colour every cell of a card's row is drawn in.
QColor CardStatusColor(int status);

// The counts the filling adds up.
struct CardListCounters {
    int total = 0;
    int normal = 0;
    int lost = 0;
    int suspended = 0;
    int cancelled = 0;
    int depositUnpaid = 0;
    int expired = 0;
    int other = 0;

    void Count(int status);
};

struct CardFooterItem {
    QString label;
    int value = 0;
    QColor color; // of the value; labels are black
};
// "正常:", "超期:", "暂停:", "挂失:", "总计:" with their counts and colours.
std::vector<CardFooterItem> CardListFooter(const CardListCounters& counters);

// The card menu "操作", in its order.
enum class CardMenuEntry { Renew, ReportLoss, Replace, Cancel, Suspend, Enable };
constexpr int kCardMenuEntries = 6;
struct CardMenuItem {
    CardMenuEntry entry;
    const char* text; // UTF-8
    int right;        // position in the rights string, -1 for none
    // A row whose card left the cache: "数据绑定错误" under this caption, or nothing when null.
    const char* missingCaption = nullptr;
};
const std::array<CardMenuItem, kCardMenuEntries>& CardMenuItems();
const CardMenuItem& CardMenuItemOf(CardMenuEntry entry);

// ---- refresh ----

// One stage of a refresh as the worker hands it over: stage 1 the cards of the page's
// branch, stage 2 those of the company's other branches; failed when the server could not
// be reached or the read failed (cards then empty).
struct CardRefreshPart {
    int stage = 0;
    bool failed = false;
    std::vector<std::unique_ptr<MemberCardRec>> cards;
};
using CardRefreshPayload = std::shared_ptr<CardRefreshPart>;

// The cards of status below 9 of the branch (stage 1) or of the company's other branches
// (stage 2), read with today's expiry rule; 0, or 1 when the query failed.
[[nodiscard]] int ReadCardsOfBranch(CDBRemote& store, int branchId, const QString& today,
                      std::vector<std::unique_ptr<MemberCardRec>>& cards);
[[nodiscard]] int ReadCardsOfOtherBranches(CDBRemote& store, int companyId, int branchId, const QString& today,
                             std::vector<std::unique_ptr<MemberCardRec>>& cards);

// The worker: opens its own store and posts UM_LOAD_DONE (wParam the stage, payload a
// CardRefreshPayload) to the owner after each stage; a failure is posted as a failed part
// of the stage that failed, and nothing follows it.
void RunCardRefresh(WindowHandle owner, int companyId, int branchId);

// Window thread: the session takes the loaded cards of the branch in place (records kept,
// new ones added, vanished ones dropped unless a cart holds them). False when the branch is
// not cached.
bool AdoptBranchCards(CSession& session, int branchId, std::vector<std::unique_ptr<MemberCardRec>> cards);
// Window thread: the cards of every cached branch other than exceptBranchId, the same way;
// cards of branches that are not cached are dropped.
void AdoptOtherBranchCards(CSession& session, int exceptBranchId, std::vector<std::unique_ptr<MemberCardRec>> cards);
