#include "data/money.h"

#include "data/text/textutil.h"

Money Money::FromRecord(double column)
{
    return Money(ToCents(column));
}

Money Money::FromColumnText(const QString& text)
{
    return Money(ToCents(text.toDouble()));
}

bool Money::FromTyped(double typed, Money& out)
{
    if (!MoneyHeldToTheCent(typed))
        return false;
    out = Money(ToCents(typed));
    return true;
}

QString Money::Text() const
{
    return CentsTextW(m_cents);
}

std::string Money::StatementText() const
{
    return CentsText(m_cents);
}
