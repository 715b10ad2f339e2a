#pragma once
// Popup menus registered once at start-up under their resource ids, so that every page that
// shows one shows the same entries and command ids.

#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

class QMenu;
class QWidget;

struct ContextMenuEntry {
    QString text;
    int command = 0;
};

// Registers (or replaces) the menu of that id; name is the group the menu is filed under.
void RegisterContextMenu(int menuId, const QString& name, std::vector<ContextMenuEntry> entries);
// The registered entries, or null for an id never registered.
const std::vector<ContextMenuEntry>* FindContextMenu(int menuId);
// A menu of the registered entries, each action carrying its command id as data; null for an
// unknown id.
std::unique_ptr<QMenu> BuildContextMenu(int menuId, QWidget* parent);
// Shows the menu at the global position; the command chosen, or 0.
int TrackContextMenu(int menuId, const QPoint& globalPos, QWidget* parent);

// The menus of the desk pages' copy grids: 146 (borrowing desk) and 189 (sale desk).
constexpr int kMenuBorrowDeskCopy = 146;
constexpr int kMenuSaleDeskCopy = 189;
void RegisterDeskContextMenus();
