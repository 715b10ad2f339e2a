/*
 * Fills the shared top row of a query page and the columns of its grid; the labels are children of
 * the page, which deletes them.
 */
#include "library/queries/querylayout.h"

#include "ui/combgrid.h"
#include "ui/filterbargrid.h"
#include "ui/pagerow.h"

#include <QLabel>
#include <QLineEdit>

void AddQueryRow(CPageRow& row, QWidget* page, CCombGrid* picker, QLineEdit* book,
                 const std::vector<std::pair<QWidget*, int>>& after)
{
    row.Add(new QLabel(QStringLiteral("会员:"), page), 36);
    row.Add(picker, 140);
    row.Add(new QLabel(QStringLiteral("图书:"), page), 36);
    row.Add(book, 140);
    // The page's own widgets follow the book box in the order of the vector, each with its own
    // width.
    for (const auto& [widget, width] : after)
        row.Add(widget, width);
}

void AddQueryColumns(CFilterBarGridCtrl& grid, const std::vector<std::pair<const char*, int>>& columns)
{
    for (const auto& [name, width] : columns)
        grid.AddColumn(QString::fromUtf8(name), width);
    grid.EnableColumnAutoSize(true);
}
