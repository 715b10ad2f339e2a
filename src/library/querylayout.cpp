/*
 * Places the top row of a query page at fixed coordinates and sets up its grid columns.
 */
#include "library/querylayout.h"

#include "ui/combgrid.h"
#include "ui/filterbargrid.h"

#include <QLabel>
#include <QLineEdit>

void PlaceQueryRow(QWidget* page, CCombGrid* picker, QLineEdit* book, const std::vector<std::pair<QWidget*, int>>& after)
{
    std::vector<std::pair<QWidget*, int>> row = {{new QLabel(QStringLiteral("会员:"), page), 36},
                                                 {picker, 140},
                                                 {new QLabel(QStringLiteral("图书:"), page), 36},
                                                 {book, 140}};
    row.insert(row.end(), after.begin(), after.end());
    int x = 8;
    for (const auto& [widget, width] : row) {
        // Each widget starts 6 pixels after the one before: the labels and boxes begin at 8, 50,
        // 196 and 238, and the first of the page's own widgets at 384.
        widget->setGeometry(x, 8, width, 24);
        x += width + 6;
    }
}

void AddQueryColumns(CFilterBarGridCtrl& grid, const std::vector<std::pair<const char*, int>>& columns)
{
    for (const auto& [name, width] : columns)
        grid.AddColumn(QString::fromUtf8(name), width);
    // Switched on once, after the last column was added.
    grid.EnableColumnAutoSize(true);
}
