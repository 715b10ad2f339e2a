/*
 * Shows the current branch's card types in a grid and changes them through an editor, an import or
 * a delete on the server. The branch cache owns the records, and each grid row carries the address
 * of its record as row data. Handlers therefore get from the selected row straight to the cached
 * record. Whatever removes a record from the cache must rebuild the grid afterwards, or a row
 * would point at freed memory.
 */
#include "members/dlgbkcardclsmanage.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "shell/loggedinuser.h"
#include "members/cardimports.h"
#include "members/cardtypelogic.h"
#include "members/dlgbkcardclsedit.h"
#include "data/textutil.h"
#include "platform/msgbox.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {

// These numbers are what HasRight is asked for at the start of OnAdd, OnModify and OnDelete.
constexpr int kRightAdd = 26;
constexpr int kRightModify = 27;
constexpr int kRightDelete = 28;
const QString kTip = QStringLiteral("提示");

// The default runner behind m_runEditor; SetEditorRunner can put another in its place. On cancel
// added is left as the caller set it.
bool RunCardTypeEditor(CardTypeRec* rec, CardTypeRec*& added, QWidget* parent)
{
    CDlgBKCardClsEdit dlg(rec, parent);
    if (dlg.DoModal() != IDOK)
        return false;
    added = dlg.Saved();
    return true;
}

// QString::number prints six significant digits by default, which hides the noise of widening a
// float: 0.1f becomes about 0.100000001 as a double and still shows as 0.1.
QString Number(float value)
{
    return QString::number(static_cast<double>(value));
}

} // namespace

CDlgBKCardClsManage::CDlgBKCardClsManage(QWidget* parent)
    : QWidget(parent), m_btnAdd(new QPushButton(QStringLiteral("添加"), this)), m_grid(new CFilterBarGridCtrl(1, this)),
      m_runEditor(RunCardTypeEditor)
{
    ApplyWindowBackground(this);
    m_branchId = g_appCache ? g_appCache->curBranchId : 0;
    auto* btnModify = new QPushButton(QStringLiteral("修改"), this);
    auto* btnDelete = new QPushButton(QStringLiteral("删除"), this);
    auto* btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    auto* btnImport = new QPushButton(QStringLiteral("导入"), this);
    auto* btnClear = new QPushButton(QStringLiteral("清空"), this);
    btnClear->hide();
    // Each step is the button width of 75 plus a gap of 8, so the buttons start at 8, 91, 174, 257
    // and 340. The hidden button is not in the loop and takes no place.
    int x = 8;
    for (QPushButton* b : {m_btnAdd, btnModify, btnDelete, btnRefresh, btnImport}) {
        b->setGeometry(x, 8, 75, 26);
        x += 83;
    }
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgBKCardClsManage::OnAdd);
    connect(btnModify, &QPushButton::clicked, this, &CDlgBKCardClsManage::OnModify);
    connect(btnDelete, &QPushButton::clicked, this, &CDlgBKCardClsManage::OnDelete);
    connect(btnRefresh, &QPushButton::clicked, this, &CDlgBKCardClsManage::OnRefresh);
    connect(btnImport, &QPushButton::clicked, this, [this] {
        if (RunCardTypeImport(this))
            Fill();
    });

    m_grid->Create(QRect(8, 42, 400, 300), this, 1);
    // The order of these eleven columns is the order of the texts in ShowRow, which fills cells by
    // index; a column added or moved here must change there too.
    for (const char16_t* name : {u"类型名称", u"有效期(月)", u"押金(元)", u"会费(元)", u"持书时长(天)", u"持书数量",
                                 u"借阅费用(元/本/天)", u"逾期加收(元/本/天)", u"逾期罚金(倍)", u"购书折扣", u"临时借书量"})
        m_grid->AddColumn(QString::fromUtf16(name), 80);
    m_grid->EnableColumnAutoSize(true);
    m_grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->View()->horizontalHeader()->setSortIndicatorShown(true);
    // A double click with no row selected is taken as a wish to add a type.
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) {
        if (m_grid->GetCurSelRow() >= 0)
            OnModify();
        else
            OnAdd();
    });
    Fill();
}

// Rewrites all cells of an existing row and leaves its row data alone, so it serves new rows and
// edited ones alike.
void CDlgBKCardClsManage::ShowRow(int row, const CardTypeRec& r)
{
    const QStringList texts{r.mt_strName,
                            QString::number(r.mt_uYouXiaoQi),
                            QString::number(r.mt_uYajin),
                            QString::number(r.mt_uHuifei),
                            QString::number(r.mt_uChiShuDay),
                            QString::number(r.mt_uChiShuCount),
                            Number(r.mt_dFeiYong),
                            Number(r.mt_dChaoQiJs),
                            Number(r.mt_dLostBei),
                            Number(r.mt_fZheKou),
                            r.mt_uHoliday ? QStringLiteral("√") : QString()};
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, texts[c]);
}

// The grid is emptied before the cache is looked up, so without a current branch the page ends up
// blank instead of keeping old rows.
void CDlgBKCardClsManage::Fill()
{
    m_grid->RemoveAll();
    BranchCache* branch = g_appCache ? g_appCache->GetCurBranch() : nullptr;
    if (!branch)
        return;
    for (const auto& [id, rec] : branch->cardTypes)
        ShowRow(m_grid->AddRow(reinterpret_cast<quintptr>(rec.get())), *rec);
}

// Returns null after showing noneText when no row is selected, so callers only have to return. The
// pointer belongs to the cache.
CardTypeRec* CDlgBKCardClsManage::SelectedType(const QString& noneText) const
{
    const int row = m_grid->GetCurSelRow();
    auto* rec = row < 0 ? nullptr : reinterpret_cast<CardTypeRec*>(m_grid->GetRowData(row));
    if (!rec)
        MsgBox(noneText, kTip, MB_OK);
    return rec;
}

void CDlgBKCardClsManage::OnAdd()
{
    if (!HasRight(kRightAdd, true))
        return;
    CardTypeRec* added = nullptr;
    // The runner has already put the new record in the cache, so only a row pointing at it is
    // appended. Both conditions are needed, as added may still be null after a run that saved.
    if (m_runEditor(nullptr, added, this) && added)
        ShowRow(m_grid->AddRow(reinterpret_cast<quintptr>(added)), *added);
}

void CDlgBKCardClsManage::OnModify()
{
    if (!HasRight(kRightModify, true))
        return;
    CardTypeRec* rec = SelectedType(QStringLiteral("请先选中要修改的书卡类型"));
    if (!rec)
        return;
    const int row = m_grid->GetCurSelRow();
    CardTypeRec* added = nullptr;
    // The editor works on the cached record itself, so after a save the same row is redrawn from
    // rec.
    if (m_runEditor(rec, added, this))
        ShowRow(row, *rec);
}

void CDlgBKCardClsManage::OnDelete()
{
    if (!HasRight(kRightDelete, true))
        return;
    CardTypeRec* rec = SelectedType(QStringLiteral("请先选中要删除的书卡类型"));
    if (!rec)
        return;
    if (MsgBox(QStringLiteral("是否真的要删除'%1'这个书卡类型，删除后将无法恢复").arg(rec->mt_strName),
               QStringLiteral("提醒"), MB_YESNO) != IDYES)
        return;
    const QString failed = QStringLiteral("删除书卡类型失败");
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), failed, MB_OK);
        return;
    }
    QString error;
    // The count of members using the type and the delete are both behind this call. Every result
    // but Deleted shows its message and returns, which leaves cache and grid as they were.
    switch (DeleteUnusedCardType(*store, *rec, m_branchId, error)) {
    case CardTypeDeleteResult::CountFailed:
        MsgBox(error, QStringLiteral("查询书卡类型使用情况失败"), MB_OK);
        return;
    case CardTypeDeleteResult::InUse:
        MsgBox(QStringLiteral("书卡类型“%1”已经再用，\r\n请确保所有会员都不是该类型后再删除!").arg(rec->mt_strName), kTip,
               MB_OK);
        return;
    case CardTypeDeleteResult::DeleteFailed:
        MsgBox(error, failed, MB_OK);
        return;
    case CardTypeDeleteResult::Deleted:
        break;
    }
    // The cache follows only after the server has deleted the type. Erasing destroys the record,
    // so rec must not be used from here on, and Fill drops the row that still holds its address.
    if (BranchCache* branch = g_appCache ? g_appCache->GetCurBranch() : nullptr)
        branch->cardTypes.erase(rec->mt_uId);
    Fill();
}

void CDlgBKCardClsManage::OnRefresh()
{
    Fill();
}

void CDlgBKCardClsManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // QRect::bottom is the last pixel inside, hence the extra 1: buttons at 8 with height 26 end
    // at 33, and 33 + 1 + 8 puts the grid at 42, as in the constructor.
    const int top = m_btnAdd->geometry().bottom() + 1 + 8;
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
}

std::unique_ptr<QWidget> CreateCardTypesPage(QWidget* parent)
{
    return std::make_unique<CDlgBKCardClsManage>(parent);
}
