#pragma once
// The filter-bar test of the list grid, kept apart from the widget so it can be checked
// without a window. Every function answers true when the row is to be hidden.

#include <QString>
#include <QVariant>
#include <QtGlobal>

// The third column: "or"-separated alternatives, any letter case; a row stays when its
// text contains one of them. "or" is found anywhere, also inside a word.
bool IsHiddenByAlternatives(const QString& itemText, const QString& filter);

// The integer a cell counts as in the fourth column: its stored 32-bit signed or
// unsigned integer, any other value 0.
qint64 GridCellInteger(const QVariant& value);

// The fourth column: "<n", ">n", "<=n", ">=n", "=n" or "n" against the cell's integer.
bool IsHiddenByNumber(const QVariant& value, const QString& filter);

// Every other column: the text contains the filter, any letter case.
bool IsHiddenByText(const QString& itemText, const QString& filter);

// The test of one cell against its column's filter; an empty filter hides nothing.
bool IsItemFilteredByFilterBar(int column, const QVariant& value, const QString& itemText, const QString& filter);
