/*
 * Drives a grid of book copies from user actions to the library service and back. A search or a
 * missing-information list goes through RunLoad, which empties the grid, fetches a page and hands
 * its totals to ShowPaging and its records to ShowRows. The page owns the records in m_rows while
 * m_shown ties grid rows to them by address, so the two have to be changed together and a record
 * must outlive its row. Add and modify run the editor dialog, which reports back through
 * callbacks; delete and recommendation call the service directly and then update the list locally,
 * without loading it again.
 */
#include "library/catalogue/dlgfolio.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/text/textutil.h"
#include "library/transfers/dlgbookchangelib.h"
#include "library/catalogue/dlgbookinfoedit.h"
#include "library/catalogue/foliologic.h"
#include "library/libraryservice.h"
#include "platform/msgbox.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <set>

namespace {

constexpr int kRightAdd = 1;
constexpr int kRightDelete = 2;
constexpr int kRightModify = 3;
constexpr int kRightTransfer = 91;
const QString kNoConnection = QStringLiteral("连接服务器失败（可能是网速太慢）");

// The dialog's result is dropped on purpose: by the time it closes, onAdded and onUpdated have
// already told the page about each save.
void RunEditorModally(CDlgBookInfoEdit& editor)
{
    editor.DoModal();
}

// Writes the caller's reason only after the dialog is accepted; on cancel it stays untouched and
// false ends the recommendation.
bool AskRecommendation(const LibBookRec& copy, QString& reason, QWidget* parent)
{
    CDlgBookTuiJian dlg(copy, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    reason = dlg.Reason();
    return true;
}

// Starts at "0". The page clears that text again for the total and page counts, which are unknown
// before a load, but leaves it for the number of rows shown, which really is zero then.
QLabel* CountLabel(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("0"), parent);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(15);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(pal);
    return label;
}

} // namespace

// ---- recommendation ----

CDlgBookTuiJian::CDlgBookTuiJian(const LibBookRec& copy, QWidget* parent)
    : QDialog(parent), m_editReason(new QLineEdit(copy.lbk_strTuiJianReason, this))
{
    // The reason field is filled beforehand with the one stored in the copy, so recommending a
    // copy again starts from the earlier text. The other fields are read-only and only identify
    // the book.
    setWindowTitle(QStringLiteral("图书推荐"));
    ApplyWindowBackground(this);
    auto* form = new QFormLayout(this);
    const auto shown = [this, form](const QString& label, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setReadOnly(true);
        form->addRow(label, e);
    };
    shown(QStringLiteral("书名:"), copy.bk_strName);
    shown(QStringLiteral("ISBN:"), copy.bk_strISBN);
    shown(QStringLiteral("作者:"), copy.bk_strAuthor);
    shown(QStringLiteral("出版社:"), copy.ps_strName);
    form->addRow(QStringLiteral("推荐原因:"), m_editReason);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &CDlgBookTuiJian::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CDlgBookTuiJian::Reason() const
{
    return m_editReason->text();
}

// Returning without calling the base class keeps the dialog open, so answering No leads back to
// the reason field. Only the check trims: a reason of three spaces raises the question, yet
// Reason() hands over the text exactly as typed.
void CDlgBookTuiJian::accept()
{
    if (Reason().trimmed().isEmpty() &&
        ShowMessageBox(QStringLiteral("确认不需要填写推荐原因？"), QStringLiteral("没有填写推荐原因"), MB_YESNO) != IDYES)
        return;
    QDialog::accept();
}

// ---- the page ----

CDlgFolio::CDlgFolio(bool addOnShow, QWidget* parent)
    : QWidget(parent), m_bAddOnShow(addOnShow), m_runEditor(RunEditorModally), m_runRecommend(AskRecommendation)
{
    ApplyWindowBackground(this);
    // Without a session cache the branch stays 0, and it is read only here: a later change of the
    // current branch does not reach an existing page.
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;

    m_editSearch = new QLineEdit(this);
    m_btnQuery = new QPushButton(QStringLiteral("查"), this);
    m_chkRecommended = new QCheckBox(QStringLiteral("仅显推荐"), this);
    m_btnAdd = new QPushButton(QStringLiteral("添加"), this);
    m_btnOps = new QPushButton(QStringLiteral("操作"), this);
    m_btnTransfer = new QPushButton(QStringLiteral("馆间调书"), this);
    // x runs from left to right: the label starts at 8, the search field at 76 and the first
    // button at 284. Each further control moves on by 88, which is 80 of width and a gap of 8.
    int x = 8;
    auto* searchLabel = new QLabel(QStringLiteral("查询内容:"), this);
    searchLabel->setGeometry(x, 8, 64, 26);
    x += 68;
    m_editSearch->setGeometry(x, 8, 200, 26);
    x += 208;
    for (QWidget* w : std::initializer_list<QWidget*>{m_btnQuery, m_chkRecommended, m_btnAdd, m_btnOps, m_btnTransfer}) {
        w->setGeometry(x, 8, 80, 26);
        x += 88;
    }
    // This button stands last in the row, so hiding it from users without the right leaves no gap
    // between the others.
    m_btnTransfer->setVisible(HasRight(kRightTransfer, false));
    connect(m_btnTransfer, &QPushButton::clicked, this, [this] { RunBookTransfer(this); });

    auto* ops = new QMenu(m_btnOps);
    ops->addAction(QStringLiteral("推荐选中图书"), this, &CDlgFolio::OnRecommend);
    ops->addAction(QStringLiteral("取消推荐选中"), this, &CDlgFolio::OnUnrecommend);
    ops->addAction(QStringLiteral("修改选中图书"), this, &CDlgFolio::OnModify);
    ops->addAction(QStringLiteral("删除选中图书"), this, &CDlgFolio::OnDelete);
    // The numbers are the kinds ListMissingInfo passes to the service: 1 for no cover, 2 for no
    // summary, 3 for neither.
    ops->addAction(QStringLiteral("查找无封面图书"), this, [this] { ListMissingInfo(1); });
    ops->addAction(QStringLiteral("查找无简介图书"), this, [this] { ListMissingInfo(2); });
    ops->addAction(QStringLiteral("查找双无图书"), this, [this] { ListMissingInfo(3); });
    m_btnOps->setMenu(ops);

    m_grid = new CFilterBarGridCtrl(1, this);
    m_grid->Create(QRect(8, 42, 400, 300), this, 1);
    m_shown = std::make_unique<CRecordRows<LibBookRec>>(*m_grid);
    // The order must match the texts FolioRowTexts returns, because RefreshRow writes text c into
    // column c. A column added or moved here needs the same change there.
    const std::pair<const char16_t*, int> columns[] = {
        {u"自编条码", 80}, {u"图书名称", 200}, {u"ISBN", 100},    {u"作者", 100},     {u"出版社", 100},
        {u"定价", 40},     {u"书刊分类", 80},  {u"所在书架", 100}, {u"推荐", 50},      {u"录入日期", 80}};
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf16(name), width);
    m_grid->EnableColumnAutoSize(true);

    m_pagingBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_pagingBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_lblTotal = CountLabel(m_pagingBar);
    m_editPageSize = new QLineEdit(m_pagingBar);
    m_editPageSize->setFixedWidth(50);
    m_lblPages = CountLabel(m_pagingBar);
    m_cmbPage = new QComboBox(m_pagingBar);
    m_lblShown = CountLabel(m_pagingBar);
    const auto text = [this](const char16_t* t) { return new QLabel(QString::fromUtf16(t), m_pagingBar); };
    QLabel* totalBefore = text(u"共");
    QLabel* totalAfter = text(u"本书");
    QLabel* pagesBefore = text(u"共");
    QLabel* pagesAfter = text(u"页");
    for (QWidget* w : std::initializer_list<QWidget*>{totalBefore, m_lblTotal, totalAfter, text(u"每页显示:"),
                                                       m_editPageSize, text(u"本"), pagesBefore, m_lblPages, pagesAfter,
                                                       text(u"当前"), m_cmbPage, text(u"当前显示"), m_lblShown})
        bar->addWidget(w);
    // Nothing is counted before the first load: the counts and their words show from then on.
    m_lblTotal->clear();
    m_lblPages->clear();
    m_countParts = {totalBefore, m_lblTotal, totalAfter, pagesBefore, m_lblPages, pagesAfter};
    for (QWidget* w : m_countParts)
        w->hide();
    bar->addStretch();
    m_editPageSize->setText(QString::number(CfgSearchPageSize()));

    // The page list is connected through activated, which Qt emits only for a choice by the user,
    // so filling the list from code does not start another load.
    connect(m_btnQuery, &QPushButton::clicked, this, &CDlgFolio::LoadPage);
    connect(m_editSearch, &QLineEdit::returnPressed, this, &CDlgFolio::LoadPage);
    connect(m_chkRecommended, &QCheckBox::toggled, this, &CDlgFolio::LoadPage);
    connect(m_cmbPage, &QComboBox::activated, this, &CDlgFolio::LoadPage);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgFolio::OnAdd);
    // A double-click on a row edits the copy; one that hits no row (row below 0), or comes while
    // nothing is selected, opens the form for a new copy instead.
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int row) {
        if (row >= 0 && m_grid->GetCurSelRow() >= 0)
            OnModify();
        else
            OnAdd();
    });
    connect(m_grid, &CFilterBarGridCtrl::gridRightClicked, this, [this](int, int) { ShowContextMenu(); });
}

// Members are destroyed in reverse order of declaration, so m_shown goes before the records in
// m_rows that it refers to. The grid itself is a child widget and is deleted later, by the QWidget
// base.
CDlgFolio::~CDlgFolio() = default;

void CDlgFolio::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The flag is cleared before the timer starts, so hiding and showing the page again does not
    // open a second form. The 200 ms delay lets the page appear first, and the timer is dropped if
    // the page is destroyed meanwhile.
    if (m_bAddOnShow) {
        m_bAddOnShow = false;
        QTimer::singleShot(200, this, &CDlgFolio::OnAdd);
    }
}

void CDlgFolio::ShowContextMenu()
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("推荐本书"), this, &CDlgFolio::OnRecommend);
    menu.addAction(QStringLiteral("取消推荐"), this, &CDlgFolio::OnUnrecommend);
    menu.addAction(QStringLiteral("修改本书"), this, &CDlgFolio::OnModify);
    menu.addAction(QStringLiteral("删除选定(支持多选)"), this, &CDlgFolio::OnDelete);
    menu.exec(QCursor::pos());
}

// The grid rows go first, since they refer to the records that the second line destroys.
void CDlgFolio::ClearRows()
{
    m_shown->Clear();
    m_rows.clear();
}

// Rebuilds the whole grid from m_rows, so grid order follows vector order. The footer is skipped
// until a load has succeeded, because only a load sets its label; a copy added before that still
// updates the shown count.
void CDlgFolio::ShowRows()
{
    m_shown->Clear();
    for (const auto& rec : m_rows)
        m_shown->Add(*rec, FolioRowTexts(*rec));
    const QString count = QString::number(static_cast<int>(m_rows.size()));
    m_lblShown->setText(count);
    // The footer of the list last loaded follows the rows an add or a delete leaves.
    if (!m_footerLabel.isEmpty())
        m_grid->SetFooterItem(m_footerLabel, count, QColor(100, 100, 230), QColor());
}

void CDlgFolio::ShowPaging(const FolioPaging& paging)
{
    m_paging = paging;
    m_lblTotal->setText(QString::number(paging.total));
    m_lblPages->setText(QString::number(paging.pages));
    for (QWidget* w : m_countParts)
        w->show();
    // Refilling the list changes its current index, and the blocker keeps that silent. With 3
    // pages and pageIndex 1 the list holds three entries and the second is selected; with 0 pages
    // nothing is selected.
    const QSignalBlocker quiet(m_cmbPage);
    m_cmbPage->clear();
    for (int i = 1; i <= paging.pages; ++i)
        m_cmbPage->addItem(QString::asprintf("第%d页", i));
    m_cmbPage->setCurrentIndex(paging.pages > 0 ? paging.pageIndex : -1);
}

void CDlgFolio::MoveTotal(int delta)
{
    if (!m_paging)
        return;
    // The total cannot drop below zero, and the page count is rounded up. With 20 copies a page,
    // 41 copies give (41 + 19) / 20 = 3 pages; deleting one gives (40 + 19) / 20 = 2, and a total
    // of 0 gives 0 pages.
    m_paging->total = std::max(m_paging->total + delta, 0);
    m_paging->pages = (m_paging->total + m_paging->pageSize - 1) / m_paging->pageSize;
    m_lblTotal->setText(QString::number(m_paging->total));
    m_lblPages->setText(QString::number(m_paging->pages));
}

void CDlgFolio::LoadPage()
{
    m_nMissingKind = 0;
    // The size actually used is written back to the field and saved to the configuration, so the
    // user sees it and the next page created starts with it.
    const int size = EffectivePageSize(StrictAtoiW(m_editPageSize->text().trimmed()));
    m_editPageSize->setText(QString::number(size));
    CfgWriteSearchPageSize(size);
    const QString text = m_editSearch->text();
    const bool recommended = m_chkRecommended->isChecked();
    // An empty page list has index -1, as before the first load; it is raised to 0 to ask for the
    // first page.
    const int pageIndex = std::max(m_cmbPage->currentIndex(), 0);
    RunLoad(QStringLiteral("获取图书信息失败"), QStringLiteral("本页显示:"), [&] {
        return CLibraryService(this).LoadFolioPage(m_nBranchId, text, recommended, pageIndex, size);
    });
}

void CDlgFolio::RunLoad(const QString& noConnectionCaption, const QString& footerLabel,
                        const std::function<FolioPage()>& load)
{
    // The old rows go before the request, so a failed load leaves an empty grid rather than
    // results that no longer match the search.
    ClearRows();
    FolioPage page = load();
    if (page.noServer) {
        ShowMessageBox(kNoConnection, noConnectionCaption, MB_OK);
        return;
    }
    // Paging comes before the error check because a page can carry valid totals even when fetching
    // its rows failed; the totals are then shown above an empty grid.
    if (page.pagingShown)
        ShowPaging(page.paging);
    if (page.rc != 0) {
        ShowMessageBox(page.error, page.caption, MB_OK);
        return;
    }
    // Records are taken over and the label is set before ShowRows, which reads both. After a
    // failure the label of the last successful load stays.
    m_rows = std::move(page.rows);
    m_footerLabel = footerLabel;
    ShowRows();
}

void CDlgFolio::ListMissingInfo(int kind)
{
    m_nMissingKind = kind;
    // The missing-information request has no page index, so the page list is set back to its first
    // entry, or to none if it is empty, with its signals blocked.
    const QSignalBlocker quiet(m_cmbPage);
    m_cmbPage->setCurrentIndex(m_cmbPage->count() > 0 ? 0 : -1);
    const int size = EffectivePageSize(StrictAtoiW(m_editPageSize->text().trimmed()));
    RunLoad(QStringLiteral("过滤图书失败"), QStringLiteral("行数："),
            [&] { return CLibraryService(this).LoadMissingInfoPage(m_nBranchId, kind, size); });
}

LibBookRec* CDlgFolio::CurrentCopy() const
{
    return m_shown->Current();
}

void CDlgFolio::RefreshRow(const LibBookRec* copy)
{
    // Rewrites only the cells of this copy, which spares rebuilding the grid. A copy without a row
    // gives a negative index and is ignored.
    const int row = m_shown->RowOf(copy);
    if (row < 0)
        return;
    const QStringList texts = FolioRowTexts(*copy);
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, texts[c]);
}

void CDlgFolio::RunEditor(LibBookRec* copy)
{
    // A null copy means add mode. The callbacks capture the page and may run several times while
    // the form stays open, once for each save.
    CDlgBookInfoEdit editor(copy, copy ? BookEditMode::Modify : BookEditMode::Add, this);
    editor.onAdded = [this](std::unique_ptr<LibBookRec> added) {
        // A new copy goes to the top, where the user sees it at once. The insert moves only the
        // pointers, so the addresses of the other records stay valid.
        m_rows.insert(m_rows.begin(), std::move(added));
        ShowRows();
        MoveTotal(1);
    };
    editor.onUpdated = [this](LibBookRec& updated) { RefreshRow(&updated); };
    m_runEditor(editor);
}

void CDlgFolio::OnAdd()
{
    if (!HasRight(kRightAdd, true))
        return;
    RunEditor(nullptr);
}

void CDlgFolio::OnModify()
{
    if (!HasRight(kRightModify, true))
        return;
    LibBookRec* copy = CurrentCopy();
    if (!copy) {
        ShowMessageBox(QStringLiteral("亲，咱不激动哈，你得先让我知道要修理谁吧！！\r\n\r\n"
                              "下次咱先选中要修改的行，好吧！\r\n\r\n"
                              "告诉你个小秘密，你也可以对准你要修改的行，猛地双击^_^"),
               QStringLiteral("粗错了"), MB_OK);
        return;
    }
    RunEditor(copy);
}

void CDlgFolio::OnDelete()
{
    if (!HasRight(kRightDelete, true))
        return;
    if (!CurrentCopy()) {
        ShowMessageBox(QStringLiteral("请选中你要删除的图书"), kTipCaption, MB_OK);
        return;
    }
    std::vector<int> rows = m_grid->GetSelectedRows();
    if (rows.empty()) {
        ShowMessageBox(QStringLiteral("亲，咱不激动哈，你得先让我知道要干掉谁吧！！\r\n\r\n下次咱先选中要删除的行，好吧！\r\n\r\n"),
               QStringLiteral("粗错了"), MB_OK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("删除后无法恢复，是否真的要删除选定的图书？"), kTipCaption, MB_YESNO) != IDYES)
        return;
    // Sorted from the bottom row up, so a selection of 2, 5 and 3 is handled as 5, 3, 2. Row
    // numbers are turned into record pointers before the service runs, and rows without a record
    // are left out.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    std::vector<LibBookRec*> copies;
    for (const int row : rows)
        if (auto* rec = m_shown->At(row))
            copies.push_back(rec);
    const FolioDeleteOutcome out =
        CLibraryService(this).DeleteFolioCopies(copies, [](const LibBookRec& copy, const BorrowRec& loan) {
            return ShowMessageBox(LentCopyQuestion(copy, loan), QStringLiteral("尚未归还，不允许删除"), MB_YESNO) == IDYES;
        });
    if (out.noServer) {
        ShowMessageBox(kNoConnection, QStringLiteral("删除失败"), MB_OK);
        return;
    }
    // An error does not end the method: copies deleted before the failure are listed in
    // out.deleted and still have to leave the list.
    if (out.rc != 0)
        ShowMessageBox(out.error, out.caption, MB_OK);
    const std::set<const LibBookRec*> gone(out.deleted.begin(), out.deleted.end());
    const std::size_t before = m_rows.size();
    // The set is compared by address only. Erasing destroys the records while the grid still has
    // rows for them, so ShowRows must follow before anything reads a row. If 20 records shrink to
    // 17, the total moves by -3.
    std::erase_if(m_rows, [&gone](const std::unique_ptr<LibBookRec>& r) { return gone.count(r.get()) != 0; });
    MoveTotal(-static_cast<int>(before - m_rows.size()));
    ShowRows();
}

void CDlgFolio::SetRecommendation(bool recommend)
{
    LibBookRec* copy = CurrentCopy();
    if (!copy) {
        ShowMessageBox(recommend ? QStringLiteral("请选中要推荐的图书") : QStringLiteral("请选中要取消推荐的图书"), kTipCaption, MB_OK);
        return;
    }
    QString reason;
    // Only recommending asks for a reason; withdrawing skips the dialog and passes an empty one.
    // Cancelling ends here, before the service is called.
    if (recommend && !m_runRecommend(*copy, reason, this))
        return;
    QString error;
    // A result of -1 means the server was not reached and has a fixed message, while other nonzero
    // results come with their own error text. The row is refreshed only after success.
    if (const int rc = CLibraryService(this).SetRecommendation(*copy, recommend, reason, error); rc == -1) {
        ShowMessageBox(kNoConnection, kTipCaption, MB_OK);
        return;
    } else if (rc != 0) {
        ShowMessageBox(error, recommend ? QStringLiteral("推荐失败") : QStringLiteral("取消推荐失败"), MB_OK);
        return;
    }
    RefreshRow(copy);
}

void CDlgFolio::OnRecommend()
{
    SetRecommendation(true);
}

void CDlgFolio::OnUnrecommend()
{
    SetRecommendation(false);
}

void CDlgFolio::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int barHeight = 30;
    m_pagingBar->setGeometry(8, height() - barHeight - 8, qMax(0, width() - 16), barHeight);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The buttons span 8 to
    // 33, so the grid starts at 42; at a page height of 600 the bar sits at 562 and the grid gets
    // 554 - 42 = 512. qMax keeps a very small page from giving a negative size.
    const int top = m_btnAdd->geometry().bottom() + 1 + 8;
    const int bottom = m_pagingBar->geometry().top() - 8;
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, bottom - top));
}

std::unique_ptr<QWidget> CreateBookListPage(bool addOnShow)
{
    // The page is created without a parent, so the returned pointer is its only owner until the
    // caller passes it on.
    return std::make_unique<CDlgFolio>(addOnShow);
}
