#include "local/couponrow.h"

#include "data/records/records_money.h"
#include "data/text/textutil.h"

#include <cstdlib>

namespace {
constexpr int kCouponColumns = 14;

int Number(const char* cell)
{
    return cell ? static_cast<int>(std::strtol(cell, nullptr, 10)) : 0;
}

QString Text(const char* cell)
{
    return cell ? Utf8ToWide(cell) : QString();
}
} // namespace

std::unique_ptr<CouponRec> CouponRecFromTableRow(char** table, int row, int columns)
{
    if (!table || row < 1 || columns < kCouponColumns)
        return nullptr;
    char** cells = table + static_cast<size_t>(row) * static_cast<size_t>(columns);
    auto c = std::make_unique<CouponRec>();
    c->co_uId = Number(cells[0]);
    c->co_strSN = Text(cells[1]);
    c->co_strChk = Text(cells[2]);
    c->co_uType = Number(cells[3]);
    c->co_uValue = Number(cells[4]);
    c->co_strValDate = Text(cells[5]);
    c->co_uPubUsrId = Number(cells[6]);
    c->co_strPubUsrName = Text(cells[7]);
    c->co_strPubDate = Text(cells[8]);
    c->co_uCostMemID = Number(cells[9]);
    c->co_strCostMemName = Text(cells[10]);
    c->co_strCostDate = Text(cells[11]);
    c->co_strRemark = Text(cells[12]);
    // cells[13] is the row's upload flag, which the record does not carry.
    return c;
}
