#pragma once
// The main window as the member pages reach it, for tests: nothing but the window, and the
// commands posted to it (UM_NAV_COMMAND), in order.
#include "platform/messages.h"
#include "shell/mainservices.h"

#include <QEvent>
#include <QWidget>

#include <vector>

class FakeMainWindow : public QWidget, public CMainWindowServices {
public:
    void UpdateCartBadge() override {}
    void ShowCartDetail() override {}
    void OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec>) override {}
    void UpdateCompanyLabel() override {}
    QWidget* Window() override { return this; }
    bool event(QEvent* e) override
    {
        if (e->type() != UmEvent::EventType())
            return QWidget::event(e);
        const auto& um = static_cast<const UmEvent&>(*e);
        if (um.Msg() == UM_NAV_COMMAND)
            commands.push_back(static_cast<int>(um.WParam()));
        return true;
    }

    std::vector<int> commands;
};
