/*
 * Turns a chosen query period into text bounds and a caption, and hands them to the page. A click
 * runs the menu, and the picked entry goes to Choose, which builds a PeriodChoice in the button's
 * style, stores it, shows its caption and then emits periodChosen. The function that asks for a
 * free range sits in one slot shared by the buttons, so replacing it affects them together.
 */
#include "library/queries/periodmenu.h"

#include "platform/clock.h"
#include "ui/dlgfromto.h"

#include <QMenu>

namespace {

const QString kSeconds = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kMinutes = QStringLiteral("yyyy-MM-dd HH:mm");
const QString kDay = QStringLiteral("yyyy-MM-dd");
constexpr qint64 kDaySeconds = 86400;

// The menu's entries in menu order.
constexpr QueryPeriod kEntries[] = {QueryPeriod::Week,        QueryPeriod::HalfMonth, QueryPeriod::Month,
                                    QueryPeriod::ThreeMonths, QueryPeriod::Free,      QueryPeriod::None};

// The slot is a function-local static, so it exists from its first use on, whatever the order in
// which other static objects are built. An empty slot means the built-in day range dialog.
PeriodRangeAsker& RangeAsker()
{
    static PeriodRangeAsker asker;
    return asker;
}

bool AskRange(QWidget* parent, QDate& first, QDate& last)
{
    return RangeAsker() ? RangeAsker()(parent, first, last) : AskDayRange(parent, first, last);
}

// The text of a minute with its last second: the sales bounds compare as times.
QString EndOfMinute(const QDateTime& t)
{
    // The seconds are dropped and replaced: 14:05:20 gives "14:05:59".
    return t.toString(kMinutes) + QStringLiteral(":59");
}

} // namespace

QString PeriodEntryText(QueryPeriod period)
{
    switch (period) {
    case QueryPeriod::Week: return QStringLiteral("最近一周");
    case QueryPeriod::HalfMonth: return QStringLiteral("最近半月");
    case QueryPeriod::Month: return QStringLiteral("最近一月");
    case QueryPeriod::ThreeMonths: return QStringLiteral("最近仨月");
    case QueryPeriod::Free: return QStringLiteral("自由选择");
    case QueryPeriod::None: break;
    }
    return QStringLiteral("不做限制");
}

int PeriodDays(QueryPeriod period)
{
    switch (period) {
    case QueryPeriod::Week: return 7;
    case QueryPeriod::HalfMonth: return 15;
    case QueryPeriod::Month: return 30;
    case QueryPeriod::ThreeMonths: return 90;
    default: return 0;
    }
}

PeriodChoice RecentPeriod(QueryPeriod period, const QDateTime& now, PeriodStyle style)
{
    const int days = PeriodDays(period);
    // Both None and Free have no day count, so either one ends up as the unlimited choice here.
    if (days == 0)
        return NoPeriod();
    PeriodChoice c;
    c.period = period;
    c.caption = PeriodEntryText(period);
    // Counts back elapsed seconds, not calendar months: a Month taken at 2024-03-31 10:20:30
    // starts at 2024-03-01 10:20:30.
    const QDateTime from = now.addSecs(-days * kDaySeconds);
    if (style == PeriodStyle::Loans) {
        c.from = from.toString(kSeconds);
    } else {
        c.from = from.toString(kMinutes);
        c.to = EndOfMinute(now);
    }
    return c;
}

PeriodChoice FreePeriod(const QDate& first, const QDate& last, PeriodStyle style)
{
    PeriodChoice c;
    c.period = QueryPeriod::Free;
    c.caption = first.toString(kDay) + QStringLiteral("到") + last.toString(kDay);
    if (style == PeriodStyle::Loans) {
        DayRangeTexts(first, last, c.from, c.to);
    } else {
        c.from = first.toString(kDay) + QStringLiteral(" 00:00");
        c.to = last.toString(kDay) + QStringLiteral(" 23:59:59");
    }
    return c;
}

PeriodChoice NoPeriod()
{
    PeriodChoice c;
    c.caption = QStringLiteral("不限时间");
    return c;
}

PeriodRangeAsker SetPeriodRangeAsker(PeriodRangeAsker asker)
{
    // The old asker is handed back so that a caller can restore it later; setting an empty one
    // brings the default dialog back.
    PeriodRangeAsker old = std::move(RangeAsker());
    RangeAsker() = std::move(asker);
    return old;
}

CPeriodMenuButton::CPeriodMenuButton(PeriodStyle style, QWidget* parent)
    : QPushButton(QStringLiteral("起止时间"), parent), m_style(style), m_menu(new QMenu(this))
{
    // Each action carries its enum value, which OnClicked reads back, so the entries can be
    // reordered without touching the handler.
    for (QueryPeriod p : kEntries)
        m_menu->addAction(PeriodEntryText(p))->setData(static_cast<int>(p));
    connect(this, &QPushButton::clicked, this, &CPeriodMenuButton::OnClicked);
}

void CPeriodMenuButton::OnClicked()
{
    // exec blocks until the menu closes and gives null when nothing was picked.
    const QAction* picked = m_menu->exec(mapToGlobal(rect().bottomLeft()));
    Choose(picked ? static_cast<QueryPeriod>(picked->data().toInt()) : QueryPeriod::None);
}

void CPeriodMenuButton::Choose(QueryPeriod period)
{
    PeriodChoice choice;
    if (period == QueryPeriod::Free) {
        QDate first, last;
        if (!AskRange(window(), first, last))
            return;
        choice = FreePeriod(first, last, m_style);
    } else {
        // The clock is read once per choice, so the stored bounds stay fixed until the next
        // choice.
        choice = RecentPeriod(period, ClockNow(), m_style);
    }
    m_choice = choice;
    setText(m_choice.caption);
    emit periodChosen(m_choice);
}
