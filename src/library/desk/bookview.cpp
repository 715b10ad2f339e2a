/*
 * Opens the book dialog modally in view mode; a null copy shows nothing.
 */
#include "library/desk/bookview.h"

#include "library/catalogue/dlgbookinfoedit.h"

void ShowBookDetails(LibBookRec* copy, QWidget* parent)
{
    if (!copy)
        return;
    CDlgBookInfoEdit dlg(copy, BookEditMode::View, parent);
    dlg.DoModal();
}
