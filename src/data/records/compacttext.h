#pragma once
// The text of a record the cache holds by the ten thousand, in 8 bytes instead of a QString's 24.
// It reads like a QString (it converts to one, compares and answers the same const questions)
// and keeps what a QString keeps: null and empty differ, copies share the characters.
//
// A text whose characters a QString does not own (the run's arena, a literal) is kept as a
// pointer to them, exactly as a QString copy of it would be; a text a QString owns shares that
// QString's block; anything else (very long texts) is held by a QString of its own. A text of
// one byte a character (an ASCII number, phone or date of the arena) points at its bytes: it
// takes half the room, and a QString of it is a copy.

#include <QString>
#include <QAnyStringView>
#include <QLatin1String>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <utility>

class CompactText {
public:
    CompactText() noexcept = default;
    // Explicit, so that a choice between a record's text and a QString gives a QString.
    explicit CompactText(const QString& text) : bits(Encode(text)) {}
    explicit CompactText(QStringView text) : CompactText(text.isNull() ? QString() : text.toString()) {}
    explicit CompactText(QLatin1String text) : CompactText(QString(text)) {}
    // The Latin-1 characters where they lie, as QString::fromRawData keeps UTF-16 ones: they
    // must stay unchanged for as long as any copy of the text lives.
    static CompactText FromRawLatin1(QLatin1String chars);
    CompactText(const CompactText& other) : bits(Copy(other.bits)) {}
    CompactText(CompactText&& other) noexcept : bits(std::exchange(other.bits, 0)) {}
    CompactText& operator=(const CompactText& other)
    {
        if (this != &other) {
            const std::uint64_t copy = Copy(other.bits);
            Release(bits);
            bits = copy;
        }
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept
    {
        std::swap(bits, other.bits);
        return *this;
    }
    CompactText& operator=(const QString& text) { return *this = CompactText(text); }
    CompactText& operator=(QStringView text) { return *this = CompactText(text); }
    CompactText& operator=(QLatin1String text) { return *this = CompactText(text); }
    ~CompactText() { Release(bits); }

    QString ToQString() const;
    operator QString() const { return ToQString(); }
    // The characters, valid while this text is neither changed nor destroyed.
    QAnyStringView Chars() const noexcept;
    // The characters of a text of two bytes a character (IsOneByte() false); else empty.
    QStringView View() const noexcept;
    bool IsOneByte() const noexcept { return bits >> kOneByteShift; }

    bool isNull() const noexcept { return bits == 0; }
    // As QString's: the characters are this text's alone (not shared, not someone else's).
    bool isDetached() const noexcept;
    bool isEmpty() const noexcept { return bits == 0 || bits == kEmpty; }
    qsizetype size() const noexcept;
    qsizetype length() const noexcept { return size(); }
    // Where its characters lie, one or two bytes each as IsOneByte() says.
    const void* constData() const noexcept { return Chars().data(); }
    QChar at(qsizetype i) const;
    QChar operator[](qsizetype i) const { return at(i); }
    QChar front() const { return at(0); }
    QChar back() const { return at(size() - 1); }

    // The const questions of QString, answered by a QString of the same characters.
#define TESSEL_COMPACT_TEXT_ASKS(name)                                                                   \
    template <class... A>                                                                                \
    auto name(A&&... a) const->decltype(std::declval<const QString&>().name(std::forward<A>(a)...))      \
    {                                                                                                    \
        return ToQString().name(std::forward<A>(a)...);                                                  \
    }
    TESSEL_COMPACT_TEXT_ASKS(left)
    TESSEL_COMPACT_TEXT_ASKS(right)
    TESSEL_COMPACT_TEXT_ASKS(mid)
    TESSEL_COMPACT_TEXT_ASKS(sliced)
    TESSEL_COMPACT_TEXT_ASKS(first)
    TESSEL_COMPACT_TEXT_ASKS(last)
    TESSEL_COMPACT_TEXT_ASKS(chopped)
    TESSEL_COMPACT_TEXT_ASKS(trimmed)
    TESSEL_COMPACT_TEXT_ASKS(simplified)
    TESSEL_COMPACT_TEXT_ASKS(toLower)
    TESSEL_COMPACT_TEXT_ASKS(toUpper)
    TESSEL_COMPACT_TEXT_ASKS(toInt)
    TESSEL_COMPACT_TEXT_ASKS(toUInt)
    TESSEL_COMPACT_TEXT_ASKS(toLongLong)
    TESSEL_COMPACT_TEXT_ASKS(toDouble)
    TESSEL_COMPACT_TEXT_ASKS(toFloat)
    TESSEL_COMPACT_TEXT_ASKS(toUtf8)
    TESSEL_COMPACT_TEXT_ASKS(toLatin1)
    TESSEL_COMPACT_TEXT_ASKS(toLocal8Bit)
    TESSEL_COMPACT_TEXT_ASKS(toStdString)
    TESSEL_COMPACT_TEXT_ASKS(toStdWString)
    TESSEL_COMPACT_TEXT_ASKS(startsWith)
    TESSEL_COMPACT_TEXT_ASKS(endsWith)
    TESSEL_COMPACT_TEXT_ASKS(contains)
    TESSEL_COMPACT_TEXT_ASKS(indexOf)
    TESSEL_COMPACT_TEXT_ASKS(lastIndexOf)
    TESSEL_COMPACT_TEXT_ASKS(count)
    TESSEL_COMPACT_TEXT_ASKS(compare)
    TESSEL_COMPACT_TEXT_ASKS(localeAwareCompare)
    TESSEL_COMPACT_TEXT_ASKS(split)
    TESSEL_COMPACT_TEXT_ASKS(section)
    TESSEL_COMPACT_TEXT_ASKS(arg)
    TESSEL_COMPACT_TEXT_ASKS(leftJustified)
    TESSEL_COMPACT_TEXT_ASKS(rightJustified)
    TESSEL_COMPACT_TEXT_ASKS(repeated)
    TESSEL_COMPACT_TEXT_ASKS(toUcs4)
#undef TESSEL_COMPACT_TEXT_ASKS

    // Changes: the text is rebuilt as a QString would be and kept again.
    void clear() { *this = CompactText(); }
    CompactText& operator+=(const QString& more) { return *this = QString(ToQString() + more); }
    CompactText& operator+=(QChar more) { return *this = QString(ToQString() + more); }
    CompactText& append(const QString& more) { return *this += more; }

    // As QString compares: character by character, whatever the width they are kept in.
    friend bool operator==(const CompactText& a, const CompactText& b) noexcept
    {
        if (!(a.IsOneByte() || b.IsOneByte()))
            return a.View() == b.View();
        return QAnyStringView::equal(a.Chars(), b.Chars());
    }
    friend bool operator==(const CompactText& a, const QString& b) noexcept { return a == QStringView(b); }
    friend bool operator==(const CompactText& a, QStringView b) noexcept
    {
        return a.IsOneByte() ? QAnyStringView::equal(a.Chars(), b) : a.View() == b;
    }
    friend bool operator==(const CompactText& a, QLatin1String b) noexcept { return QAnyStringView::equal(a.Chars(), b); }
    friend std::strong_ordering operator<=>(const CompactText& a, const CompactText& b) noexcept
    {
        if (!(a.IsOneByte() || b.IsOneByte()))
            return a.View().compare(b.View()) <=> 0;
        return QAnyStringView::compare(a.Chars(), b.Chars()) <=> 0;
    }
    friend std::strong_ordering operator<=>(const CompactText& a, const QString& b) noexcept
    {
        return a <=> QStringView(b);
    }
    friend std::strong_ordering operator<=>(const CompactText& a, QStringView b) noexcept
    {
        if (a.IsOneByte())
            return QAnyStringView::compare(a.Chars(), b) <=> 0;
        return a.View().compare(b) <=> 0;
    }

private:
    // 0 is the null text; kEmpty the empty one. Else the top bit set: a pointer to bytes, one
    // a character. Or the low bits tell the kind: bit 0, a pointer to characters no QString
    // owns; bit 1, a QString of its own; neither, a QString's shared block. A pointer's count
    // lies in the 15 bits below the top one.
    static constexpr int kOneByteShift = 63;
    static constexpr std::uint64_t kEmpty = 1;
    static std::uint64_t Encode(const QString& text);
    static std::uint64_t Copy(std::uint64_t bits);
    static void Release(std::uint64_t bits) noexcept;
    std::uint64_t bits = 0;
};

static_assert(sizeof(CompactText) == 8);
