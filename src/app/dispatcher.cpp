#include "app/dispatcher.h"

#include "data/appcache.h"
#include "data/textutil.h"

#include <QString>
#include <QWidget>

#include <map>

// ---- the command table ----

namespace {

using A = CommandAction;
using S = PageSlot;

constexpr RightRule kFree{};
constexpr RightRule R(int position) { return {RightRule::One, position, -1}; }

constexpr CommandRow kCommands[] = {
    {800, A::Tab, S::Folio, "图书信息管理", R(1), 0},
    {801, A::Tab, S::Borrow, "图书借阅", R(8), 0},
    {802, A::Tab, S::Return, "图书归还", R(9), 1},
    {803, A::Tab, S::Return, "图书续借", R(10), 2},
    {804, A::Tab, S::Sale, "图书销售", R(11), 0},
    {805, A::Tab, S::CardType, "书卡类型管理", kFree, 0},
    {806, A::Tab, S::Card, "会员书卡管理", kFree, 0},
    {807, A::Tab, S::Deposit, "押金管理", R(21), 0},
    {808, A::Tab, S::Recharge, "充值管理", kFree, 0},
    {809, A::Tab, S::Member, "会员管理", R(17), 0},
    {810, A::BorrowQuery, S::BorrowQuery, "借阅查询", R(74), 0},
    {812, A::Tab, S::SaleQuery, "销售账单", R(75), 0},
    {814, A::Tab, S::BorrowRank, "借阅排行", R(77), 0},
    {816, A::Tab, S::CashFlow, "流水统计", R(76), 0},
    {818, A::Modal, S::None, nullptr, kFree, 0},
    {820, A::Tab, S::Attendance, "上课记录", R(73), 0},
    {825, A::Tab, S::Performance, "教工业绩", R(89), 0},
    {900, A::Modal, S::None, nullptr, R(81), 0},
    {910, A::Close, S::None, nullptr, kFree, 0},
    {911, A::About, S::None, nullptr, kFree, 0},
    {930, A::Modal, S::None, nullptr, kFree, 0},
    {940, A::ToggleTree, S::None, nullptr, kFree, 0},
    {950, A::Lock, S::None, nullptr, kFree, 0},
    {970, A::CartWindow, S::CarDetail, nullptr, kFree, 0},
    {980, A::Modal, S::None, nullptr, R(84), 0},
    {1000, A::Tab, S::ClassRoom, "教室管理", kFree, 0},
    {1010, A::Tab, S::Course, "课程管理", R(53), 0},
    {1020, A::Modal, S::None, nullptr, kFree, 0},
    {1030, A::Tab, S::Class, "班级管理", R(57), 0},
    {1040, A::Modal, S::None, nullptr, kFree, 0},
    {1100, A::Tab, S::Consult, "咨询管理", R(61), 0},
    {1110, A::Tab, S::Trial, "试听管理", R(65), 0},
    {1120, A::Tab, S::Enrol, "报名管理", R(69), 0},
    {1140, A::Modal, S::None, nullptr, kFree, 0},
    {1270, A::Modal, S::None, nullptr, kFree, 0},
    {1271, A::Modal, S::None, nullptr, kFree, 1},
    {1272, A::Modal, S::None, nullptr, kFree, 2},
    {1273, A::Modal, S::None, nullptr, kFree, 3},
    {1275, A::Tab, S::Coupons, "代金券管理", R(39), 0},
    {1276, A::Modal, S::None, nullptr, kFree, 0},
    {1277, A::Tab, S::Objs, "物品管理", kFree, 0},
    {1300, A::Tab, S::NetBill, "网上订单", R(8), 0},
    {1310, A::Tab, S::Wish, "希望书单", {RightRule::Both, 16, 11}, 0},
    {1400, A::Tab, S::Teacher, "教工管理", R(99), 0},
    {1410, A::Tab, S::Branch, "校区管理", R(88), 0},
    {1420, A::Tab, S::Home, "首页", kFree, 0},
    {1430, A::SwitchBranch, S::None, nullptr, kFree, 0},
    {1440, A::Tab, S::Consumption, "消课报表", {RightRule::Either, 94, 95}, 0},
    {1450, A::Tab, S::Arrive, "当前未到", kFree, 0},
    {1460, A::Tab, S::LoginLog, "登录日志", R(97), 0},
    {1470, A::Tab, S::EnrolReport, "报班报表", R(102), 0},
    // The member merge window tests right 108 itself.
    {8080, A::Modal, S::None, nullptr, kFree, 0},
};

} // namespace

std::span<const CommandRow> CommandTable() { return kCommands; }

const CommandRow* FindCommandRow(int code)
{
    for (const CommandRow& row : kCommands)
        if (row.code == code)
            return &row;
    return nullptr;
}

bool CommandRightPasses(const CommandRow& row, bool showMessage)
{
    switch (row.right.kind) {
    case RightRule::None:
        return true;
    case RightRule::One:
        return HasRight(row.right.first, showMessage);
    case RightRule::Both:
        return HasRight(row.right.first, showMessage) && HasRight(row.right.second, showMessage);
    case RightRule::Either:
        if (HasRight(row.right.first, false) || HasRight(row.right.second, false))
            return true;
        if (showMessage)
            MsgBox(QStringLiteral("没有权限"), QStringLiteral("提示"), MB_OK);
        return false;
    }
    return false;
}

// ---- the registry ----

namespace {

struct Registry {
    std::map<PageSlot, PageHooks> pages;
    std::map<int, ModalRunner> modals;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

void RegisterPage(PageSlot slot, PageHooks hooks) { TheRegistry().pages[slot] = std::move(hooks); }

void RegisterModal(int code, ModalRunner run) { TheRegistry().modals[code] = std::move(run); }

const PageHooks* FindPageHooks(PageSlot slot)
{
    const auto& pages = TheRegistry().pages;
    const auto it = pages.find(slot);
    return it == pages.end() || !it->second.create ? nullptr : &it->second;
}

const ModalRunner* FindModalRunner(int code)
{
    const auto& modals = TheRegistry().modals;
    const auto it = modals.find(code);
    return it == modals.end() || !it->second ? nullptr : &it->second;
}

void ClearPageRegistry()
{
    TheRegistry().pages.clear();
    TheRegistry().modals.clear();
}
