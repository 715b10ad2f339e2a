#pragma once
// The top row of the library's query pages: the member picker and the book box with their
// labels, then the page's own buttons, left to right.

#include <QString>

#include <utility>
#include <vector>

class CCombGrid;
class CFilterBarGridCtrl;
class CPageRow;
class QLineEdit;
class QWidget;

// "会员:" picker, "图书:" book box, then each (widget, width) in order, into the page's top row.
void AddQueryRow(CPageRow& row, QWidget* page, CCombGrid* picker, QLineEdit* book,
                 const std::vector<std::pair<QWidget*, int>>& after);

// Adds the columns (UTF-8 header, width) in order and lets them share the grid's width.
void AddQueryColumns(CFilterBarGridCtrl& grid, const std::vector<std::pair<const char*, int>>& columns);
