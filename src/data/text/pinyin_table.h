#pragma once

// Lower-case pinyin initials of U+4E00..U+9FA5, generated at build time
// from the Unihan readings (tools/gen_pinyin.cpp).

inline constexpr char16_t kPinyinTableFirst = 0x4E00;
inline constexpr char16_t kPinyinTableLast = 0x9FA5;
inline constexpr int kPinyinTableSize = kPinyinTableLast - kPinyinTableFirst + 1;

extern const char kPinyinInitialTable[kPinyinTableSize];
