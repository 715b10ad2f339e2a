#pragma once
// The borrowing desk: picks a member's card, finds copies of the branch and puts them into
// the member's cart, each held on the server for that member until the checkout.

#include <QWidget>

#include <memory>

class CCombGrid;
class CDeskCopyFinder;
class CFilterBarGridCtrl;
class QLineEdit;
class QMenu;
struct LibBookRec;
struct MemberCardRec;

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
    // The row's copy into the current cart.
    void BorrowRow(int row);
    // The context menu's commands on the selected row.
    void ShowDetails();
    void ShowHolders();
    void BorrowSelected();
    void ForceReturnSelected();

    CCombGrid* Picker() const { return m_picker; }
    CDeskCopyFinder& Finder() const { return *m_finder; }
    QLineEdit* BarcodeEdit() const;
    CFilterBarGridCtrl* Grid() const;
    QLineEdit* NameField() const { return m_editName; }
    QLineEdit* LimitField() const { return m_editLimit; }
    QLineEdit* OutField() const { return m_editOut; }
    QLineEdit* LeftField() const { return m_editLeft; }
    QLineEdit* TitleField() const { return m_editTitle; }
    int Remaining() const { return m_nRemaining; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ClearMemberFields();
    void OnLoaded();
    void AddToCart(LibBookRec& copy);
    void OnRowClicked(int row);

    CCombGrid* m_picker = nullptr;
    QLineEdit* m_editName = nullptr;  // 1028
    QLineEdit* m_editSex = nullptr;   // 1029
    QLineEdit* m_editType = nullptr;  // 1033
    QLineEdit* m_editLimit = nullptr; // 1030
    QLineEdit* m_editOut = nullptr;   // 1031
    QLineEdit* m_editLeft = nullptr;  // 1035
    QLineEdit* m_editTitle = nullptr; // 1032
    CDeskCopyFinder* m_finder = nullptr;
    std::unique_ptr<QMenu> m_rowMenu;

    int m_nMemberId = 0;
    int m_nLimit = 0;
    int m_nRemaining = 0;
    bool m_bPicking = false; // our own SetCurrentCart: the page shows the card already
};

std::unique_ptr<QWidget> CreateBorrowDesk(QWidget* parent);
