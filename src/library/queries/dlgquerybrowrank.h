#pragma once
// The rankings page "借阅排行": which members read most, which titles are borrowed most, which
// members borrowed nothing and which copies were never lent, over an optional period.

#include "library/queries/rankinglogic.h"

#include <QWidget>

#include <array>

class CFilterBarGridCtrl;
class CPeriodMenuButton;
class QMenu;
class QPushButton;
struct PeriodChoice;

class CDlgQueryBrowRank : public QWidget {
    Q_OBJECT

public:
    explicit CDlgQueryBrowRank(QWidget* parent = nullptr);
    ~CDlgQueryBrowRank() override;

    void OnKind(RankingKind kind);
    void OnPeriod(const PeriodChoice& choice);
    void RunQuery();
    void OnExport();

    RankingKind Kind() const { return m_kind; }
    // The grid of a kind (null for None).
    CFilterBarGridCtrl* Grid(RankingKind kind) const;
    CPeriodMenuButton* PeriodButton() const { return m_period; }
    QPushButton* KindButton() const { return m_kindButton; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnKindClicked();
    void PlaceGrid(int top);

    int m_branchId = 0;
    RankingKind m_kind = RankingKind::None;
    QString m_from, m_to;
    CPeriodMenuButton* m_period;
    QPushButton* m_kindButton;
    QMenu* m_kindMenu;
    QPushButton* m_btnExport;
    std::array<CFilterBarGridCtrl*, 4> m_grids{};
};

std::unique_ptr<QWidget> CreateBorrowRankPage();
