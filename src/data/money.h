#pragma once
// An amount of money in exact cents. The acts and the payment compute with it; the records keep
// 32-bit floats (the cache files and the peers read them) and cross to and from it by name, at
// the record, so that no sum is ever made in floats.

#include <QString>
#include <QtGlobal>

#include <compare>
#include <concepts>
#include <string>

// What a typed amount came to (Money::FromTyped): an amount, or why it is none.
enum class TypedMoney { Amount, NotANumber, BeyondCents, Negative, TooLarge };

class Money {
public:
    constexpr Money() = default;
    static constexpr Money FromCents(qint64 cents) { return Money(cents); }
    // A fee the records hold in whole yuan (a deposit, a tuition); never a fraction.
    template <std::integral T>
    static constexpr Money FromYuan(T yuan) { return Money(static_cast<qint64>(yuan) * 100); }
    // A record's float column: its nearest cent, half away from zero. The only way from a 32-bit float.
    static Money FromRecord(double column);
    // A money column's text as the server sends it (a DECIMAL), to the cent: never through a 32-bit float.
    static Money FromColumnText(const QString& text);
    // A typed amount, read as its text to the cent and never through a float: digits with at most
    // two decimals after a point (zeros beyond the cents add nothing and pass); an empty text is
    // 0. TooLarge where the money columns cannot hold it to the cent; Negative below 0 unless
    // the field takes a negative amount. out is set only for Amount.
    [[nodiscard]] static TypedMoney FromTyped(const QString& text, Money& out, bool negativeAllowed = false);
    // The value for a record's float column.
    float ToRecord() const { return static_cast<float>(static_cast<double>(m_cents) / 100.0); }

    constexpr qint64 Cents() const { return m_cents; }
    // "%.2f": for a window, and for a statement.
    QString Text() const;
    std::string StatementText() const;

    constexpr Money Abs() const { return Money(m_cents < 0 ? -m_cents : m_cents); }
    constexpr Money operator-() const { return Money(-m_cents); }
    constexpr Money operator+(Money o) const { return Money(m_cents + o.m_cents); }
    constexpr Money operator-(Money o) const { return Money(m_cents - o.m_cents); }
    constexpr Money operator*(qint64 count) const { return Money(m_cents * count); }
    constexpr Money& operator+=(Money o) { m_cents += o.m_cents; return *this; }
    constexpr Money& operator-=(Money o) { m_cents -= o.m_cents; return *this; }
    constexpr auto operator<=>(const Money&) const = default;

private:
    explicit constexpr Money(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};

// What the desk is told of a typed amount of field that is none, naming the field and the text as
// typed; empty for an amount, and for a text that is no number (each field words that its own way).
QString TypedMoneyRefusal(TypedMoney typed, const QString& field, const QString& text);

// The cents of an amount, whichever form holds it.
constexpr qint64 ToCents(Money amount) { return amount.Cents(); }
