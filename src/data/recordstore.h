#pragma once
// Storage for the records a company's cache holds by the ten thousand (members, cards): the
// records come from blocks of equal slots instead of one allocation each, and the texts of a
// cache load lie back to back in large blocks that stay for the run.

#include <QString>

#include <cstddef>

// A slot for one record of the size; freed slots are reused by records of the same size.
void* TakePooledRecord(std::size_t size);
void GivePooledRecord(void* record, std::size_t size) noexcept;

// Texts kept for the rest of the run. A kept text never changes in place: a change to a
// copy makes that copy its own text first, as with any shared text.
class TextArena {
public:
    // The text of the UTF-8 bytes (size > 0), its characters in the arena.
    QString Keep(const char* utf8, qsizetype size);
};

// The arena of the start-up cache load; its blocks are freed only when the program ends,
// so every copy of its texts stays valid wherever it went.
TextArena& RunTextArena();
