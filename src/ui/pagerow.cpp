/*
 * Lays widgets out in wrapping lines: Add records them in order, and Place walks that order with a
 * running x and y, so it can be repeated for a new width.
 */
#include "ui/pagerow.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>

void CPageRow::Add(QWidget* widget, int width)
{
    m_items.push_back({widget, width});
}

int CPageRow::WidthOf(const Item& item) const
{
    if (qobject_cast<QAbstractButton*>(item.widget))
        return std::max(item.width, item.widget->sizeHint().width());
    return item.width;
}

int CPageRow::Place(int right)
{
    int x = m_left;
    int y = m_top;
    for (size_t i = 0; i < m_items.size(); ++i) {
        // A caption goes with the field it names.
        int run = WidthOf(m_items[i]);
        for (size_t j = i; j + 1 < m_items.size() && qobject_cast<QLabel*>(m_items[j].widget); ++j)
            run += m_gap + WidthOf(m_items[j + 1]);
        // A run that starts a line is never wrapped, so one wider than the page leaves no empty
        // line above it.
        if (x > m_left && x + run > right) {
            x = m_left;
            y += m_height + m_gap;
        }
        const int width = WidthOf(m_items[i]);
        m_items[i].widget->setGeometry(x, y, width, m_height);
        x += width + m_gap;
    }
    return y + m_height;
}
