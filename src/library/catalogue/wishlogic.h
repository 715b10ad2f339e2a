#pragma once
// Purchase wishes: their status texts, which moves a selection allows, and the status change
// on the server, which only touches a wish still in the status the page showed.

#include "data/records/records_catalog.h"

#include <QString>
#include <QStringList>

#include <vector>

class CDBRemote;

enum : int {
    kWishRequested = 0,
    kWishRegistered = 1,
    kWishBuying = 2,
    kWishFailed = 3,
    kWishShelved = 4,
};

// "请求中(0)" ... "已上架(4)"; empty for another value.
QString WishStatusText(int status);

// True when a wish of status `from` may take `to`: 1 from 0; 2 from 0 or 1; 3 and 4 from 1 or 2.
bool WishMoveAllowed(int from, int to);

// A menu entry for `to` is enabled when every selected wish may take it (or none is selected).
bool WishMoveEnabled(const std::vector<const PurchaseWishRec*>& selected, int to);

// The grid's cells: card number, name, title, publisher, author, ISBN, added, status, remark.
QStringList WishTexts(const PurchaseWishRec& wish);

// Sets the wish's status, edit time and editor on the server, but only while its row still has
// the status the record shows: 0 when changed; 1 when the row moved on meanwhile (or the move is
// not allowed), with a message saying so in error; else the store's error code and text. The
// record is changed only on success.
[[nodiscard]] int ChangeWishStatus(CDBRemote& store, PurchaseWishRec& wish, int to, const QString& editor, QString& error);
