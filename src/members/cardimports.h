#pragma once
// The workbook imports of the card pages.

class QWidget;

// Asks for a workbook and imports its card types into the current branch; true when an
// import ran (the page then fills its list again from the cache).
bool RunCardTypeImport(QWidget* page);
// The same for membership cards with their members.
bool RunCardImport(QWidget* page);
