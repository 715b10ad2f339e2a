/*
 * Opens the book dialog in View mode for a copy; null does nothing.
 */
#include "library/bookview.h"

#include "library/dlgbookinfoedit.h"

void ShowBookDetails(LibBookRec* copy, QWidget* parent)
{
    if (!copy)
        return;
    CDlgBookInfoEdit dlg(copy, BookEditMode::View, parent);
    dlg.DoModal();
}
