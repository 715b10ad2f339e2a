#include "data/records/recordstore.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TESSEL_PLAIN_RECORDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_PLAIN_RECORDS 1
#endif
#endif

#ifndef TESSEL_PLAIN_RECORDS
namespace {

// Slots of one size carved from blocks of kSlots; a freed slot holds the next free one.
class SlotPool {
public:
    explicit SlotPool(std::size_t size) : slotSize((size + 15) / 16 * 16) {}

    void* Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (free) {
            void* slot = free;
            std::memcpy(&free, slot, sizeof free);
            return slot;
        }
        if (left == 0) {
            blocks.emplace_back(static_cast<char*>(::operator new(slotSize * kSlots, std::align_val_t{16})));
            next = blocks.back().get();
            left = kSlots;
        }
        void* slot = next;
        next += slotSize;
        --left;
        return slot;
    }

    void Give(void* slot) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::memcpy(slot, &free, sizeof free);
        free = slot;
    }

    std::size_t Size() const { return slotSize; }

private:
    static constexpr std::size_t kSlots = 512;
    struct BlockFree {
        void operator()(char* p) const { ::operator delete(p, std::align_val_t{16}); }
    };
    std::size_t slotSize;
    std::mutex mutex;
    std::vector<std::unique_ptr<char, BlockFree>> blocks;
    char* next = nullptr;
    std::size_t left = 0;
    void* free = nullptr;
};

SlotPool& PoolFor(std::size_t size)
{
    // A handful of record kinds. The pools are never destroyed: records held by globals are
    // freed after the statics of this file would be.
    static std::mutex* const mutex = new std::mutex;
    static auto* const pools = new std::vector<std::unique_ptr<SlotPool>>;
    const std::size_t slot = (size + 15) / 16 * 16;
    std::lock_guard<std::mutex> lock(*mutex);
    for (const auto& pool : *pools)
        if (pool->Size() == slot)
            return *pool;
    pools->push_back(std::make_unique<SlotPool>(size));
    return *pools->back();
}

} // namespace
#endif

#ifndef TESSEL_PLAIN_RECORDS
namespace {

// The pools this thread used last, so that a load alternating records and their map nodes
// finds its pools without the shared lock.
SlotPool& CachedPoolFor(std::size_t size)
{
    struct Seen {
        std::size_t size = 0;
        SlotPool* pool = nullptr;
    };
    static thread_local Seen seen[4];
    static thread_local unsigned next = 0;
    for (const Seen& s : seen)
        if (s.size == size)
            return *s.pool;
    Seen& slot = seen[next++ % 4];
    slot = {size, &PoolFor(size)};
    return *slot.pool;
}

} // namespace
#endif

void* TakePooledRecord(std::size_t size)
{
#ifdef TESSEL_PLAIN_RECORDS
    return ::operator new(size);
#else
    return CachedPoolFor(size).Take();
#endif
}

void GivePooledRecord(void* record, std::size_t size) noexcept
{
    if (!record)
        return;
#ifdef TESSEL_PLAIN_RECORDS
    ::operator delete(record, size);
#else
    CachedPoolFor(size).Give(record);
#endif
}

// ---- texts ----

namespace {

constexpr qsizetype kBlockChars = 128 * 1024;

template <class Char>
struct ArenaBlocks {
    std::mutex mutex;
    std::vector<std::unique_ptr<Char[]>> blocks;

    Char* NewBlock()
    {
        std::lock_guard<std::mutex> lock(mutex);
        blocks.push_back(std::make_unique_for_overwrite<Char[]>(kBlockChars));
        return blocks.back().get();
    }
};

template <class Char>
ArenaBlocks<Char>& Blocks()
{
    // Never destroyed, like the pools: texts in globals outlive this file's statics.
    static auto* const blocks = new ArenaBlocks<Char>;
    return *blocks;
}

// Each thread fills a block of its own, so loads on two workers never wait for each other.
thread_local char16_t* t_next = nullptr;
thread_local qsizetype t_left = 0;
thread_local char* t_nextByte = nullptr;
thread_local qsizetype t_leftBytes = 0;

bool IsAscii(const char* utf8, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(utf8[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

QString TextArena::Keep(const char* utf8, qsizetype size)
{
    // An ASCII text widens as it is; others go through the decoder once.
    const bool ascii = IsAscii(utf8, size);
    QString decoded;
    qsizetype chars = size;
    if (!ascii) {
        decoded = QString::fromUtf8(utf8, size);
        chars = decoded.size();
    }
    if (chars == 0 || chars > kBlockChars / 8)
        return ascii ? QString::fromUtf8(utf8, size) : decoded;
    if (t_left < chars) {
        t_next = Blocks<char16_t>().NewBlock();
        t_left = kBlockChars;
    }
    char16_t* at = t_next;
    if (ascii) {
        for (qsizetype i = 0; i < size; ++i)
            at[i] = static_cast<unsigned char>(utf8[i]);
    } else {
        std::memcpy(at, decoded.utf16(), static_cast<size_t>(chars) * sizeof(char16_t));
    }
    t_next += chars;
    t_left -= chars;
    return QString::fromRawData(reinterpret_cast<const QChar*>(at), chars);
}

CompactText TextArena::KeepCompact(const char* utf8, qsizetype size)
{
    if (!oneByteAscii || size == 0 || size > kBlockChars / 8 || !IsAscii(utf8, size))
        return CompactText(Keep(utf8, size));
    if (t_leftBytes < size) {
        t_nextByte = Blocks<char>().NewBlock();
        t_leftBytes = kBlockChars;
    }
    char* at = t_nextByte;
    std::memcpy(at, utf8, static_cast<size_t>(size));
    t_nextByte += size;
    t_leftBytes -= size;
    return CompactText::FromRawLatin1(QLatin1String(at, size));
}

TextArena& RunTextArena()
{
    static TextArena arena;
    return arena;
}

TextArena& RunOneByteTextArena()
{
    static TextArena arena(true);
    return arena;
}
