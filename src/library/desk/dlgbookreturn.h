#pragma once
// The return and renewal desk: lists a member's open loans, or the open loans of a scanned
// copy, and puts chosen loans into the member's cart as return entries (mode 1) or renewal
// entries (mode 2).

#include "platform/messages.h"

#include <QWidget>

#include <memory>
#include <vector>

class CCombGrid;
class CFilterBarGridCtrl;
class QLineEdit;
class QMenu;
struct BorrowRec;
struct MemberCardRec;

// What a load of loans asks and what it gives back (UM_LOAD_DONE wParam 3 read, 0 not).
struct DeskLoanLoad {
    int generation = 0;
    int rc = 0;
    QString error; // what the desk is told when rc is not 0
    std::vector<std::unique_ptr<BorrowRec>> loans;
};

class CDlgBookReturn : public QWidget {
    Q_OBJECT

public:
    static constexpr int kModeReturn = 1;
    static constexpr int kModeRenew = 2;

    CDlgBookReturn(int mode, QWidget* parent = nullptr);
    ~CDlgBookReturn() override;

    void SetMode(int mode) { m_nMode = mode == kModeRenew ? kModeRenew : kModeReturn; }
    int Mode() const { return m_nMode; }
    // Shows the card's member and books out; null or the non-member card clears.
    void SetMember(MemberCardRec* card);
    void OnCartChanged(MemberCardRec* card);

    // A picker row was chosen.
    void OnMemberPicked();
    // "刷新" and Enter.
    void Refresh();
    // The row's loan into the current cart as a return (1) or renewal (2).
    void AddToCart(int row, int action);
    void ReturnSelected();
    void ReturnAll();
    void RenewSelected();
    void RenewAll();

    CCombGrid* Picker() const { return m_picker; }
    QLineEdit* BarcodeEdit() const { return m_editBarcode; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QLineEdit* NameField() const { return m_editName; }
    QLineEdit* OutField() const { return m_editOut; }
    int MemberId() const { return m_nMemberId; }
    int LoadsStarted() const { return m_nGeneration; }
    int LoadsAnswered() const { return m_nAnswered; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void TakeCard(const MemberCardRec* card);
    void StartLoad();
    void OnLoadDone(int stage, DeskLoanLoad& load);
    void ShowLoans();
    void AddAll(int action);
    void FocusBarcode();

    WindowRegistration m_reg{this};
    int m_nMode;
    CCombGrid* m_picker = nullptr;
    QLineEdit* m_editName = nullptr; // 1028
    QLineEdit* m_editSex = nullptr;  // 1029
    QLineEdit* m_editOut = nullptr;  // 1031
    QLineEdit* m_editBarcode = nullptr;
    CFilterBarGridCtrl* m_grid = nullptr;
    std::unique_ptr<QMenu> m_returnMenu;
    std::unique_ptr<QMenu> m_renewMenu;

    int m_nMemberId = 0;
    int m_nMemberBranchId = 0;
    int m_nCompanyId = 0;
    QString m_strSearch;
    int m_nGeneration = 0;
    int m_nAnswered = 0;
    bool m_bPicking = false;
    std::vector<std::unique_ptr<BorrowRec>> m_loans; // one per grid row, in row order
};

std::unique_ptr<QWidget> CreateReturnDesk(int mode, QWidget* parent);
