#include "library/deskcart.h"

#include "data/dbremote.h"
#include "data/records_cards.h"
#include "data/records_library.h"
#include "data/textutil.h"
#include "library/desklogic.h"
#include "shell/mainservices.h"
#include "shell/pageregistry.h"

MemberCardRec* DeskCurrentCard() { return g_mainDlg ? g_mainDlg->CurrentCard() : nullptr; }

void DeskMakeCartCurrent(MemberCardRec* card)
{
    if (!g_mainDlg)
        return;
    g_mainDlg->SetCurrentCart(card);
    g_mainDlg->UpdateCartBadge();
}

void DeskCartGrew()
{
    if (!g_mainDlg)
        return;
    g_mainDlg->UpdateCartBadge();
    // The cart window rebuilds its rows from the current cart.
    const PageEntry* entry = FindPage(kCartWindowCode);
    QWidget* window = g_mainDlg->OpenWindow(kCartWindowCode);
    if (entry && entry->cartChanged && window)
        entry->cartChanged(*window, g_mainDlg->CurrentCard());
}

void DeskShowHolders(const LibBookRec& copy)
{
    if (!g_mainDlg)
        return;
    auto filter = std::make_unique<BorrowQueryFilterRec>();
    filter->uBkId = copy.lbk_uId;
    filter->nStatus = kBorrowReturnAnnounced; // 3 or 4: still out
    g_mainDlg->OpenBorrowQuery(std::move(filter));
}

bool DeskCountBooksOut(const MemberCardRec& card, int& out)
{
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(kDeskNoServer, QStringLiteral("错误"), MB_OK);
        return false;
    }
    if (store->CountMemberBooksOut(card.uLibId, card.uMemId, out) != 0) {
        MsgBox(store->GetLastErrorText(), QStringLiteral("获取会员借书数量失败"), MB_OK);
        return false;
    }
    return true;
}
