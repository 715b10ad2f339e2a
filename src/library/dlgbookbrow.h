#pragma once
// The borrowing desk: picks a member's card, finds copies of the branch and puts them into
// the member's cart, each held on the server for that member until the checkout.

#include "platform/messages.h"

#include <QWidget>

#include <memory>
#include <vector>

class CCombGrid;
class CFilterBarGridCtrl;
class QLineEdit;
class QMenu;
class QPushButton;
struct LibBookRec;
struct MemberCardRec;
struct DeskCopyLoad;

class CDlgBookBrow : public QWidget {
    Q_OBJECT

public:
    explicit CDlgBookBrow(QWidget* parent = nullptr);
    ~CDlgBookBrow() override;

    // Shows the card's member, limit and books out; null or the non-member card clears.
    void SetMember(MemberCardRec* card);
    // The main window's current cart changed.
    void OnCartChanged(MemberCardRec* card);
    // Lists every cached card in the picker / empties it (before cached cards are freed).
    void FillPicker();
    void ClearPicker();

    // A picker row was chosen: the checks, then the card's cart becomes current.
    void OnMemberPicked();
    // "搜" and the quick queries (32786, 32787, 32788; another code: the last search).
    void Search();
    void QuickQuery(int command);
    // The row's copy into the current cart.
    void BorrowRow(int row);
    // The context menu's commands on the selected row.
    void ShowDetails();
    void ShowHolders();
    void BorrowSelected();
    void ForceReturnSelected();

    CCombGrid* Picker() const { return m_picker; }
    QLineEdit* BarcodeEdit() const { return m_editBarcode; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QLineEdit* NameField() const { return m_editName; }
    QLineEdit* LimitField() const { return m_editLimit; }
    QLineEdit* OutField() const { return m_editOut; }
    QLineEdit* LeftField() const { return m_editLeft; }
    QLineEdit* TitleField() const { return m_editTitle; }
    int Remaining() const { return m_nRemaining; }
    // Loads started and loads answered (tests wait for the answer).
    int LoadsStarted() const { return m_nGeneration; }
    int LoadsAnswered() const { return m_nAnswered; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ClearMemberFields();
    void StartLoad(int kind);
    void OnLoadDone(int stage, DeskCopyLoad& load);
    void AddToCart(LibBookRec& copy);
    void OnRowClicked(int row);
    void OnRightClick(int row);
    LibBookRec* SelectedCopy() const;
    void RedrawCopy(const LibBookRec& copy);

    WindowRegistration m_reg{this};
    CCombGrid* m_picker = nullptr;
    QLineEdit* m_editName = nullptr;  // 1028
    QLineEdit* m_editSex = nullptr;   // 1029
    QLineEdit* m_editType = nullptr;  // 1033
    QLineEdit* m_editLimit = nullptr; // 1030
    QLineEdit* m_editOut = nullptr;   // 1031
    QLineEdit* m_editLeft = nullptr;  // 1035
    QLineEdit* m_editTitle = nullptr; // 1032
    QLineEdit* m_editBarcode = nullptr;
    QPushButton* m_btnSearch = nullptr;
    QPushButton* m_btnQuick = nullptr;
    std::unique_ptr<QMenu> m_quickMenu;
    std::unique_ptr<QMenu> m_rowMenu;
    CFilterBarGridCtrl* m_grid = nullptr;

    int m_nBranchId = 0;
    int m_nCompanyId = 0;
    int m_nMemberId = 0;
    int m_nLimit = 0;
    int m_nRemaining = 0;
    int m_nLoadKind = 0;
    QString m_strSearch; // the text of the last "搜"
    int m_nGeneration = 0;
    int m_nAnswered = 0;
    bool m_bPicking = false; // our own SetCurrentCart: the page shows the card already
    std::vector<std::unique_ptr<LibBookRec>> m_copies;
};

std::unique_ptr<QWidget> CreateBorrowDesk(QWidget* parent);
