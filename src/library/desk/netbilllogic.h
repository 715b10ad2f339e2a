#pragma once
// What the online orders page decides without a window: which commands a selection allows,
// the grid texts of an order, the remark of a forced release, and the row-by-row steps
// against the store with the message of each failed row.

#include "data/records/records_library.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CDBRemote;

// The statuses among the selected rows.
struct OnlineOrderSelection {
    int ordered = 0;   // status 2
    int announced = 0; // status 4
    static OnlineOrderSelection Of(const std::vector<const BorrowRec*>& rows);
    // "图书出库" and "强制入库": only ordered rows.
    bool CanHandOut() const { return ordered > 0 && announced == 0; }
    // "图书入库": only announced rows.
    bool CanReceive() const { return announced > 0 && ordered == 0; }
};

// The grid's cells: card number, name, initials, barcode, ISBN, title, order date, status.
QStringList OnlineOrderTexts(const BorrowRec& order);
QString OnlineOrderStatusText(int status);
QColor OnlineOrderStatusColour(int status);

// The loan's remark after a forced release with that reason.
QString ForcedReleaseRemark(const QString& oldRemark, const QString& reason);

enum class OnlineStep { HandOut, Receive, Release };

// The status a step starts from.
int OnlineStepStatus(OnlineStep step);

struct OnlineStepOutcome {
    std::vector<const BorrowRec*> done;  // moved on the server: they leave the page
    QStringList errors;                  // one message per failed row, in the order tried
};

// The step on one row, in one transaction: 0, or the store's code with its text.
// Release writes ForcedReleaseRemark(remark, reason) into the loan.
[[nodiscard]] int OnlineRowStep(CDBRemote& store, OnlineStep step, const BorrowRec& row, const QString& reason);

// What became of one row: Stop ends the command (a refusal, a lost server), told by the caller.
enum class OnlineRowResult { Done, Failed, Stop };
using OnlineRowRun = std::function<OnlineRowResult(const BorrowRec& row, QString& error)>;

// Runs the step for every row of its starting status, from the last to the first, each by run.
// A row the server holds in another status than the page showed (another desk or the online
// client moved it meanwhile) is left alone and its message says so.
OnlineStepOutcome RunOnlineStep(OnlineStep step, const std::vector<const BorrowRec*>& rows, const OnlineRowRun& run);
// The same on one connection, each row by OnlineRowStep.
OnlineStepOutcome RunOnlineStep(CDBRemote& store, OnlineStep step, const std::vector<const BorrowRec*>& rows,
                                const QString& reason = QString());
