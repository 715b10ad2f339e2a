#pragma once
// The current reminders of a branch: overdue loans, cards about to expire, birthdays, titles
// low in stock and students running out of class hours; one list per tab, loaded from the
// store with the WARNING thresholds of cfg.ini.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

class CDBRemote;

constexpr int kReminderTabCount = 5;

struct ReminderThresholds {
    int book = 0;       // loans due more than this many days before today
    int mem = 2;        // cards expiring within this many days
    int ciKa = 0;       // counted cards with fewer uses left
    int birth = 1;      // birthdays from today up to this many days ahead
    int kuCun = 0;      // titles with fewer copies on hand
    int keShiLeft = 5;  // students with fewer class hours left
};
// The thresholds as cfg.ini's WARNING section gives them now.
ReminderThresholds ReminderThresholdsFromCfg();

struct ReminderColumn {
    QString header;
    int width = 0;
};
// Tab label, columns and export title of a tab (0 to 4).
QString ReminderTabLabel(int tab);
std::vector<ReminderColumn> ReminderColumns(int tab);
QString ReminderExportTitle(int tab);

// One tab's rows: a value per column, and whether the row is drawn in red.
struct ReminderList {
    std::vector<std::vector<QVariant>> rows;
    std::vector<bool> red;
};

// Loads a tab's list for the branch as of `now`; 0, or the store's error code (the list stays
// empty, the text is kept in the store).
[[nodiscard]] int LoadReminderList(CDBRemote& store, int tab, int branchId, const ReminderThresholds& t, const QDateTime& now,
                     ReminderList& out);

