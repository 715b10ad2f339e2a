#pragma once
// The reader of a voucher row of a version-10 single-workstation file.

#include <memory>

struct CouponRec;

// One row of a whole-result query over the version-10 coupons table (its 14 columns in the
// table's order): table as the table queries hand it (row 0 the column names), row counted
// from 1 (the caller keeps it within the table's rows). Null for row 0 or fewer than 14 columns.
std::unique_ptr<CouponRec> CouponRecFromTableRow(char** table, int row, int columns);
