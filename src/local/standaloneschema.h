#pragma once
// Statement texts of the older single-workstation layout as the upgrade steps reshape it:
// the member, card-type and coupon tables of the middle versions, the book-loan view of each
// version, and the tables and views of version 10.

#include <string>
#include <vector>

// Column names joined with commas.
std::string JoinColumns(const std::vector<std::string>& names);

// Member table of versions 3 to 5 (22 columns), or of versions 6 to 9 with the two sync
// columns mem_asy and mem_operDate (24 columns).
const std::vector<std::string>& OldMemberColumns(bool withSyncColumns);
std::string OldMemberTableSql(const char* name, bool withSyncColumns);

// Card-type table of version 7 on (17 columns); the first 15 are those of the older table.
const std::vector<std::string>& OldCardTypeColumns();
std::string OldCardTypeTableSql(const char* name);

// Voucher table of version 6 (13 columns), with uAsync as the 14th at version 10.
const std::vector<std::string>& CouponColumns();
std::string CouponTableSql(const char* name, bool withAsync);

// CREATE VIEW of BookBrowView as version 4, 5, 7 or 9 has it (version 10 keeps that of 9).
std::string BookBrowViewSql(int version);
// The cash-flow view of versions 4 to 9.
std::string OldLiushuiViewSql();

// One table rebuilt into the version-10 layout: created under a temporary name, filled
// from the old table (nothing copied when copySql is empty), the old table dropped and the
// new one renamed.
struct TableRebuild {
    std::string table;
    std::string createSql; // creates the table named tempName
    std::string copySql;   // fills tempName from table
    std::string tempName;
};
// The version-10 tables in the order they are rebuilt.
const std::vector<TableRebuild>& StandAloneV10Rebuilds();
std::string BookHopeTableSql();
// The three views of version 10, each a drop followed by its create.
const std::vector<std::string>& StandAloneV10Views();

// INSERT of a further copy of a version-10 book row: '%q' the new barcode, %d the book's id.
// The copy counts one piece, none lent or sold, is on the shelf and not yet sent.
std::string StandAloneBookCopySql();

// The statements of one rebuild, in order.
std::vector<std::string> RebuildStatements(const TableRebuild& rebuild);
