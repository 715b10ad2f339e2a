#pragma once
// The frame the school's set-up lists share: a row of buttons over a grid whose double-click
// modifies the selected row, or adds one when none is selected.

#include "shell/session.h"
#include "ui/setuplistpage.h"

#include <QString>

#include <functional>
#include <type_traits>
#include <vector>

using SetupAction = SetupListButton;

// Puts the buttons in a row at the top of host and connects the grid's double-click to
// modify (selected row) or add. Returns the first button.
QPushButton* BuildSetupButtons(QWidget* host, CFilterBarGridCtrl* grid, const std::vector<SetupAction>& actions,
                               const std::function<void()>& add, const std::function<void()>& modify);

// The list follows the session's notice of its records: each one that concerns it (concerns
// takes the notice's arguments; empty: every one) draws the list again with its selection kept,
// and the page's own acts draw nothing themselves.
template <class T, class... Args>
void FollowNotice(CSetupListPage<T>* page, void (CSession::*notice)(Args...),
                  std::type_identity_t<std::function<bool(Args...)>> concerns = {})
{
    page->SetFollowing(true);
    QObject::connect(&Session(), notice, page, [page, concerns](Args... args) {
        if (!concerns || concerns(args...))
            page->Refill();
    });
}

enum class DeleteOutcome;

// Shows what a guarded delete came to; true when it deleted. The count's and the delete's
// failures show the store's error under their captions, a thing still used the refusal.
bool ReportDelete(DeleteOutcome outcome, const QString& error, const QString& countCaption, const QString& inUseText,
                  const QString& inUseCaption, const QString& deleteCaption);
