#pragma once
// The row of fields and buttons along the top edge of a list or query page. Left to right,
// each at its width (a button at least as wide as its text); what would pass the page's right
// edge goes on a new line below, a caption staying on the line of the field after it. Pages
// place it again when they are resized and lay their grid out under its bottom.

#include <vector>

class QWidget;

class CPageRow {
public:
    explicit CPageRow(int left = 8, int top = 8, int height = 24, int gap = 6)
        : m_left(left), m_top(top), m_height(height), m_gap(gap)
    {
    }

    void Add(QWidget* widget, int width);
    // Places the items between the left edge and `right`; the bottom of the last line.
    int Place(int right);

private:
    struct Item {
        QWidget* widget;
        int width;
    };
    int WidthOf(const Item& item) const;

    int m_left, m_top, m_height, m_gap;
    std::vector<Item> m_items;
};
