#pragma once
// Issue of a membership card to a new or an existing member, or the edit of a card.

#include "data/records_cards.h"

#include <QDialog>

class CDlgBKCardEdit : public QDialog {
    Q_OBJECT

public:
    // card null: issue a new card; else edit that cached card.
    explicit CDlgBKCardEdit(MemberCardRec* card, QWidget* parent = nullptr);

    // IDOK when everything was written.
    int DoModal();

    // The card issued by a successful run (in the cache), else null.
    MemberCardRec* IssuedCard() const { return m_issued; }

private:
    MemberCardRec* m_card = nullptr;
    MemberCardRec* m_issued = nullptr;
};
