#pragma once
// The card list page: the current branch's cached membership cards, their issue and edit,
// the card menu, the refresh from the server and the card import.

#include "members/cards/cardlistlogic.h"
#include "platform/messages.h"

#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CFilterBarGridCtrl;
class QMenu;
class QPushButton;

// Runs the card dialog on a card (null: a new one); true when it ended with IDOK.
using CardEditorRunner = std::function<bool(MemberCardRec* card, QWidget* parent)>;
// The flow behind one card menu entry, on the chosen cached card; true when it changed it.
using CardMenuAction = std::function<bool(MemberCardRec& card, QWidget* page)>;

class CDlgBKCardManage : public QWidget {
    Q_OBJECT

public:
    // addOnShow: the add dialog opens 200 ms after the page is first shown ("memAdd").
    explicit CDlgBKCardManage(bool addOnShow = false, QWidget* parent = nullptr);
    ~CDlgBKCardManage() override;

    void SetEditorRunner(CardEditorRunner runner) { m_runEditor = std::move(runner); }
    void SetCardAction(CardMenuEntry entry, CardMenuAction action);

    void OnAdd();
    void OnModify();
    void OnRefresh();
    void OnImport();
    void OnCardMenu(CardMenuEntry entry);

    bool IsRefreshing() const { return m_refreshing; }
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    const CardListCounters& Counters() const { return m_counters; }
    QMenu* CardMenu() const { return m_cardMenu; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FillList();
    // The list drawn again from the cache, the selected card still selected.
    void Relist();
    void ShowRow(int row, const MemberCardRec& card);
    void ShowFooter();
    // Counts the shown rows' cards again (after a row was rewritten).
    void Recount();
    // The cached card of a row, or null after the binding error was shown.
    MemberCardRec* RowCard(int row) const;
    // The row's cached card, or null without a word.
    MemberCardRec* CachedRowCard(int row) const;
    // The session's notice: the rows of the cards named follow (a new one is added, a card
    // gone refills the list); none named refills the list.
    void OnCardsChanged(int branchId, const QList<int>& cardIds);
    void TakeRefreshPart(const UmEvent& um);
    void EndRefresh();

    int m_branchId = 0;
    bool m_addOnShow = false;
    bool m_shownOnce = false;
    bool m_refreshing = false;
    CardListCounters m_counters;
    QPushButton* m_btnAdd;
    QPushButton* m_btnRefresh;
    QMenu* m_cardMenu;
    CFilterBarGridCtrl* m_grid;
    CardEditorRunner m_runEditor;
    std::array<CardMenuAction, kCardMenuEntries> m_actions{};
    WindowRegistration m_registration{this};
};

// mode 1: the page of "memAdd", which opens the add dialog once shown.
std::unique_ptr<QWidget> CreateCardListPage(int mode, QWidget* parent);
