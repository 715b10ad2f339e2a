/*
 * Feeds the copy list the borrowing and sale desks share. A search or quick query becomes a
 * request stamped with a generation number, a worker thread reads the copies, and the answer
 * returns to the finder's event handler as a posted message, where the copies are filtered and put
 * in the grid. The finder owns the copies while grid rows merely point at them, so rows must go
 * before copies whenever the list is emptied. The free functions keep the grid's columns, row
 * texts and status colours in step for both desks.
 */
#include "library/desk/deskcopies.h"

#include "data/appcache.h"
#include "library/libraryservice.h"
#include "data/text/textutil.h"
#include "data/records/records_library.h"
#include "library/desk/bookview.h"
#include "library/desk/deskcart.h"
#include "library/desk/desklogic.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>

namespace {


// The order must match the columns added in SetupDeskCopyGrid, since texts are placed by position.
// New rows and redrawn rows both take their texts from here, so a changed column needs a change in
// both places.
QStringList CopyTexts(const LibBookRec& copy)
{
    return {CopyCodeText(copy),  copy.bk_strISBN,  copy.bk_strName,
            copy.bkCls_strName,  copy.bk_strAuthor, copy.ps_strName,
            CopyStatusText(copy.lbk_uBkStatu), MoneyTextW(copy.bk_dPrice), copy.strShelfName};
}

} // namespace

DeskCopyLoadPtr LoadDeskCopies(const DeskCopyLoadRequest& request)
{
    return CLibraryService().LoadDeskCopies(request);
}

void StartDeskCopyLoad(WindowHandle owner, const DeskCopyLoadRequest& request)
{
    // Owner and request are captured by value because the worker can still be running after this
    // call has returned and the caller's request is gone.
    StartWorker([owner, request] {
        DeskCopyLoadPtr load = LoadDeskCopies(request);
        const int stage = load->rc == 0 ? kDeskLoadDone : kDeskLoadFailed;
        // The stage travels as wParam and the result as a shared pointer, so the records stay
        // alive between the worker's end and the handling of the message.
        PostUm(owner, UM_LOAD_DONE, stage, 0, load);
    });
}

CRecordRows<LibBookRec> SetupDeskCopyGrid(CFilterBarGridCtrl& grid)
{
    const std::pair<const char16_t*, int> columns[] = {{u"自编条码", 60}, {u"ISBN", 60},   {u"图书名称", 100},
                                                       {u"书刊分类", 60}, {u"作者", 60},   {u"出版社", 60},
                                                       {u"状态", 40},     {u"单价", 50},   {u"所在书架", 60}};
    for (const auto& [name, width] : columns)
        grid.AddColumn(QString::fromUtf16(name), width);
    grid.EnableColumnAutoSize(true);
    CRecordRows<LibBookRec> rows(grid);
    rows.SetRowColor([](const LibBookRec& copy) { return CopyStatusColor(copy.lbk_uBkStatu); });
    return rows;
}

int AddDeskCopyRow(CRecordRows<LibBookRec>& rows, LibBookRec& copy)
{
    return rows.Add(copy, CopyTexts(copy));
}

void ShowDeskCopyRow(CFilterBarGridCtrl& grid, int row, const LibBookRec& copy)
{
    const QStringList texts = CopyTexts(copy);
    for (int c = 0; c < texts.size(); ++c)
        grid.SetItemValue(row, c, texts[c]);
    // The colour is set again with the texts because it depends on the status, which may be what
    // changed.
    grid.SetRowTextColor(row, CopyStatusColor(copy.lbk_uBkStatu));
}

QLineEdit* MakeDeskField(QWidget* page, const QString& caption, int x, int y, int captionWidth, int width,
                         bool editable)
{
    auto* label = new QLabel(caption, page);
    label->setGeometry(x, y, captionWidth, 22);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* field = new QLineEdit(page);
    // The field starts 4 pixels after the caption. For x 8, caption width 40 and width 200 it
    // covers 52 to 252, which leaves 8 pixels before the search button at 260.
    field->setGeometry(x + captionWidth + 4, y, width, 22);
    field->setReadOnly(!editable);
    return field;
}

void ApplyDeskBackground(QWidget* page)
{
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(135, 206, 235));
    page->setPalette(palette);
    // Without automatic filling, a child widget would not paint the Window colour set in its
    // palette.
    page->setAutoFillBackground(true);
}

std::unique_ptr<QMenu> MakeQuickQueryMenu()
{
    auto menu = std::make_unique<QMenu>();
    // The command is kept as the action's data; the click handler reads it back from the chosen
    // action and passes it to QuickQuery.
    menu->addAction(QStringLiteral("最近半月录入"))->setData(kQuickRecent);
    menu->addAction(QStringLiteral("借阅次数最多"))->setData(kQuickMostBorrowed);
    menu->addAction(QStringLiteral("最新录入50本"))->setData(kQuickLatest);
    return menu;
}

int QuickQueryKind(int command, QString& caption)
{
    switch (command) {
    case kQuickRecent:
        caption = QStringLiteral("最近15天录入");
        return kLoadRecent;
    case kQuickMostBorrowed:
        caption = QStringLiteral("借阅次数最多");
        return kLoadMostBorrowed;
    case kQuickLatest:
        caption = QStringLiteral("最新的50本书");
        return kLoadLatestTitles;
    // Command 0, which stands for a menu closed without a choice, also ends here and leaves the
    // caption as the caller set it.
    default:
        return kLoadSearch;
    }
}

CDeskCopyFinder::CDeskCopyFinder(QWidget* page, int y, int mostBorrowedTitles)
    : QObject(page), m_page(page), m_nMostBorrowed(mostBorrowedTitles)
{
    m_editBarcode = MakeDeskField(page, QStringLiteral("图书:"), 8, y, 40, 200, true);
    auto* search = new QPushButton(QStringLiteral("搜"), page);
    search->setGeometry(260, y, 40, 24);
    search->setDefault(true);
    m_btnQuick = new QPushButton(QStringLiteral("快速查询"), page);
    m_btnQuick->setGeometry(308, y, 110, 24);
    m_quickMenu = MakeQuickQueryMenu();
    connect(m_btnQuick, &QPushButton::clicked, this, [this] {
        // exec blocks until the menu closes and returns null when nothing was chosen.
        QAction* chosen = m_quickMenu->exec(m_btnQuick->mapToGlobal(QPoint(0, m_btnQuick->height())));
        QuickQuery(chosen ? chosen->data().toInt() : 0);
    });
    connect(search, &QPushButton::clicked, this, &CDeskCopyFinder::Search);
    connect(m_editBarcode, &QLineEdit::returnPressed, this, &CDeskCopyFinder::Search);
    m_grid = new CFilterBarGridCtrl(1, page);
    m_grid->Create(QRect(8, y + 32, 600, 300), page, 1);
    m_rows = std::make_unique<CRecordRows<LibBookRec>>(SetupDeskCopyGrid(*m_grid));
    connect(m_grid, &CFilterBarGridCtrl::gridClicked, this, [this](int, int row) { emit rowClicked(row); });
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int row) { emit rowDoubleClicked(row); });
    connect(m_grid, &CFilterBarGridCtrl::gridRightClicked, this, [this](int, int row) {
        // A negative row selects nothing, yet the signal is still emitted, so receivers must check
        // the row.
        if (row >= 0)
            m_grid->SelectRow(row);
        emit rowRightClicked(row);
    });
}

CDeskCopyFinder::~CDeskCopyFinder()
{
    // Rows are dropped first because they hold pointers into m_copies; the other order would leave
    // them dangling for a moment.
    m_grid->RemoveAll();
    m_copies.clear();
}

void CDeskCopyFinder::Search()
{
    // The text is stored at the moment of the search, so a later load uses this text and not
    // whatever has been typed since.
    m_strSearch = m_editBarcode->text();
    StartLoad(kLoadSearch);
}

void CDeskCopyFinder::QuickQuery(int command)
{
    // Starts from the present caption because QuickQueryKind writes one for known commands only.
    QString caption = m_btnQuick->text();
    const int kind = QuickQueryKind(command, caption);
    m_btnQuick->setText(caption);
    StartLoad(kind);
}

void CDeskCopyFinder::StartLoad(int kind)
{
    // The list belongs to the newest load: an older answer arriving later is dropped.
    m_rows->Clear();
    m_copies.clear();
    m_nLoadKind = kind;
    const int generation = ++m_nGeneration;
    const int branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    // These two kinds have no branch to ask for, so no worker starts. The generation is already
    // raised, which also discards a load still running; the list stays empty, loaded() is not
    // emitted, and the request counts as answered at once.
    if (m_branchOnly && branchId == 0 && (kind == kLoadRecent || kind == kLoadMostBorrowed)) {
        ++m_nAnswered;
        return;
    }
    DeskCopyLoadRequest request;
    request.kind = kind;
    request.branchId = branchId;
    request.companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    request.text = m_strSearch;
    request.mostBorrowedTitles = m_nMostBorrowed;
    request.generation = generation;
    StartDeskCopyLoad(m_reg.Handle(), request);
}

bool CDeskCopyFinder::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QObject::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* payload = um.PayloadAs<DeskCopyLoadPtr>();
    // A foreign, empty or outdated message is consumed without touching the list or the count of
    // answers.
    if (um.Msg() != UM_LOAD_DONE || !payload || !*payload || (*payload)->generation != m_nGeneration)
        return true;
    DeskCopyLoad& load = **payload;
    // Counted before the stage is examined, so a failed load is an answer too.
    ++m_nAnswered;
    if (um.WParam() != kDeskLoadDone) {
        if (m_nLoadKind == kLoadLatestTitles && load.rc > 0)
            ShowMessageBox(load.error, QStringLiteral("图书查找失败"), MB_OK);
        return true;
    }
    // Moving the owning pointers out of the shared payload leaves the records at their heap
    // addresses, so the row pointers made below stay valid when the vector grows. Without a filter
    // every copy is kept.
    for (auto& copy : load.copies)
        if (!m_keep || m_keep(*copy))
            m_copies.push_back(std::move(copy));
    for (const auto& copy : m_copies)
        AddDeskCopyRow(*m_rows, *copy);
    emit loaded();
    return true;
}

void CDeskCopyFinder::Layout()
{
    // QRect::bottom() is the last row inside the rectangle, hence the 1 before the gap of 8. A
    // field at y 8 with height 22 has bottom 29, so the grid starts at 38; on a page 600 high it
    // gets 600 - 38 - 8 = 554. qMax prevents negative sizes on a very small page.
    const int top = m_editBarcode->geometry().bottom() + 1 + 8;
    m_grid->setGeometry(8, top, qMax(0, m_page->width() - 16), qMax(0, m_page->height() - top - 8));
}

LibBookRec* CDeskCopyFinder::CopyOfRow(int row) const { return m_rows->At(row); }

LibBookRec* CDeskCopyFinder::SelectedCopy() const { return CopyOfRow(m_grid->GetCurSelRow()); }

void CDeskCopyFinder::Redraw(const LibBookRec& copy)
{
    // A copy without a row, for instance after a newer load, is ignored.
    if (const int row = m_rows->RowOf(&copy); row >= 0)
        ShowDeskCopyRow(*m_grid, row, copy);
}

void CDeskCopyFinder::ShowDetailsOfSelected()
{
    if (LibBookRec* copy = SelectedCopy())
        ShowBookDetails(copy, m_page);
}

void CDeskCopyFinder::ShowHoldersOfSelected()
{
    if (const LibBookRec* copy = SelectedCopy())
        DeskShowHolders(*copy);
}
