#pragma once
// Shows one copy's record read-only, for the desks.

struct LibBookRec;
class QWidget;

void ShowBookDetails(LibBookRec* copy, QWidget* parent);
