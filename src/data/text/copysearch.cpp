/*
 * Splits a search text into pieces and picks the pieces held by the fewest copies. SearchPieces
 * makes the pieces, the caller supplies a count for each, and RarestPieces needs those counts in
 * the same order.
 */
#include "data/text/copysearch.h"

#include <algorithm>
#include <numeric>

namespace {
constexpr int kPieceLength = 3;
}

std::vector<QString> SearchPieces(const QString& text)
{
    std::vector<int> starts;  // where each character begins in the UTF-16 text
    for (int i = 0; i < text.size(); ++i) {
        starts.push_back(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    // The end offset closes the last character, so the last piece can look up its end too.
    starts.push_back(text.size());
    const int characters = static_cast<int>(starts.size()) - 1;
    if (characters == 0)
        return {};
    if (characters <= kPieceLength)
        return {text};
    std::vector<QString> pieces;
    // "abcd" gives "abc" and "bcd"; "aaaa" gives "aaa" once.
    for (int c = 0; c + kPieceLength <= characters; ++c) {
        const QString piece = text.mid(starts[c], starts[c + kPieceLength] - starts[c]);
        if (std::find(pieces.begin(), pieces.end(), piece) == pieces.end())
            pieces.push_back(piece);
    }
    return pieces;
}

std::vector<QString> RarestPieces(const std::vector<QString>& pieces, const std::vector<int>& counts, int most)
{
    std::vector<size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&counts](size_t a, size_t b) { return counts[a] < counts[b]; });
    std::vector<QString> rarest;
    for (size_t i : order) {
        // A zero count sorts to the front, so it is met before a piece is taken.
        if (counts[i] == 0)
            return {};
        if (static_cast<int>(rarest.size()) < most)
            rarest.push_back(pieces[i]);
    }
    return rarest;
}
