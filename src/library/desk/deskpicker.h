#pragma once
// The member picker of the three desks: every cached card, the current branch's first, each
// row naming its card by id and branch (a reload never leaves a row pointing at a freed card).

#include <QString>
#include <QStringList>

class CCombGrid;
struct MemberCardRec;

enum class DeskPickerKind {
    Borrow, // "分馆", sex 40 wide, rows coloured by card status
    Return, // as Borrow, sex 60 wide, no colours
    Sale,   // "校区/馆" 80 wide, sex 60 wide, no colours
};

// The cells of a card's row: branch name, card number, "name(initials)", sex, phone, expiry.
QStringList DeskPickerRowTexts(const MemberCardRec& card, const QString& branchName);

// Sets the picker's columns (once) and fills it with every cached card, each row with its
// branch's name. The drop-down is 600 wider than the edit and as high as the
// rows need plus 50, at most 300.
void FillDeskPicker(CCombGrid& picker, DeskPickerKind kind);

// The query pages' picker: the current branch's cards only, with the columns "会员卡号",
// "会员名", "简拼", "性别", "电话", "到期日期"; a chosen row puts its cell of textColumn into the
// edit. Rows name their cards as the desks' rows do (DeskPickerCard finds the choice).
void FillQueryCardPicker(CCombGrid& picker, int textColumn);

// The cached card of the picker's chosen row, or null (none chosen, typed over, or gone).
MemberCardRec* DeskPickerCard(const CCombGrid& picker);
// The first row of the member's cards, or -1.
int DeskPickerRowOfMember(const CCombGrid& picker, int memberId);
// The cached card of a row, or null.
MemberCardRec* DeskPickerRowCard(const CCombGrid& picker, int row);
// Makes the card the picker's choice, its number the edit text.
void DeskPickerChoose(CCombGrid& picker, const MemberCardRec& card);
