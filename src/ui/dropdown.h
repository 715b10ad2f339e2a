#pragma once
// The drop-down lists of the picker combos (the grid of CCombGrid, the tree of CComboBoxTree):
// popup windows of the combo. A popup stays above every window and takes input while a modal
// window runs; a window of its own would be refused every click then and left to the window
// manager's stacking.

#include <QRect>

class QEvent;
class QScreen;
class QWidget;

// Makes list a popup owned by combo (a child: it goes with the combo).
void MakeDropDown(QWidget& list, QWidget& combo);

// Where a list of the wanted rectangle (below the anchor, in screen coordinates) goes inside
// the screen's available area: moved left off the right edge, narrowed to the screen's width;
// put above the anchor when it does not fit below but fits there, else cut to the larger side.
QRect FitDropDown(const QRect& wanted, const QRect& anchor, const QRect& available);
// The same on the screen the combo is shown on.
QRect FitDropDown(const QRect& wanted, const QRect& anchor, const QWidget& combo);

// A press outside an open popup reaches the popup: it closes it. A press on the combo only
// closes it (it is not replayed to the combo, which would open it again). True when event was
// such a press, which the caller then closes the list for and consumes.
bool IsPressOutside(QWidget& list, QEvent* event, const QWidget& combo);
