/*
 * Builds the button row and double-click wiring for the set-up lists, fetches the selected row's
 * data with a message when there is none, and reports how a delete ended.
 */
#include "school/setupui.h"

#include "data/textutil.h"
#include "school/setupcommon.h"
#include "ui/filterbargrid.h"

#include <QPushButton>

QPushButton* BuildSetupButtons(QWidget* host, CFilterBarGridCtrl* grid, const std::vector<SetupAction>& actions,
                               const std::function<void()>& add, const std::function<void()>& modify)
{
    QPushButton* first = nullptr;
    int x = 8;
    for (const SetupAction& a : actions) {
        auto* b = new QPushButton(a.text, host);
        // The first action's button is returned even if it is hidden; with no actions the result
        // is null.
        if (!first)
            first = b;
        // An action without a function gets a hidden button and takes no room in the row.
        if (!a.run) {
            b->hide();
            continue;
        }
        b->setGeometry(x, 8, 75, 26);
        // Width 75 plus a gap of 8, so visible buttons stand at 8, 91, 174 and so on.
        x += 83;
        QObject::connect(b, &QPushButton::clicked, host, a.run);
    }
    // The callbacks are copied into the lambda, so the caller's may go out of scope; host as
    // context ends the connection when it is destroyed.
    QObject::connect(grid, &CFilterBarGridCtrl::gridDoubleClicked, host, [grid, add, modify](int, int) {
        if (grid->GetCurSelRow() >= 0)
            modify();
        else
            add();
    });
    return first;
}

// Zero means either no selection or a row without data, so callers stop on 0. The second case is
// silent when unboundText is empty.
quintptr SelectedRowData(const CFilterBarGridCtrl& grid, const QString& noneText, const QString& noneCaption,
                         const QString& unboundText, const QString& unboundCaption)
{
    const int row = grid.GetCurSelRow();
    if (row < 0) {
        MsgBox(noneText, noneCaption, MB_OK);
        return 0;
    }
    const quintptr data = grid.GetRowData(row);
    if (!data && !unboundText.isEmpty())
        MsgBox(unboundText, unboundCaption, MB_OK);
    return data;
}

bool ReportDelete(DeleteOutcome outcome, const QString& error, const QString& countCaption, const QString& inUseText,
                  const QString& inUseCaption, const QString& deleteCaption)
{
    // Only Deleted gets past the switch to return true; each other outcome shows one message and
    // returns false.
    switch (outcome) {
    case DeleteOutcome::CountFailed:
        MsgBox(error, countCaption, MB_OK);
        return false;
    case DeleteOutcome::InUse:
        MsgBox(inUseText, inUseCaption, MB_OK);
        return false;
    case DeleteOutcome::DeleteFailed:
        MsgBox(error, deleteCaption, MB_OK);
        return false;
    case DeleteOutcome::Deleted:
        break;
    }
    return true;
}
