#include "library/bookview.h"

void ShowBookDetails(LibBookRec*, QWidget*)
{
}
