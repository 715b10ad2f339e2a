#pragma once
// Records made from rows of a stand-alone database file (the older single-workstation
// layout): the readers that the stand-alone import and the upgrade chain share.

#include "data/records/records_cards.h"
#include "data/records/records_catalog.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"

#include <vector>

class dbRow;

// A member of the old layout with its card type (fullMemView); the cards are made from them.
struct OldMemberEntry {
    MemberRec member;
    CardTypeRec type;
    std::vector<MemberCardRec> cards;
};

// One bookView row, by column name.
LibBookRec BookFromOldRow(const dbRow& row);
// One BookBrowView row, by column name.
BorrowRec BorrowFromOldRow(const dbRow& row);
// One bookSale row, by column name.
SaleRec SaleFromOldRow(const dbRow& row);
// One membertype row, by column name (the fields the old layout has no column for are 0).
CardTypeRec CardTypeFromOldRow(const dbRow& row);
// One fullMemView row: the member and its card type.
OldMemberEntry MemberFromOldRow(const dbRow& row);

// Rows of a whole-result table (row 0 the column names), by position.
// bookCls: code, name, parent code, rent, overdue rent; branch 0.
BookClsRec BookClsFromOldRow(char** table, int columns, int row);
// liushui: the columns are found by their names in row 0, so the reader follows the
// layout the file has. An empty card number becomes the member id printed "%08d".
CashFlowRec CashFlowFromOldRow(char** table, int columns, int row);
