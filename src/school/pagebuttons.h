// The button row at the top of a school list page.
#pragma once

#include <functional>
#include <vector>

class QPushButton;
class QWidget;

struct PageButton {
    const char* text;
    std::function<void()> run;
    bool needsRow; // acts on the selected row: enabled only while one is selected
};

// Lays the buttons out left to right along the page's top edge; those that need a row are
// added to rowButtons.
void AddPageButtons(QWidget* page, const std::vector<PageButton>& buttons, std::vector<QPushButton*>& rowButtons);
