/*
 * Holds one map from menu id to entries and turns an entry list into a QMenu on request.
 * Registration has to come first: FindContextMenu gives null for an unknown id, BuildContextMenu
 * passes that on, and TrackContextMenu then returns 0 without showing anything. Each request
 * builds a new menu, so a replaced registration shows up the next time.
 */
#include "ui/contextmenus.h"

#include <QAction>
#include <QMenu>

#include <map>

namespace {

struct RegisteredMenu {
    QString name;
    std::vector<ContextMenuEntry> entries;
};

// Used on the user-interface thread only.
std::map<int, RegisteredMenu>& Menus()
{
    static std::map<int, RegisteredMenu> menus;
    return menus;
}

} // namespace

void RegisterContextMenu(int menuId, const QString& name, std::vector<ContextMenuEntry> entries)
{
    Menus()[menuId] = {name, std::move(entries)};
}

const std::vector<ContextMenuEntry>* FindContextMenu(int menuId)
{
    const auto it = Menus().find(menuId);
    return it == Menus().end() ? nullptr : &it->second.entries;
}

std::unique_ptr<QMenu> BuildContextMenu(int menuId, QWidget* parent)
{
    const std::vector<ContextMenuEntry>* entries = FindContextMenu(menuId);
    if (!entries)
        return nullptr;
    auto menu = std::make_unique<QMenu>(parent);
    for (const ContextMenuEntry& e : *entries)
        menu->addAction(e.text)->setData(e.command);
    return menu;
}

int TrackContextMenu(int menuId, const QPoint& globalPos, QWidget* parent)
{
    auto menu = BuildContextMenu(menuId, parent);
    if (!menu)
        return 0;
    // exec blocks until the menu closes and gives null when it is dismissed. That case returns 0,
    // so a command id of 0 could not be told from no choice.
    const QAction* chosen = menu->exec(globalPos);
    return chosen ? chosen->data().toInt() : 0;
}

void RegisterDeskContextMenus()
{
    const QString name = QStringLiteral("M");
    RegisterContextMenu(kMenuBorrowDeskCopy, name,
                        {{QStringLiteral("查看图书详情"), 32792},
                         {QStringLiteral("查看持书会员"), 32793},
                         {QStringLiteral("借阅本书"), 32794},
                         {QStringLiteral("强制归还"), 32847}});
    RegisterContextMenu(kMenuSaleDeskCopy, name,
                        {{QStringLiteral("查看图书详情"), 32792},
                         {QStringLiteral("查看持书会员"), 32793},
                         {QStringLiteral("购买本书"), 32796}});
}
