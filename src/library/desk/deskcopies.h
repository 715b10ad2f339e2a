#pragma once
// The copy list of the borrowing and sale desks: the grid's columns and rows, and the load of
// copies on a worker thread (its own connection), handed back by UM_LOAD_DONE.

#include "platform/messages.h"
#include "ui/recordrows.h"

#include <QObject>
#include <QString>

#include <functional>

#include <memory>
#include <vector>

class CFilterBarGridCtrl;
struct LibBookRec;

// What a load reads.
enum DeskLoadKind : int {
    kLoadSearch = 0,       // barcode, ISBN, title or initials contain the text (at most 50)
    kLoadRecent = 1,       // added within 15 days (the company's 30 days without a branch)
    kLoadMostBorrowed = 2, // the titles lent most often
    kLoadLatestTitles = 3, // one copy per title, newest first, 50
};

struct DeskCopyLoadRequest {
    int kind = kLoadSearch;
    int branchId = 0; // 0: the company's copies where the load allows it
    int companyId = 0;
    QString text;
    int mostBorrowedTitles = 50;
    int generation = 0; // the page's count of loads: an answer to an older one is dropped
};

// The answer: UM_LOAD_DONE wParam 3 when the list was read, 0 without a connection or when
// the query failed (error holds the store's text).
struct DeskCopyLoad {
    int generation = 0;
    int rc = 0;
    QString error;
    std::vector<std::unique_ptr<LibBookRec>> copies;
};
using DeskCopyLoadPtr = std::shared_ptr<DeskCopyLoad>;

constexpr int kDeskLoadDone = 3;
constexpr int kDeskLoadFailed = 0;

// Reads the copies on the calling thread (the worker's body; a bench calls it directly).
DeskCopyLoadPtr LoadDeskCopies(const DeskCopyLoadRequest& request);
// Starts the load on a worker thread; the answer goes to owner.
void StartDeskCopyLoad(WindowHandle owner, const DeskCopyLoadRequest& request);

// The grid's columns: "自编条码", "ISBN", "图书名称", "书刊分类", "作者", "出版社", "状态",
// "单价", "所在书架"; automatic sizing.
// The rows of the grid hold their copies, drawn in the colour of the copy's status.
CRecordRows<LibBookRec> SetupDeskCopyGrid(CFilterBarGridCtrl& grid);
// Appends a row for the copy / shows the copy's values in its row.
int AddDeskCopyRow(CRecordRows<LibBookRec>& rows, LibBookRec& copy);
void ShowDeskCopyRow(CFilterBarGridCtrl& grid, int row, const LibBookRec& copy);

class QLineEdit;
class QWidget;
// A caption at (x, y) and a field of the given width right of it, read-only unless editable;
// the desks lay out their fields with it.
QLineEdit* MakeDeskField(QWidget* page, const QString& caption, int x, int y, int captionWidth, int width,
                         bool editable = false);
// The page's background RGB(135,206,235).
void ApplyDeskBackground(QWidget* page);

// The quick-query menu (menu 145): its commands, and the load kind and button caption of a
// command (another command: kLoadSearch, caption unchanged).
constexpr int kQuickRecent = 32786;
constexpr int kQuickMostBorrowed = 32787;
constexpr int kQuickLatest = 32788;
class QMenu;
std::unique_ptr<QMenu> MakeQuickQueryMenu();
int QuickQueryKind(int command, QString& caption);

class QPushButton;

// The part the borrowing and sale desks share: the barcode edit with "搜" and "快速查询" at a
// row of the page, the copy grid below it, the loads and the copies they read (owned here,
// each grid row pointing at one), and the copy's details and holders.
class CDeskCopyFinder : public QObject {
    Q_OBJECT

public:
    // The row of the barcode edit is at y; mostBorrowedTitles is the quick query's count.
    CDeskCopyFinder(QWidget* page, int y, int mostBorrowedTitles);
    ~CDeskCopyFinder() override;

    // A load's copies that the page keeps (the sale desk leaves out those in the cart).
    void SetKeepFilter(std::function<bool(const LibBookRec&)> keep) { m_keep = std::move(keep); }
    // Quick queries of the recent and most borrowed copies that need a branch.
    void SetBranchOnlyQuickQueries(bool on) { m_branchOnly = on; }

    void Search();
    void QuickQuery(int command);
    // Keeps 8 pixels between the barcode row and the grid and to the page's edges.
    void Layout();

    QLineEdit* BarcodeEdit() const { return m_editBarcode; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    const std::vector<std::unique_ptr<LibBookRec>>& Copies() const { return m_copies; }
    LibBookRec* CopyOfRow(int row) const;
    LibBookRec* SelectedCopy() const;
    // Shows the copy's values in its row again.
    void Redraw(const LibBookRec& copy);
    void ShowDetailsOfSelected();
    void ShowHoldersOfSelected();
    int LoadKind() const { return m_nLoadKind; }
    int LoadsStarted() const { return m_nGeneration; }
    int LoadsAnswered() const { return m_nAnswered; }

signals:
    // The newest load's copies are in the grid.
    void loaded();
    void rowClicked(int row);
    void rowDoubleClicked(int row);
    void rowRightClicked(int row);

protected:
    bool event(QEvent* e) override;

private:
    void StartLoad(int kind);

    QWidget* m_page;
    WindowRegistration m_reg{this};
    QLineEdit* m_editBarcode = nullptr;
    QPushButton* m_btnQuick = nullptr;
    std::unique_ptr<QMenu> m_quickMenu;
    CFilterBarGridCtrl* m_grid = nullptr;
    std::unique_ptr<CRecordRows<LibBookRec>> m_rows;
    std::function<bool(const LibBookRec&)> m_keep;
    bool m_branchOnly = false;
    int m_nMostBorrowed;
    int m_nLoadKind = kLoadSearch;
    QString m_strSearch; // the text of the last "搜"
    int m_nGeneration = 0;
    int m_nAnswered = 0;
    std::vector<std::unique_ptr<LibBookRec>> m_copies;
};
