/*
 * Stores the card it is given and answers DoModal with IDCANCEL.
 */
#include "members/dlgbkcardedit.h"

#include "platform/msgbox.h"

CDlgBKCardEdit::CDlgBKCardEdit(MemberCardRec* card, QWidget* parent) : QDialog(parent), m_card(card) {}

int CDlgBKCardEdit::DoModal()
{
    return IDCANCEL;
}
