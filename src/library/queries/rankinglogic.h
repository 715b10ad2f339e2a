#pragma once
// The borrowing rankings of a branch: the four kinds, their grids' columns and rows, and the
// query of each kind.

#include <QString>
#include <QVariant>

#include <vector>

class CDBRemote;

enum class RankingKind : int {
    None = -1,
    Members = 0,      // member reading ranking
    Books = 1,        // title borrow ranking
    IdleCards = 2,    // cards whose member borrowed nothing in the period
    NeverBorrowed = 3 // copies never lent (the period does not apply)
};

struct RankingColumn {
    QString header;
    int width = 0;
};

// The grid columns of a kind (none for None).
std::vector<RankingColumn> RankingColumns(RankingKind kind);
// The caption of the kind button, the export title, the kind menu's entry.
QString RankingKindCaption(RankingKind kind);
QString RankingExportTitle(RankingKind kind);
QString RankingMenuText(RankingKind kind);

// One grid row: a value per column (numbers stay numbers where the grid shows integers).
using RankingRow = std::vector<QVariant>;

// Runs the kind's query for the branch and period (from/to exclusive, each optional); 0, or
// non-zero with the store's error text. None gives no rows.
[[nodiscard]] int QueryRanking(CDBRemote& store, RankingKind kind, int branchId, const QString& from, const QString& to,
                 std::vector<RankingRow>& out);
