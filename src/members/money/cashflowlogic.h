#pragma once
// The cash-flow query of a branch: which journal rows it lists, their texts and the totals
// by payment channel.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CDBRemote;
struct CashFlowRec;

// Sums in whole cents: the rows hold 32-bit floats, whose sums drift by fractions of a cent.
struct CashFlowTotals {
    qint64 xianJin = 0;
    qint64 daiJinQuan = 0;
    qint64 yuE = 0;
    qint64 zfb = 0;
    qint64 wx = 0;
    qint64 xyk = 0;
    qint64 jjk = 0;
    void Add(const CashFlowRec& rec);
};

struct CashFlowFooterText {
    QString label;
    QString value;
};

// The grid's cells of one row: number, name, the seven amounts, date, operator, memo.
QStringList CashFlowGridTexts(const CashFlowRec& rec);
// The footer's six items, in the order the page sets them.
std::vector<CashFlowFooterText> CashFlowFooter(const CashFlowTotals& totals);
// The refusal when the span runs backwards ("" when it is fine); an empty end has no bound.
QString CashFlowRangeRefusal(const QString& from, const QString& to);

struct CashFlowQuery {
    int branchId = 0;
    QString from; // "%Y-%m-%d %H:%M:%S", exclusive
    QString to;   // exclusive; empty: no upper bound
    QString search;
    bool hideDeposits = false; // leave out rows whose memo names the deposit
};

struct CashFlowResult {
    std::vector<std::unique_ptr<CashFlowRec>> rows;
    CashFlowTotals totals;
};

// Runs the query; 0, or the store's error code with its text kept in the store (out stays empty).
[[nodiscard]] int RunCashFlowQuery(CDBRemote& store, const CashFlowQuery& query, CashFlowResult& out);
