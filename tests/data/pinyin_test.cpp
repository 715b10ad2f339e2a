#include "data/text/pinyin.h"
#include "data/text/pinyin_table.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

struct InitialsCase {
    const char16_t* text;
    const char16_t* expected;
};

void ExpectInitials(std::initializer_list<InitialsCase> cases)
{
    for (const InitialsCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString result = PinyinInitials(text);
        EXPECT_EQ(result, QString::fromUtf16(c.expected)) << text.toStdString();
        EXPECT_EQ(result.size(), text.size()) << text.toStdString();
    }
}

TEST(PinyinInitials, KnownNames)
{
    ExpectInitials({
        InitialsCase{u"张三", u"ZS"},
        InitialsCase{u"李小龙", u"LXL"},
        InitialsCase{u"中华人民共和国", u"ZHRMGHG"},
        InitialsCase{u"北京", u"BJ"},
        InitialsCase{u"上海", u"SH"},
        InitialsCase{u"刘德华", u"LDH"},
        // Readings that begin with a tone-marked vowel or syllabic nasal.
        InitialsCase{u"欧阳", u"OY"},
        InitialsCase{u"周恩来", u"ZEL"},
        InitialsCase{u"阿二", u"AE"},
        InitialsCase{u"嗯呣", u"NM"},
        // A character with no Mandarin reading in the data still gets a letter.
        InitialsCase{u"兡", u"B"}});
}

TEST(PinyinInitials, MixedText)
{
    ExpectInitials({
        InitialsCase{u"王芳abc1", u"WFABC1"},
        InitialsCase{u"a张-b李 3", u"AZ-BL 3"},
        InitialsCase{u"（张）", u"（Z）"},
        InitialsCase{u"", u""}});
}

// The table covers exactly U+4E00..U+9FA5: the first and last entries are
// looked up, the neighbours outside are copied.
TEST(PinyinInitials, RangeEnds)
{
    ExpectInitials({
        InitialsCase{u"\u4E00", u"Y"},     // 一 yī
        InitialsCase{u"\u9FA5", u"Y"},     // 龥 yù
        InitialsCase{u"\u4DFF", u"\u4DFF"},
        InitialsCase{u"\u9FA6", u"\u9FA6"},
        InitialsCase{u"\u3400", u"\u3400"},
        InitialsCase{u"x\U00020000y", u"X\U00020000Y"}});
}  // outside the BMP

// Characters outside the range are upper-cased too, one for one.
TEST(PinyinInitials, UpperCasesTheRest)
{
    ExpectInitials({
        InitialsCase{u"élan", u"ÉLAN"},
        InitialsCase{u"αβ", u"ΑΒ"},
        InitialsCase{u"straße", u"STRAßE"},
        InitialsCase{u"\U00010428", u"\U00010400"}});
}  // Deseret, a surrogate pair

TEST(PinyinTable, EveryEntryIsAnInitialLetter)
{
    for (int i = 0; i < kPinyinTableSize; ++i) {
        const char c = kPinyinInitialTable[i];
        const bool letter = c >= 'a' && c <= 'z' && c != 'i' && c != 'u' && c != 'v';
        EXPECT_TRUE(letter) << "U+" << std::hex << (kPinyinTableFirst + i) << " -> " << int(c);
    }
}

TEST(PinyinInitials, KeepsLoneSurrogates)
{
    const char16_t units[] = {0xD800, u'张', 0xDC00};
    const QString text = QString::fromUtf16(units, 3);
    const QString result = PinyinInitials(text);
    ASSERT_EQ(result.size(), 3);
    EXPECT_EQ(result[0].unicode(), 0xD800);
    EXPECT_EQ(result[1], QChar(u'Z'));
    EXPECT_EQ(result[2].unicode(), 0xDC00);
}

}  // namespace
