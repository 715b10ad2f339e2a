/*
 * Forwards the set-up pages' button row and double-click wiring to shared helpers, and turns the
 * outcome of a guarded delete into a message box and a yes or no.
 */
#include "school/setup/setupui.h"

#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/setup/setupcommon.h"
#include "ui/filterbargrid.h"

#include <QPushButton>

QPushButton* BuildSetupButtons(QWidget* host, CFilterBarGridCtrl* grid, const std::vector<SetupAction>& actions,
                               const std::function<void()>& add, const std::function<void()>& modify)
{
    // The row starts 8 pixels in and 8 down; x and rowButtons serve this call only and are dropped
    // afterwards.
    int x = 8;
    std::vector<QPushButton*> rowButtons;
    QPushButton* first = LayButtonRow(host, actions, x, 8, rowButtons);
    // Modify comes before add here, the reverse of this function's own parameters. Both have the
    // same type, so a swap would still compile.
    ModifyOrAddOnDoubleClick(grid, host, modify, add);
    return first;
}

bool ReportDelete(DeleteOutcome outcome, const QString& error, const QString& countCaption, const QString& inUseText,
                  const QString& inUseCaption, const QString& deleteCaption)
{
    switch (outcome) {
    case DeleteOutcome::CountFailed:
        ShowMessageBox(error, countCaption, MB_OK);
        return false;
    case DeleteOutcome::InUse:
        ShowMessageBox(inUseText, inUseCaption, MB_OK);
        return false;
    case DeleteOutcome::DeleteFailed:
        ShowMessageBox(error, deleteCaption, MB_OK);
        return false;
    case DeleteOutcome::Deleted:
        break;
    }
    return true;
}
