#pragma once
// Storage for the records a company's cache holds by the ten thousand (members, cards): the
// records come from blocks of equal slots instead of one allocation each, and the texts of a
// cache load lie back to back in large blocks that stay for the run.

#include "data/records/compacttext.h"

#include <QString>

#include <cstddef>
#include <map>
#include <memory>

// A slot for one record of the size; freed slots are reused by records of the same size.
void* TakePooledRecord(std::size_t size);
void GivePooledRecord(void* record, std::size_t size) noexcept;

// An allocator whose single objects are pooled slots: the nodes of a map that holds records by
// the ten thousand then cost their own size, not a heap block each with its header.
template <class T>
struct PooledSlots {
    using value_type = T;
    PooledSlots() noexcept = default;
    template <class U>
    PooledSlots(const PooledSlots<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        return n == 1 ? static_cast<T*>(TakePooledRecord(sizeof(T))) : std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1)
            GivePooledRecord(p, sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    friend bool operator==(const PooledSlots&, const PooledSlots&) noexcept { return true; }
};

struct MemberRec;
struct MemberCardRec;

// Members and cards are held by the hundred thousand: their map nodes come from pooled slots.
template <typename T>
struct RecordMapNodes {
    using type = std::allocator<std::pair<const int, std::unique_ptr<T>>>;
};
template <>
struct RecordMapNodes<MemberRec> {
    using type = PooledSlots<std::pair<const int, std::unique_ptr<MemberRec>>>;
};
template <>
struct RecordMapNodes<MemberCardRec> {
    using type = PooledSlots<std::pair<const int, std::unique_ptr<MemberCardRec>>>;
};
// Records by id.
template <typename T>
using RecordMap = std::map<int, std::unique_ptr<T>, std::less<int>, typename RecordMapNodes<T>::type>;

// Texts kept for the rest of the run. A kept text never changes in place: a change to a
// copy makes that copy its own text first, as with any shared text.
class TextArena {
public:
    // With oneByteAscii, KeepCompact keeps an ASCII text one byte a character.
    explicit TextArena(bool oneByteAscii = false) : oneByteAscii(oneByteAscii) {}

    // The text of the UTF-8 bytes (size > 0), its characters in the arena.
    QString Keep(const char* utf8, qsizetype size);
    // The same for a record's compact text.
    CompactText KeepCompact(const char* utf8, qsizetype size);

private:
    bool oneByteAscii;
};

// The arenas of the start-up cache load; their blocks are freed only when the program ends,
// so every copy of their texts stays valid wherever it went. The second keeps ASCII texts one
// byte a character, for records whose texts are seldom turned into QStrings in bulk.
TextArena& RunTextArena();
TextArena& RunOneByteTextArena();

// The fields most records of a kind leave empty, in a block of their own that exists only
// once one of them is set: an empty block costs the record one pointer. Copies are deep.
template <class Fields>
class RareFields {
public:
    RareFields() = default;
    RareFields(const RareFields& other) : block(other.block ? std::make_unique<Fields>(*other.block) : nullptr) {}
    RareFields& operator=(const RareFields& other)
    {
        if (this != &other)
            block = other.block ? std::make_unique<Fields>(*other.block) : nullptr;
        return *this;
    }
    RareFields(RareFields&&) noexcept = default;
    RareFields& operator=(RareFields&&) noexcept = default;

    const Fields& Get() const
    {
        static const Fields none;
        return block ? *block : none;
    }
    Fields& Edit()
    {
        if (!block)
            block = std::make_unique<Fields>();
        return *block;
    }
    // Takes the fields as a whole: an empty set leaves no block.
    void Set(Fields&& fields)
    {
        if (fields.IsEmpty())
            block.reset();
        else if (block)
            *block = std::move(fields);
        else
            block = std::make_unique<Fields>(std::move(fields));
    }

private:
    std::unique_ptr<Fields> block;
};
