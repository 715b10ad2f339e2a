#include "school/pagebuttons.h"

#include <QPushButton>
#include <QString>

void AddPageButtons(QWidget* page, const std::vector<PageButton>& buttons, std::vector<QPushButton*>& rowButtons)
{
    int x = 8;
    for (const PageButton& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), page);
        button->setGeometry(x, 12, 75, 26);
        x += 83;
        QObject::connect(button, &QPushButton::clicked, page, b.run);
        if (b.needsRow)
            rowButtons.push_back(button);
    }
}
