/*
 * Fills the drop-down grids of member cards from the session's cache and turns a chosen row back
 * into a cached card. A row carries two numbers, the card id in its data pointer and a branch id
 * beside it, and a choice is kept as the same pair in the picker. The lookups resolve that pair
 * through FindCachedCard at the moment of the call, so callers must be ready for null. Without a
 * session cache the lists stay empty and the lookups give null.
 */
#include "library/desk/deskpicker.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/records/records_cards.h"
#include "library/desk/desklogic.h"
#include "shell/session.h"
#include "ui/combgrid.h"

#include <QHeaderView>

#include <algorithm>
#include <vector>

namespace {

constexpr int kNumberColumn = 1;
constexpr int kMaxDropHeight = 300;

// The pointer is only a carrier for the number and must not be dereferenced. Id 0 becomes a null
// pointer, which the lookups below read as no card.
void* CardIdData(int cardId) { return reinterpret_cast<void*>(static_cast<quintptr>(cardId)); }
int CardIdOf(void* data) { return static_cast<int>(reinterpret_cast<quintptr>(data)); }

// The branches in the order the picker lists them: the current one, then the others in key order.
std::vector<BranchCache*> BranchesInPickerOrder()
{
    std::vector<BranchCache*> order;
    if (!Session().HasCache())
        return order;
    if (BranchCache* current = Session().Cache().GetCurBranch())
        order.push_back(current);
    // The current branch was put in front already, so its id is skipped here to keep its cards
    // from being listed twice.
    for (const auto& [id, branch] : Session().Cache().branches)
        if (branch && id != Session().Cache().curBranchId)
            order.push_back(branch.get());
    return order;
}

// As high as the rows need plus 50, at most 300.
void SetDropHeight(CCombGrid& picker)
{
    const int rowHeight = picker.m_pGrid->verticalHeader()->defaultSectionSize();
    // The product is taken in 64 bits so that a long list cannot overflow before the cap applies.
    // With rows 20 high, 10 rows give 250, while 13 rows would need 310 and get 300.
    picker.m_nDropHeight = int(std::min<qint64>(qint64(rowHeight) * picker.m_pGrid->rowCount() + 50, kMaxDropHeight));
}

} // namespace

QStringList DeskPickerRowTexts(const MemberCardRec& card, const QString& branchName)
{
    const QString initials = card.strJianPin.isEmpty() ? PinyinInitials(card.strMemName) : card.strJianPin;
    return {branchName, card.strMemCId, QStringLiteral("%1(%2)").arg(card.strMemName, initials),
            card.strSex.isEmpty() ? SexText(card.uMemSex) : card.strSex, card.strMemPhone, card.strExpDate};
}

void FillDeskPicker(CCombGrid& picker, DeskPickerKind kind)
{
    picker.InitGrid();
    CPopupGridCtrl& grid = *picker.m_pGrid;
    // Refills keep the columns, so the kind of the first call fixes the headings and widths. A
    // picker should be filled with the same kind each time.
    if (grid.columnCount() == 0) {
        const bool sale = kind == DeskPickerKind::Sale;
        grid.SetColumns({sale ? QStringLiteral("校区/馆") : QStringLiteral("分馆"), QStringLiteral("会员卡号"),
                         QStringLiteral("会员名"), QStringLiteral("性别"), QStringLiteral("电话"),
                         QStringLiteral("到期日期")});
        const int widths[] = {sale ? 80 : 60, 80, 80, kind == DeskPickerKind::Borrow ? 40 : 60, 120, 100};
        for (int c = 0; c < 6; ++c)
            grid.setColumnWidth(c, widths[c]);
    }
    picker.m_nTextCol = kNumberColumn;
    picker.m_nDropWidth = 600;
    grid.RemoveAll();
    for (BranchCache* branch : BranchesInPickerOrder()) {
        const QString name = branch->branch ? branch->branch->lb_strName : QString();
        for (const auto& [id, card] : branch->cards) {
            if (!card)
                continue;
            const int row = grid.AddRow(DeskPickerRowTexts(*card, name), CardIdData(card->uId), branch->branchId);
            // A card that is not normal stays in the borrowing list and is only coloured;
            // BorrowPickRefusal turns it down once it is picked.
            if (kind == DeskPickerKind::Borrow && card->uStatu != kCardNormal)
                grid.SetRowTextColor(row, PickerCardColor(card->uStatu));
        }
    }
    SetDropHeight(picker);
}

void FillQueryCardPicker(CCombGrid& picker, int textColumn)
{
    picker.InitGrid();
    CPopupGridCtrl& grid = *picker.m_pGrid;
    if (grid.columnCount() == 0) {
        grid.SetColumns({QStringLiteral("会员卡号"), QStringLiteral("会员名"), QStringLiteral("简拼"),
                         QStringLiteral("性别"), QStringLiteral("电话"), QStringLiteral("到期日期")});
        const int widths[] = {80, 80, 80, 60, 120, 100};
        for (int c = 0; c < 6; ++c)
            grid.setColumnWidth(c, widths[c]);
    }
    picker.m_nTextCol = textColumn;
    picker.m_nDropWidth = 600;
    grid.RemoveAll();
    if (BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr) {
        for (const auto& [id, card] : branch->cards) {
            if (!card)
                continue;
            grid.AddRow({card->strMemCId, card->strMemName, card->strJianPin,
                         card->strSex.isEmpty() ? SexText(card->uMemSex) : card->strSex, card->strMemPhone,
                         card->strExpDate},
                        CardIdData(card->uId), branch->branchId);
        }
    }
    SetDropHeight(picker);
}

MemberCardRec* DeskPickerCard(const CCombGrid& picker)
{
    if (!picker.m_pSelData || !Session().HasCache())
        return nullptr;
    return Session().Cache().FindCachedCard(CardIdOf(picker.m_pSelData), static_cast<int>(picker.m_nSelItemData));
}

MemberCardRec* DeskPickerRowCard(const CCombGrid& picker, int row)
{
    if (!picker.m_pGrid || !Session().HasCache())
        return nullptr;
    void* data = picker.m_pGrid->RowData(row);
    return data ? Session().Cache().FindCachedCard(CardIdOf(data), static_cast<int>(picker.m_pGrid->FirstCellData(row)))
                : nullptr;
}

int DeskPickerRowOfMember(const CCombGrid& picker, int memberId)
{
    if (!picker.m_pGrid)
        return -1;
    // The current branch's rows come first, so a member with cards in two branches is found by the
    // current branch's card. Each row costs a cache lookup, and rows whose card is gone are passed
    // over.
    for (int row = 0; row < picker.m_pGrid->rowCount(); ++row)
        if (const MemberCardRec* card = DeskPickerRowCard(picker, row); card && card->uMemId == memberId)
            return row;
    return -1;
}

void DeskPickerChoose(CCombGrid& picker, const MemberCardRec& card)
{
    // DeskPickerCard reads these two fields together, so they have to be set as a pair. The branch
    // half comes from the card's own uLibId.
    picker.m_pSelData = CardIdData(card.uId);
    picker.m_nSelItemData = card.uLibId;
    picker.SetText(card.strMemCId);
}
