/*
 * Converts the page's button descriptions to the form LayButtonRow expects and has them laid out
 * from x = 8.
 */
#include "school/pagebuttons.h"

#include "ui/setuplistpage.h"

#include <QString>

void AddPageButtons(QWidget* page, const std::vector<PageButton>& buttons, std::vector<QPushButton*>& rowButtons)
{
    std::vector<SetupListButton> row;
    for (const PageButton& b : buttons)
        row.push_back({QString::fromUtf8(b.text), b.run, b.needsRow});
    int x = 8;
    LayButtonRow(page, row, x, 12, rowButtons);
}
