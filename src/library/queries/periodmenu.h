#pragma once
// The period menu of the library queries (borrowing query, rankings, sales query): the recent
// week, half month, month or three months, a free range of days, or no period. The menu button
// shows the choice; each choice is handed to the page at once.

#include <QDate>
#include <QDateTime>
#include <QPushButton>
#include <QString>

#include <functional>

class QMenu;

enum class QueryPeriod { None, Week, HalfMonth, Month, ThreeMonths, Free };

// How a page writes its bounds.
enum class PeriodStyle {
    // The loan queries: from "%Y-%m-%d %H:%M:%S", no upper bound; a free range from 00:00:00 of
    // the first day to 23:59:59 of the last.
    Loans,
    // The sales query: a recent period ends now; a free range covers the whole days. Times are
    // shown to the minute, and the upper bound takes the whole of its minute, so a sale made in
    // the minute the period was chosen (or in the last minute of the day) is listed.
    Sales,
};

struct PeriodChoice {
    QueryPeriod period = QueryPeriod::None;
    QString caption; // the menu button's caption
    QString from;    // empty: no period
    QString to;      // empty: no upper bound
};

// The menu entry's text ("不做限制", "最近一周" ...).
QString PeriodEntryText(QueryPeriod period);
// The days of a recent period; 0 for none and the free range.
int PeriodDays(QueryPeriod period);

// The recent period (Week .. ThreeMonths) as of now: from = now - days x 86 400 s.
PeriodChoice RecentPeriod(QueryPeriod period, const QDateTime& now, PeriodStyle style);
// The free range over whole days.
PeriodChoice FreePeriod(const QDate& first, const QDate& last, PeriodStyle style);
// No period: the caption "不限时间", both bounds empty.
PeriodChoice NoPeriod();

// Asks for the free range; false when cancelled. The default runs CDlgFromTo; tests replace it.
using PeriodRangeAsker = std::function<bool(QWidget* parent, QDate& first, QDate& last)>;
PeriodRangeAsker SetPeriodRangeAsker(PeriodRangeAsker asker);

// The "起止时间" button carrying the menu. A click opens the menu; closing it without a choice
// counts as "不做限制". A cancelled free range changes nothing and emits nothing.
class CPeriodMenuButton : public QPushButton {
    Q_OBJECT

public:
    explicit CPeriodMenuButton(PeriodStyle style, QWidget* parent = nullptr);

    // Takes the entry as if chosen from the menu (the recent periods as of the clock's now).
    void Choose(QueryPeriod period);
    const PeriodChoice& Current() const { return m_choice; }
    QMenu* Menu() const { return m_menu; }

signals:
    void periodChosen(const PeriodChoice& choice);

private:
    void OnClicked();

    PeriodStyle m_style;
    PeriodChoice m_choice;
    QMenu* m_menu; // child of the button
};
