// Reads Unihan_Readings.txt on stdin and writes the C++ source of the pinyin
// initials table (U+4E00..U+9FA5) on stdout. Exits non-zero, writing nothing,
// when any entry would not be a usable initial.

#include <array>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char32_t kFirst = 0x4E00;
constexpr char32_t kLast = 0x9FA5;
constexpr std::size_t kSize = kLast - kFirst + 1;

// Pinyin fields in order of preference; kMandarin lists the common reading first.
constexpr std::array<std::string_view, 5> kPinyinFields = {
    "kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu"};
// Last resort for the few characters without any Mandarin reading (Japanese-made
// unit characters and the like): the Cantonese initial usually agrees.
constexpr std::string_view kCantoneseField = "kCantonese";
constexpr std::size_t kSources = kPinyinFields.size() + 1;

struct Entry {
    std::array<std::string, kSources> reading;  // first reading of each field
};

// Decodes the first UTF-8 code point of s; nullopt when malformed.
std::optional<char32_t> FirstCodePoint(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80)
        return b0;
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    if (s.size() < static_cast<std::size_t>(extra) + 1)
        return std::nullopt;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp;
}

// The base letter of a (possibly tone-marked) pinyin letter, or 0.
char BaseLetter(char32_t cp)
{
    if (cp >= 'a' && cp <= 'z')
        return static_cast<char>(cp);
    if (cp >= 'A' && cp <= 'Z')
        return static_cast<char>(cp - 'A' + 'a');
    struct Mark {
        char32_t cp;
        char base;
    };
    static constexpr Mark kMarks[] = {
        {U'ā', 'a'}, {U'á', 'a'}, {U'ǎ', 'a'}, {U'à', 'a'},
        {U'ē', 'e'}, {U'é', 'e'}, {U'ě', 'e'}, {U'è', 'e'},
        {U'ê', 'e'}, {U'ế', 'e'}, {U'ề', 'e'},
        {U'ī', 'i'}, {U'í', 'i'}, {U'ǐ', 'i'}, {U'ì', 'i'},
        {U'ō', 'o'}, {U'ó', 'o'}, {U'ǒ', 'o'}, {U'ò', 'o'},
        {U'ū', 'u'}, {U'ú', 'u'}, {U'ǔ', 'u'}, {U'ù', 'u'},
        {U'ü', 'v'}, {U'ǖ', 'v'}, {U'ǘ', 'v'}, {U'ǚ', 'v'}, {U'ǜ', 'v'},
        {U'ń', 'n'}, {U'ň', 'n'}, {U'ǹ', 'n'},
        {U'ḿ', 'm'},
    };
    for (const Mark& m : kMarks) {
        if (m.cp == cp)
            return m.base;
    }
    return 0;
}

// First reading of a field value. Handles "zhōng chóng", "10019.020:tiàn,diàn",
// "0252.010*:dīng 1472.010:zhēng" and "de(75596) dí(157)".
std::string FirstReading(std::string_view value)
{
    std::string_view r = value.substr(0, value.find(' '));
    if (const auto colon = r.find(':'); colon != std::string_view::npos)
        r.remove_prefix(colon + 1);
    return std::string(r.substr(0, r.find_first_of(",(")));
}

std::optional<char32_t> ParseCodePoint(std::string_view s)
{
    if (s.size() < 3 || s[0] != 'U' || s[1] != '+')
        return std::nullopt;
    unsigned value = 0;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data() + 2, end, value, 16);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return static_cast<char32_t>(value);
}

std::string Hex(char32_t cp)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

}  // namespace

int main()
{
    std::vector<Entry> entries(kSize);
    std::size_t readingLines = 0;
    bool complete = false;  // the file's "# EOF" line shows it was not cut short
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "# EOF")
            complete = true;
        if (line.empty() || line[0] == '#')
            continue;
        const std::string_view view(line);
        const auto tab1 = view.find('\t');
        const auto tab2 = tab1 == std::string_view::npos ? tab1 : view.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos)
            continue;
        const auto cp = ParseCodePoint(view.substr(0, tab1));
        if (!cp || *cp < kFirst || *cp > kLast)
            continue;
        const std::string_view field = view.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string_view value = view.substr(tab2 + 1);
        for (std::size_t s = 0; s < kSources; ++s) {
            const std::string_view name = s < kPinyinFields.size() ? kPinyinFields[s] : kCantoneseField;
            if (field == name) {
                entries[*cp - kFirst].reading[s] = FirstReading(value);
                ++readingLines;
            }
        }
    }

    if (readingLines == 0 || !complete) {
        std::cerr << "gen_pinyin: the Unihan readings on input are missing or cut short\n";
        return 1;
    }

    std::string table(kSize, '\0');
    std::array<std::size_t, kSources> used{};
    std::size_t failures = 0;
    constexpr std::size_t kMaxReported = 20;
    for (std::size_t i = 0; i < kSize; ++i) {
        const char32_t cp = kFirst + static_cast<char32_t>(i);
        std::size_t s = 0;
        while (s < kSources && entries[i].reading[s].empty())
            ++s;
        if (s == kSources) {
            if (++failures <= kMaxReported)
                std::cerr << "gen_pinyin: " << Hex(cp) << " has no reading\n";
            continue;
        }
        const std::string& reading = entries[i].reading[s];
        const auto first = FirstCodePoint(reading);
        const char letter = first ? BaseLetter(*first) : 0;
        if (letter == 0 || letter == 'i' || letter == 'u' || letter == 'v') {
            if (++failures <= kMaxReported)
                std::cerr << "gen_pinyin: " << Hex(cp) << " reading \"" << reading
                          << "\" gives no valid initial\n";
            continue;
        }
        table[i] = letter;
        ++used[s];
    }
    if (failures > 0) {
        if (failures > kMaxReported)
            std::cerr << "gen_pinyin: " << failures - kMaxReported << " more failures\n";
        return 1;
    }

    std::cout << "// Generated by gen_pinyin from Unihan_Readings.txt; do not edit.\n"
                 "// Entries by source:";
    for (std::size_t s = 0; s < kSources; ++s) {
        const std::string_view name = s < kPinyinFields.size() ? kPinyinFields[s] : kCantoneseField;
        std::cout << ' ' << name << ' ' << used[s] << (s + 1 < kSources ? "," : ".\n");
    }
    std::cout << "\n#include \"data/text/pinyin_table.h\"\n\n"
                 "const char kPinyinInitialTable[] = {\n";
    constexpr std::size_t kPerLine = 16;
    for (std::size_t i = 0; i < kSize; i += kPerLine) {
        std::cout << "    ";
        for (std::size_t j = i; j < i + kPerLine && j < kSize; ++j)
            std::cout << '\'' << table[j] << "',";
        std::cout << "  // " << Hex(kFirst + static_cast<char32_t>(i)) << '\n';
    }
    std::cout << "};\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
}
