/*
 * Lists the current branch's cached card types and runs the editor, the import and the delete on
 * them. Describe gives the list frame its columns, data source, rights and actions as callbacks.
 * The actions never redraw the list themselves: a saved change comes back as the session's
 * cardTypesChanged notice, and Relist then fills the grid from the cache.
 */
#include "members/cards/dlgbkcardclsmanage.h"

#include "data/appcache.h"
#include "members/memberservice.h"
#include "shell/loggedinuser.h"
#include "members/cards/cardimports.h"
#include "members/cards/cardtypelogic.h"
#include "members/cards/dlgbkcardclsedit.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

namespace dlgbkcardclsmanage {
constexpr int kRightAdd = 26;
constexpr int kRightModify = 27;
constexpr int kRightDelete = 28;
} // namespace dlgbkcardclsmanage

namespace {

// The runner used unless SetEditorRunner puts another in its place. The added pointer is null
// after an edit, since the editor sets Saved only for a new type.
bool RunCardTypeEditor(CardTypeRec* rec, CardTypeRec*& added, QWidget* parent)
{
    CDlgBKCardClsEdit dlg(rec, parent);
    if (dlg.DoModal() != IDOK)
        return false;
    added = dlg.Saved();
    return true;
}

// QString::number keeps six significant digits by default, which hides the noise of widening a
// float: 0.85f becomes about 0.85000002 as a double and is still shown as 0.85.
QVariant Number(float value)
{
    return QString::number(static_cast<double>(value));
}

QVariant Whole(int value)
{
    return QString::number(value);
}

} // namespace

// Describe receives this before the base and the members are constructed, so it may only store the
// pointer in its callbacks and must not use the page itself.
CDlgBKCardClsManage::CDlgBKCardClsManage(QWidget* parent)
    : CSetupListPage(Describe(this), {8, {8, 42, 8, 8}, true, true}, parent), m_runEditor(RunCardTypeEditor)
{
    m_branchId = Session().CurBranchId();
    auto buttons = EditButtons();
    buttons.push_back({QStringLiteral("刷新"), [this] { OnRefresh(); }});
    // The imported types come with the session's notice.
    buttons.push_back({QStringLiteral("导入"), [this] { RunCardTypeImport(this); }});
    buttons.push_back({QStringLiteral("清空"), {}});
    AddButtons(buttons);
    Fill();
    // A notice for another branch is ignored, as the list shows the current one only. With this as
    // the context, the connection ends when the page is destroyed.
    connect(&Session(), &CSession::cardTypesChanged, this, [this](int branchId, const QList<int>&) {
        if (branchId == Session().CurBranchId())
            Relist();
    });
}

void CDlgBKCardClsManage::Relist()
{
    // The id has to be read before Fill replaces the rows. An id of 0 means nothing was selected,
    // and a type that has since gone finds no row, so nothing is selected again.
    const int selected = Rows().IdAt(Grid()->GetCurSelRow());
    Fill();
    if (const int row = selected ? RowOfId(selected) : -1; row >= 0)
        Grid()->SelectRow(row);
}

SetupListDescription<CardTypeRec> CDlgBKCardClsManage::Describe(CDlgBKCardClsManage* self)
{
    using R = CardTypeRec;
    SetupListDescription<R> d;
    d.columns = {FieldColumn(QStringLiteral("类型名称"), 80, &R::mt_strName),
                 {QStringLiteral("有效期(月)"), 80, [](const R& r) { return Whole(r.mt_uYouXiaoQi); }},
                 {QStringLiteral("押金(元)"), 80, [](const R& r) { return Whole(r.mt_uYajin); }},
                 {QStringLiteral("会费(元)"), 80, [](const R& r) { return Whole(r.mt_uHuifei); }},
                 {QStringLiteral("持书时长(天)"), 80, [](const R& r) { return Whole(r.mt_uChiShuDay); }},
                 {QStringLiteral("持书数量"), 80, [](const R& r) { return Whole(r.mt_uChiShuCount); }},
                 {QStringLiteral("借阅费用(元/本/天)"), 80, [](const R& r) { return Number(r.mt_dFeiYong); }},
                 {QStringLiteral("逾期加收(元/本/天)"), 80, [](const R& r) { return Number(r.mt_dChaoQiJs); }},
                 {QStringLiteral("逾期罚金(倍)"), 80, [](const R& r) { return Number(r.mt_dLostBei); }},
                 {QStringLiteral("购书折扣"), 80, [](const R& r) { return Number(r.mt_fZheKou); }},
                 {QStringLiteral("临时借书量"), 80,
                  [](const R& r) { return QVariant(r.mt_uHoliday ? QStringLiteral("√") : QString()); }}};
    d.FromMap(
        [] {
            // Looked up at the time of the call rather than captured, so a change of branch or
            // cache is followed. Null means there is no branch to list.
            const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
            return branch ? &branch->cardTypes : nullptr;
        },
        [](const R& r) { return r.mt_uId; });
    d.addRight = dlgbkcardclsmanage::kRightAdd;
    d.modifyRight = dlgbkcardclsmanage::kRightModify;
    d.deleteRight = dlgbkcardclsmanage::kRightDelete;
    d.hasRight = [](int right) { return HasRight(right, true); };
    const QString noModify = QStringLiteral("请先选中要修改的书卡类型");
    const QString noDelete = QStringLiteral("请先选中要删除的书卡类型");
    d.modifyPick = {noModify, kTipCaption, noModify, kTipCaption};
    d.deletePick = {noDelete, kTipCaption, noDelete, kTipCaption};
    // The list follows the session's notices of the acts: the frame draws nothing itself.
    d.add = [self](QWidget*) -> R* {
        CardTypeRec* added = nullptr;
        // The runner is read from the page at each click, so one set after construction is used as
        // well. A null record asks for a new type.
        self->m_runEditor(nullptr, added, self);
        return nullptr;
    };
    d.modify = [self](R& rec, QWidget*) {
        CardTypeRec* added = nullptr;
        self->m_runEditor(&rec, added, self);
        return false;
    };
    d.remove = [self](R& rec, QWidget*) {
        self->Remove(rec);
        return false;
    };
    return d;
}

// Asks first and deletes only on a clear yes; any other answer returns false with nothing touched.
bool CDlgBKCardClsManage::Remove(CardTypeRec& rec)
{
    if (ShowMessageBox(QStringLiteral("是否真的要删除'%1'这个书卡类型，删除后将无法恢复").arg(rec.mt_strName),
               QStringLiteral("提醒"), MB_YESNO) != IDYES)
        return false;
    return CMemberService(this).DeleteCardType(rec, m_branchId);
}

std::unique_ptr<QWidget> CreateCardTypesPage(QWidget* parent)
{
    return std::make_unique<CDlgBKCardClsManage>(parent);
}
