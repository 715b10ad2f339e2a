#pragma once
// The sale desk: picks the buyer (a member's card or a non-member), finds copies and puts them
// into the buyer's cart at the price agreed in the purchase dialog.

#include <QWidget>

#include <functional>
#include <memory>

class CCombGrid;
class CDeskCopyFinder;
class CDlgBookSaleSet;
class CFilterBarGridCtrl;
class QCheckBox;
class QLineEdit;
class QMenu;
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
    // The row's copy into the current cart, after the purchase dialog.
    void BuyCopy(int row);
    void BuySelected();
    void ShowDetails();
    void ShowHolders();

    // Runs the purchase dialog (tests answer it); exec by default.
    void SetDialogRunner(std::function<int(CDlgBookSaleSet&)> run) { m_runDialog = std::move(run); }

    CCombGrid* Picker() const { return m_picker; }
    QCheckBox* NonMemberBox() const { return m_chkNonMember; }
    CDeskCopyFinder& Finder() const { return *m_finder; }
    QLineEdit* BarcodeEdit() const;
    CFilterBarGridCtrl* Grid() const;
    QLineEdit* NameField() const { return m_editName; }
    QLineEdit* SexField() const { return m_editSex; }
    QLineEdit* TypeField() const { return m_editType; }
    QLineEdit* DiscountField() const { return m_editDiscount; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QCheckBox* m_chkNonMember = nullptr; // 1162
    CCombGrid* m_picker = nullptr;
    QLineEdit* m_editName = nullptr;     // 1028
    QLineEdit* m_editSex = nullptr;      // 1029
    QLineEdit* m_editType = nullptr;     // 1054
    QLineEdit* m_editDiscount = nullptr; // 1055
    QLineEdit* m_editTitle = nullptr;    // 1032
    CDeskCopyFinder* m_finder = nullptr;
    std::unique_ptr<QMenu> m_rowMenu;
    std::function<int(CDlgBookSaleSet&)> m_runDialog;

    int m_nMemberId = 0;
    bool m_bPicking = false;
};

std::unique_ptr<QWidget> CreateSaleDesk(QWidget* parent);
