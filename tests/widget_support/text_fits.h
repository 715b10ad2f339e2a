#pragma once
// Whether a widget's text shows whole: its width in the widget's font against the room the
// widget draws it in.

#include "ui/filterbargrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

namespace testsupport {

// The room of a push button's caption: its contents less a menu's arrow.
inline int TextRoom(const QPushButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.features = button.menu() ? QStyleOptionButton::HasMenu : QStyleOptionButton::None;
    int room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
    if (button.menu())
        room -= button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &button);
    return room;
}

inline bool TextFits(const QPushButton& button)
{
    return button.fontMetrics().horizontalAdvance(button.text()) <= TextRoom(button);
}

// How many whole rows a grid's view has room for under its header.
inline int RowsShown(const CFilterBarGridCtrl& grid)
{
    const QTableView* view = grid.View();
    return view->viewport()->height() / view->verticalHeader()->defaultSectionSize();
}

} // namespace testsupport
