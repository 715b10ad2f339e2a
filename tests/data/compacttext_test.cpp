#include "data/records/compacttext.h"
#include "data/records/recordstore.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A text of each kind the records hold: read from a cache row (the run's arena), a literal,
// one a QString owns (set by a page), a very long one, a Chinese one and one with a character
// outside the BMP.
struct Sample {
    const char* what;
    QString text;
};

std::vector<Sample> Samples()
{
    const QByteArray arenaName = QStringLiteral("读者张三").toUtf8();
    return {
        {"arena", RunTextArena().Keep(arenaName.constData(), arenaName.size())},
        {"literal", QStringLiteral("HY00000001")},
        {"owned", QStringLiteral("138%1").arg(12345678)},
        {"long", QString(70000, QLatin1Char('x')) + QStringLiteral("尾")},
        {"chinese", QString::fromUtf8("某市某路12号")},
        {"outside the BMP", QString::fromUtf8("\xF0\xA0\x80\x80\xE4\xB8\xAD")}, // U+20000 then 中
    };
}

TEST(CompactText, HoldsAndGivesBackEveryKindOfText)
{
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.what);
        const CompactText text(s.text);
        EXPECT_EQ(text.ToQString(), s.text);
        EXPECT_EQ(QString(text), s.text);
        EXPECT_EQ(text.size(), s.text.size());
        EXPECT_FALSE(text.isNull());
        EXPECT_FALSE(text.isEmpty());
        EXPECT_TRUE(text == s.text);
        EXPECT_TRUE(s.text == text);
        EXPECT_EQ(text.View(), QStringView(s.text));
        EXPECT_EQ(text.left(3), s.text.left(3));
        EXPECT_EQ(text.toUtf8(), s.text.toUtf8());
        EXPECT_EQ(text.at(0), s.text.at(0));
        EXPECT_EQ(QStringLiteral("<%1>").arg(text), QStringLiteral("<%1>").arg(s.text));
    }
    const CompactText rare(QString::fromUtf8("\xF0\xA0\x80\x80\xE4\xB8\xAD"));
    EXPECT_EQ(rare.size(), 3); // a surrogate pair and one more character
    EXPECT_EQ(rare.toUcs4(), (QList<uint>{0x20000, 0x4E2D}));
}

TEST(CompactText, NullAndEmptyStayApart)
{
    const CompactText none;
    const CompactText fromNull{QString()};
    const CompactText empty(QString::fromUtf8("", 0));
    const CompactText emptyLiteral(QStringLiteral(""));
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(fromNull.isNull());
    EXPECT_TRUE(QString(fromNull).isNull());
    for (const CompactText* e : {&empty, &emptyLiteral}) {
        EXPECT_FALSE(e->isNull());
        EXPECT_TRUE(e->isEmpty());
        EXPECT_EQ(e->size(), 0);
        EXPECT_FALSE(QString(*e).isNull());
        EXPECT_TRUE(QString(*e).isEmpty());
        CompactText copy = *e;
        EXPECT_FALSE(copy.isNull());
        CompactText moved = std::move(copy);
        EXPECT_FALSE(moved.isNull());
    }
    // As with QString, null and empty compare equal.
    EXPECT_TRUE(none == empty);
    EXPECT_TRUE(empty == QString());
    CompactText cleared(QStringLiteral("甲"));
    cleared.clear();
    EXPECT_TRUE(cleared.isNull());
}

TEST(CompactText, CopiesAndMovesOutliveTheirSourceAndChangesStayTheirOwn)
{
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.what);
        auto source = std::make_unique<CompactText>(s.text);
        CompactText copy = *source;
        CompactText assigned;
        assigned = *source;
        CompactText moved = std::move(*source);
        EXPECT_TRUE(source->isNull());
        source.reset();
        EXPECT_EQ(copy, s.text);
        EXPECT_EQ(assigned, s.text);
        EXPECT_EQ(moved, s.text);
        // A QString taken from the text and changed leaves the text as it was.
        QString edited = copy;
        edited[0] = QLatin1Char('Z');
        EXPECT_EQ(copy, s.text);
        // Changing one copy leaves the others.
        assigned += QStringLiteral("后");
        EXPECT_EQ(assigned, s.text + QStringLiteral("后"));
        EXPECT_EQ(copy, s.text);
        copy = copy; // self-assignment keeps the text
        EXPECT_EQ(copy, s.text);
    }
    // A QString the text was taken from may change and die; the text keeps what it was given.
    auto owned = std::make_unique<QString>(QStringLiteral("王%1").arg(7));
    const CompactText kept(*owned);
    owned->append(QStringLiteral("改"));
    owned.reset();
    EXPECT_EQ(kept, QStringLiteral("王7"));
    // Copies on other threads' records are still copies: a vector of them grows and shrinks.
    std::vector<CompactText> many(1000, kept);
    many.resize(10);
    EXPECT_TRUE(std::all_of(many.begin(), many.end(), [&](const CompactText& t) { return t == kept; }));
}

TEST(CompactText, OrdersAndComparesAsQString)
{
    const QStringList texts = {QStringLiteral("张三"), QStringLiteral("HY2"), QStringLiteral("HY10"), QString(),
                               QStringLiteral("李四"), QString::fromUtf8("\xF0\xA0\x80\x80"), QStringLiteral("hy2")};
    for (const QString& a : texts)
        for (const QString& b : texts) {
            const CompactText ca(a), cb(b);
            EXPECT_EQ(ca == cb, a == b) << a.toStdString() << " " << b.toStdString();
            EXPECT_EQ(ca < cb, a < b) << a.toStdString() << " " << b.toStdString();
            EXPECT_EQ(ca < b, a < b);
            EXPECT_EQ(a < cb, a < b);
            EXPECT_EQ(ca > b, a > b);
            EXPECT_EQ(ca != b, a != b);
        }
    std::vector<CompactText> sorted(texts.begin(), texts.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList expected = texts;
    expected.sort();
    ASSERT_EQ(sorted.size(), static_cast<size_t>(expected.size()));
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i], expected[static_cast<qsizetype>(i)]);
    EXPECT_FALSE(CompactText(QStringLiteral("男")) == QLatin1String(""));
    EXPECT_TRUE(CompactText(QStringLiteral("abc")) == QLatin1String("abc"));
}

TEST(CompactText, KeepsTheArenaTextWithoutABlockAndAnOwnedOneShared)
{
    const QByteArray utf8 = QByteArrayLiteral("2024-03-01 08:00:01");
    const CompactText arena(RunTextArena().Keep(utf8.constData(), utf8.size()));
    EXPECT_EQ(QString(arena).data_ptr().d_ptr(), nullptr); // no block of its own, nor in a copy
    EXPECT_FALSE(arena.isDetached());
    const QString owned = QStringLiteral("读者%1").arg(42);
    const CompactText shared(owned);
    EXPECT_EQ(QString(shared).constData(), owned.constData()); // the same characters, not a copy
    CompactText alone(QStringLiteral("读者%1").arg(43));
    EXPECT_TRUE(alone.isDetached());
    const CompactText second = alone;
    EXPECT_FALSE(alone.isDetached());
}

// The texts of the one-byte arena: ASCII ones one byte a character, the rest as before.
TEST(CompactText, TheOneByteArenaKeepsAsciiTextsOneByteACharacterAndTheyReadTheSame)
{
    struct Case {
        const char* utf8;
        bool oneByte;
    };
    const Case cases[] = {
        {"HY00000001", true},
        {"13800138000", true},
        {"2024-03-01 08:00:01", true},
        {"r1@example.com ~\x7f", true},
        {"读者张三", false},
        {"HY读者1", false},                       // ASCII and Chinese
        {"A\xF0\xA0\x80\x80\xE4\xB8\xAD", false}, // A, U+20000, 中
        {"caf\xC3\xA9", false},                   // é: Latin-1, but not ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const QString expected = QString::fromUtf8(c.utf8);
        const auto size = static_cast<qsizetype>(std::strlen(c.utf8));
        auto text = std::make_unique<CompactText>(RunOneByteTextArena().KeepCompact(c.utf8, size));
        EXPECT_EQ(text->IsOneByte(), c.oneByte);
        EXPECT_EQ(QString(*text), expected);
        EXPECT_EQ(text->size(), expected.size());
        EXPECT_TRUE(*text == expected);
        EXPECT_TRUE(expected == *text);
        EXPECT_EQ(text->Chars(), QAnyStringView(expected));
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_EQ(text->at(i), expected.at(i)) << i;
        EXPECT_EQ(text->back(), expected.back());
        EXPECT_EQ(text->left(3), expected.left(3));
        EXPECT_EQ(text->toUtf8(), QByteArray(c.utf8));
        EXPECT_EQ(text->toUcs4(), expected.toUcs4());
        EXPECT_EQ(QStringLiteral("<%1>").arg(*text), QStringLiteral("<%1>").arg(expected));
        EXPECT_FALSE(text->isDetached());
        // Copies outlive it; a QString taken from it and changed leaves it as it was.
        CompactText copy = *text;
        QString edited = *text;
        edited[0] = QLatin1Char('Z');
        EXPECT_EQ(*text, expected);
        text.reset();
        EXPECT_EQ(copy.IsOneByte(), c.oneByte);
        EXPECT_EQ(copy, expected);
        copy += QStringLiteral("后");
        EXPECT_FALSE(copy.IsOneByte());
        EXPECT_EQ(copy, expected + QStringLiteral("后"));
    }
    // The two-byte arena keeps ASCII two bytes a character, and a text with no arena is null.
    EXPECT_FALSE(RunTextArena().KeepCompact("HY1", 3).IsOneByte());
    EXPECT_TRUE(CompactText::FromRawLatin1(QLatin1String()).isNull());
    EXPECT_FALSE(CompactText::FromRawLatin1(QLatin1String("", qsizetype(0))).isNull());
    EXPECT_TRUE(CompactText::FromRawLatin1(QLatin1String("", qsizetype(0))).isEmpty());
}

TEST(CompactText, OneByteTextsOrderAndCompareExactlyAsQString)
{
    // Each text both one byte and two bytes a character where it can be, against others that
    // only two bytes hold: Chinese, outside the BMP, above the surrogates.
    const QStringList texts = {QStringLiteral("HY2"), QStringLiteral("HY10"), QStringLiteral("hy2"), QStringLiteral("HY"),
                               QString::fromUtf8("caf\xC3\xA9"), QStringLiteral("张三"), QStringLiteral("HY张"),
                               QString::fromUtf8("\xF0\xA0\x80\x80"), QString(QChar(0xE000)), QString(QChar(0xFF)),
                               QString(QChar(0x100)), QStringLiteral("")};
    const std::vector<QByteArray> latin1 = [&] {
        std::vector<QByteArray> out;
        for (const QString& t : texts)
            out.push_back(t.toLatin1());
        return out;
    }();
    std::vector<std::pair<CompactText, QString>> held;
    for (size_t i = 0; i < latin1.size(); ++i) {
        const QString& t = texts[static_cast<qsizetype>(i)];
        held.emplace_back(CompactText(t), t);
        if (QString::fromLatin1(latin1[i]) == t && !t.isEmpty()) {
            CompactText one = CompactText::FromRawLatin1(QLatin1String(latin1[i].constData(), latin1[i].size()));
            ASSERT_TRUE(one.IsOneByte()) << t.toStdString();
            held.emplace_back(std::move(one), t);
        }
    }
    auto sign = [](int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; };
    auto order = [](std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; };
    for (const auto& [ca, a] : held)
        for (const auto& [cb, b] : held) {
            SCOPED_TRACE(a.toStdString() + (ca.IsOneByte() ? "/1 " : "/2 ") + b.toStdString() + (cb.IsOneByte() ? "/1" : "/2"));
            const int expected = sign(a.compare(b));
            EXPECT_EQ(order(ca <=> cb), expected);
            EXPECT_EQ(order(ca <=> b), expected);
            EXPECT_EQ(order(ca <=> QStringView(b)), expected);
            EXPECT_EQ(ca == cb, a == b);
            EXPECT_EQ(ca == b, a == b);
            EXPECT_EQ(b == ca, a == b);
            EXPECT_EQ(ca < b, a < b);
            EXPECT_EQ(a < cb, a < b);
            EXPECT_EQ(ca != cb, a != b);
            if (!b.isEmpty() && b.front().unicode() < 0x100) {
                EXPECT_EQ(ca == QLatin1String(b.toLatin1()), a == QString::fromLatin1(b.toLatin1()));
            }
        }
    std::vector<CompactText> sorted;
    QStringList expected;
    for (const auto& [c, t] : held) {
        sorted.push_back(c);
        expected << t;
    }
    std::sort(sorted.begin(), sorted.end());
    expected.sort();
    for (size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i], expected[static_cast<qsizetype>(i)]) << i;
}

} // namespace
