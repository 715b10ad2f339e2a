/*
 * Holds the status rules of purchase wishes and applies them. WishMoveAllowed is the one rule
 * table, used both to enable a menu entry and to check again before a write. ChangeWishStatus then
 * lets the store make the change and updates the record last.
 */
#include "library/catalogue/wishlogic.h"

#include "data/dbremote.h"
#include "data/store/librarystore.h"
#include "data/text/textutil.h"

QString WishStatusText(int status)
{
    switch (status) {
    case kWishRequested: return QStringLiteral("请求中(0)");
    case kWishRegistered: return QStringLiteral("已登记(1)");
    case kWishBuying: return QStringLiteral("采购中(2)");
    case kWishFailed: return QStringLiteral("采购失败(3)");
    case kWishShelved: return QStringLiteral("已上架(4)");
    default: return QString();
    }
}

bool WishMoveAllowed(int from, int to)
{
    // Nothing leads back to 0, and 3 and 4 are final because no case accepts them as a start.
    switch (to) {
    case kWishRegistered: return from == kWishRequested;
    case kWishBuying: return from == kWishRequested || from == kWishRegistered;
    case kWishFailed:
    case kWishShelved: return from == kWishRegistered || from == kWishBuying;
    default: return false;
    }
}

bool WishMoveEnabled(const std::vector<const PurchaseWishRec*>& selected, int to)
{
    // Null entries are skipped and do not block the move.
    for (const PurchaseWishRec* w : selected)
        if (w && !WishMoveAllowed(w->uStatu, to))
            return false;
    return true;
}

QStringList WishTexts(const PurchaseWishRec& w)
{
    return {w.strMemCId, w.strMemName, w.strBkName, w.strBkPress, w.strBkAuthor,
            w.strBkIsbn, w.addDate,    WishStatusText(w.uStatu), w.strRemark};
}

int ChangeWishStatus(CDBRemote& store, PurchaseWishRec& wish, int to, const QString& editor, QString& error)
{
    const QString moved = QStringLiteral("《%1》的希望书单状态已被其他人改变，本条没有修改，请刷新后再试")
                              .arg(wish.strBkName);
    if (!WishMoveAllowed(wish.uStatu, to)) {
        error = moved;
        return 1;
    }
    // The wish must still hold its old status here, since the store compares the row with it.
    const int rc = CLibraryStore(store).SetWishStatus(wish, to, editor, moved);
    if (rc != 0) {
        error = store.GetLastErrorText();
        return rc;
    }
    wish.uStatu = to;
    wish.strEditOper = editor;
    return 0;
}
