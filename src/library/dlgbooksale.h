#pragma once
// The sale desk: picks the buyer (a member's card or a non-member), finds copies and puts them
// into the buyer's cart at the price agreed in the purchase dialog.

#include "platform/messages.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CCombGrid;
class CDlgBookSaleSet;
class CFilterBarGridCtrl;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
struct DeskCopyLoad;
struct LibBookRec;
struct MemberCardRec;

class CDlgBookSale : public QWidget {
    Q_OBJECT

public:
    explicit CDlgBookSale(QWidget* parent = nullptr);
    ~CDlgBookSale() override;

    void SetMember(MemberCardRec* card);
    void OnCartChanged(MemberCardRec* card);
    void OnMemberPicked();
    // The "非会员" box.
    void OnNonMemberToggled(bool ticked);
    void Search();
    void QuickQuery(int command);
    // The row's copy into the current cart, after the purchase dialog.
    void BuyCopy(int row);
    void BuySelected();
    void ShowDetails();
    void ShowHolders();

    // Runs the purchase dialog (tests answer it); exec by default.
    void SetDialogRunner(std::function<int(CDlgBookSaleSet&)> run) { m_runDialog = std::move(run); }

    CCombGrid* Picker() const { return m_picker; }
    QCheckBox* NonMemberBox() const { return m_chkNonMember; }
    QLineEdit* BarcodeEdit() const { return m_editBarcode; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QLineEdit* NameField() const { return m_editName; }
    QLineEdit* TypeField() const { return m_editType; }
    QLineEdit* DiscountField() const { return m_editDiscount; }
    int LoadsStarted() const { return m_nGeneration; }
    int LoadsAnswered() const { return m_nAnswered; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartLoad(int kind);
    void OnLoadDone(int stage, DeskCopyLoad& load);
    LibBookRec* SelectedCopy() const;

    WindowRegistration m_reg{this};
    QCheckBox* m_chkNonMember = nullptr; // 1162
    CCombGrid* m_picker = nullptr;
    QLineEdit* m_editName = nullptr;     // 1028
    QLineEdit* m_editSex = nullptr;      // 1029
    QLineEdit* m_editType = nullptr;     // 1054
    QLineEdit* m_editDiscount = nullptr; // 1055
    QLineEdit* m_editTitle = nullptr;    // 1032
    QLineEdit* m_editBarcode = nullptr;
    QPushButton* m_btnQuick = nullptr;
    std::unique_ptr<QMenu> m_quickMenu;
    std::unique_ptr<QMenu> m_rowMenu;
    CFilterBarGridCtrl* m_grid = nullptr;
    std::function<int(CDlgBookSaleSet&)> m_runDialog;

    int m_nBranchId = 0;
    int m_nCompanyId = 0;
    int m_nMemberId = 0;
    QString m_strSearch;
    int m_nGeneration = 0;
    int m_nAnswered = 0;
    bool m_bPicking = false;
    std::vector<std::unique_ptr<LibBookRec>> m_copies;
};

std::unique_ptr<QWidget> CreateSaleDesk(QWidget* parent);
