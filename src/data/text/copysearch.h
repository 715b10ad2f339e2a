#pragma once
// The pieces of a searched text that the server's libBookGram keeps of every copy: the
// substrings of one to three characters of its barcode, ISBN, title and initials.

#include <QString>

#include <vector>

// A text of up to three characters is one piece; a longer one its distinct three-character
// pieces, in order. Characters as the server counts them: a pair of surrogates is one.
std::vector<QString> SearchPieces(const QString& text);

// The pieces that pick the candidates, rarest first (counts[i] is how many copies hold
// pieces[i], counted up to some limit), at most `most` of them; none when a piece is held by
// no copy, since then no copy can match.
std::vector<QString> RarestPieces(const std::vector<QString>& pieces, const std::vector<int>& counts, int most);
