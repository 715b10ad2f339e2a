#pragma once
// Selects grid rows the way a user's ctrl-clicks do.

#include "ui/filterbargrid.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <initializer_list>

inline void SelectGridRows(CFilterBarGridCtrl& grid, std::initializer_list<int> rows)
{
    QTableView* view = grid.View();
    view->clearSelection();
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
