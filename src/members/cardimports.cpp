/*
 * Both entry points ignore the page and report that no import ran.
 */
#include "members/cardimports.h"

bool RunCardTypeImport(QWidget*)
{
    return false;
}

bool RunCardImport(QWidget*)
{
    return false;
}
