#pragma once
// The member merge window: members found by name, pinyin or phone are gathered into the merge
// list, whose first row is kept and the others folded into it.

#include "members/members/membermerge.h"

#include <QWidget>

class CFilterBarGridCtrl;
class QLineEdit;
class QPushButton;

class CDlgMemberMerge : public QWidget {
    Q_OBJECT

public:
    explicit CDlgMemberMerge(QWidget* parent = nullptr);
    ~CDlgMemberMerge() override;

    void OnSearch();
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnClear();
    void OnMerge();

    CFilterBarGridCtrl* MergeGrid() const { return m_mergeGrid; }
    CFilterBarGridCtrl* FoundGrid() const { return m_foundGrid; }
    QLineEdit* SearchEdit() const { return m_search; }
    const MergeLists& Lists() const { return m_lists; }

private:
    void ShowLists();

    MergeLists m_lists;
    CFilterBarGridCtrl* m_mergeGrid;
    CFilterBarGridCtrl* m_foundGrid;
    QLineEdit* m_search;
    QPushButton* m_btnMerge;
};

// The main window's command that opens the merge window.
constexpr int kMemberMergeCommand = 8080;
// Asks the main window for its merge window (the command's), which it builds once and shows
// centred.
void ShowMemberMerge();
