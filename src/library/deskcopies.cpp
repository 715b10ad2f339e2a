/*
 * Loads lists of book copies in the background and shows them in a desk's grid. A page fills a
 * request, StartDeskCopyLoad runs LoadDeskCopies on a worker, and the result comes back to the
 * page's window as a UM_LOAD_DONE message. The page then adds rows, each carrying the address of
 * its LibBookRec, so the records must outlive the rows. The remaining functions build the fields,
 * background and quick query menu, and turn a menu command into a load kind.
 */
#include "library/deskcopies.h"

#include "data/dbremote.h"
#include "data/records_library.h"
#include "library/desklogic.h"
#include "platform/worker.h"
#include "ui/filterbargrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>

namespace {

constexpr int kRecentDays = 15;

// The order must match the columns of SetupDeskCopyGrid. The eighth text stays empty because
// ShowDeskCopyRow fills that cell from the price itself.
QStringList CopyTexts(const LibBookRec& copy)
{
    return {CopyCodeText(copy),  copy.bk_strISBN,  copy.bk_strName,
            copy.bkCls_strName,  copy.bk_strAuthor, copy.ps_strName,
            CopyStatusText(copy.lbk_uBkStatu), QString(), copy.strShelfName};
}

// Zero-based position of the price in both CopyTexts and SetupDeskCopyGrid; moving the column
// means changing all three.
constexpr int kPriceColumn = 7;

} // namespace

DeskCopyLoadPtr LoadDeskCopies(const DeskCopyLoadRequest& request)
{
    auto load = std::make_shared<DeskCopyLoad>();
    // Echoed back so that the page can tell this answer from that of a newer request.
    load->generation = request.generation;
    auto store = OpenRemoteStore();
    if (!store) {
        load->rc = -1;
        load->error = kDeskNoServer;
        return load;
    }
    auto& list = load->copies;
    switch (request.kind) {
    case kLoadRecent:
        // Branch 0 means no branch: the list then covers the company, and kRecentDays is not
        // passed.
        load->rc = request.branchId ? store->ListNewCopiesOfBranch(list, request.branchId, kRecentDays)
                                    : store->ListNewCopiesOfCompany(list, request.companyId);
        break;
    case kLoadMostBorrowed:
        load->rc = store->ListMostBorrowedCopies(list, request.branchId, 0, request.mostBorrowedTitles);
        break;
    case kLoadLatestTitles:
        load->rc = store->ListLatestTitles(list, request.branchId);
        break;
    default:
        // A scanned barcode names its copy: the indexed look-up answers at once whatever the
        // branch's size; any other text searches every copy's barcode, ISBN and title.
        if (request.branchId && !request.text.isEmpty())
            load->rc = store->FindBranchCopiesByBarcode(list, request.branchId, request.text);
        // Reached with an empty list when the barcode look-up was skipped or matched nothing, as
        // with a typed title. A failed look-up keeps its code and goes to the error handling
        // below.
        if (load->rc == 0 && list.empty())
            load->rc = request.branchId ? store->SearchBranchCopies(list, request.branchId, request.text, 0)
                                        : store->SearchCompanyCopies(list, request.companyId, request.text, 0);
        break;
    }
    if (load->rc != 0) {
        load->error = store->GetLastErrorText();
        // Drops whatever was read before the failure, so a failed load carries no partial list.
        list.clear();
    }
    return load;
}

void StartDeskCopyLoad(WindowHandle owner, const DeskCopyLoadRequest& request)
{
    // Captured by value, because the worker may still run after this function and its caller's
    // request are gone.
    StartWorker([owner, request] {
        DeskCopyLoadPtr load = LoadDeskCopies(request);
        const int stage = load->rc == 0 ? kDeskLoadDone : kDeskLoadFailed;
        PostUm(owner, UM_LOAD_DONE, stage, 0, load);
    });
}

void SetupDeskCopyGrid(CFilterBarGridCtrl& grid)
{
    const std::pair<const char16_t*, int> columns[] = {{u"自编条码", 60}, {u"ISBN", 60},   {u"图书名称", 100},
                                                       {u"书刊分类", 60}, {u"作者", 60},   {u"出版社", 60},
                                                       {u"状态", 40},     {u"单价", 50},   {u"所在书架", 60}};
    for (const auto& [name, width] : columns)
        grid.AddColumn(QString::fromUtf16(name), width);
    grid.EnableColumnAutoSize(true);
}

int AddDeskCopyRow(CFilterBarGridCtrl& grid, LibBookRec& copy)
{
    const int row = grid.AddRow(reinterpret_cast<quintptr>(&copy));
    ShowDeskCopyRow(grid, row, copy);
    return row;
}

void ShowDeskCopyRow(CFilterBarGridCtrl& grid, int row, const LibBookRec& copy)
{
    const QStringList texts = CopyTexts(copy);
    // The price goes in as a number, the other cells as text.
    for (int c = 0; c < texts.size(); ++c)
        grid.SetItemValue(row, c, c == kPriceColumn ? QVariant(double(copy.bk_dPrice)) : QVariant(texts[c]));
    grid.SetRowTextColor(row, CopyStatusColor(copy.lbk_uBkStatu));
}

LibBookRec* DeskCopyOfRow(const CFilterBarGridCtrl& grid, int row)
{
    // Takes -1 for no selection as well as a row past the end, so callers can pass a grid's row
    // unchecked and test for null.
    return row < 0 || row >= grid.GetRowCount() ? nullptr : reinterpret_cast<LibBookRec*>(grid.GetRowData(row));
}

QLineEdit* MakeDeskField(QWidget* page, const QString& caption, int x, int y, int captionWidth, int width,
                         bool editable)
{
    auto* label = new QLabel(caption, page);
    label->setGeometry(x, y, captionWidth, 22);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* field = new QLineEdit(page);
    // The field starts 4 pixels after its caption: x 290 with a 40 pixel caption puts it at 334.
    field->setGeometry(x + captionWidth + 4, y, width, 22);
    field->setReadOnly(!editable);
    return field;
}

void ApplyDeskBackground(QWidget* page)
{
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(135, 206, 235));
    page->setPalette(palette);
    // Without this a child widget does not paint the Window colour set above.
    page->setAutoFillBackground(true);
}

std::unique_ptr<QMenu> MakeQuickQueryMenu()
{
    auto menu = std::make_unique<QMenu>();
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
    default:
        // Any other code, such as 0 for a dismissed menu, repeats the text search and leaves the
        // caption as the caller passed it.
        return kLoadSearch;
    }
}
