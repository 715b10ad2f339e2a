/*
 * Turns database column values and typed text into exact cents, and cents back into text. Column
 * values go through a double and ToCents, while typed text is read digit by digit in integers. A
 * typed amount comes back as a verdict, which TypedMoneyRefusal can word for the desk.
 */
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

TypedMoney Money::FromTyped(const QString& text, Money& out, bool negativeAllowed)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        ++i;
    // More digits than the money columns hold are too large, whatever they say.
    constexpr int kMostWholeDigits = 13;
    qint64 whole = 0, cents = 0;
    int wholeDigits = 0, decimals = 0;
    bool beyondCents = false;
    // Digits past the limit are counted but not added, so whole stays below 10^13 and the total in
    // cents fits a qint64. isDigit also takes other Unicode decimal digits, such as full-width
    // ones.
    for (; i < t.size() && t[i].isDigit(); ++i, ++wholeDigits)
        if (wholeDigits < kMostWholeDigits)
            whole = whole * 10 + t[i].digitValue();
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        for (++i; i < t.size() && t[i].isDigit(); ++i, ++decimals) {
            if (decimals < 2)
                cents = cents * 10 + t[i].digitValue();
            else if (t[i] != QLatin1Char('0'))
                beyondCents = true;
        }
    }
    // Blank text has no digits and would fail the next test, so it is settled first.
    if (t.isEmpty()) {
        out = Money();
        return TypedMoney::Amount;
    }
    // Leftover characters or no digit at all, as in "-" or ".", are refused; "5." and ".5" pass.
    if (i != t.size() || wholeDigits + decimals == 0)
        return TypedMoney::NotANumber;
    if (beyondCents)
        return TypedMoney::BeyondCents;
    // Scales a short fraction to cents: "1.5" gives cents 5, then 50, so total is 150.
    for (int d = decimals; d < 2; ++d)
        cents *= 10;
    const qint64 total = whole * 100 + cents;
    // "-0" passes, as its total is 0.
    if (negative && total != 0 && !negativeAllowed)
        return TypedMoney::Negative;
    if (wholeDigits > kMostWholeDigits || !MoneyHeldToTheCent(static_cast<double>(total) / 100.0))
        return TypedMoney::TooLarge;
    out = Money(negative ? -total : total);
    return TypedMoney::Amount;
}

QString TypedMoneyRefusal(TypedMoney typed, const QString& field, const QString& text)
{
    const QString shown = text.trimmed();
    switch (typed) {
    case TypedMoney::Amount:
    case TypedMoney::NotANumber:
        break;
    case TypedMoney::BeyondCents:
        return QStringLiteral("%1的金额%2超过两位小数，金额只能精确到分").arg(field, shown);
    case TypedMoney::Negative:
        return QStringLiteral("%1的金额%2是负数，不能为负").arg(field, shown);
    case TypedMoney::TooLarge:
        return QStringLiteral("%1的金额%2超出可记录的范围，不能精确到分").arg(field, shown);
    }
    return QString();
}

QString Money::Text() const
{
    return CentsTextW(m_cents);
}

std::string Money::StatementText() const
{
    return CentsText(m_cents);
}
