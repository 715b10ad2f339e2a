/*
 * Packs a text into one 64-bit word and unpacks it again. Encode and FromRawLatin1 choose the
 * form, and KindOf recovers it from the tag bits. A shared word owns one reference to a block and
 * a held word owns a heap QString, so each one made by Encode or Copy needs exactly one Release.
 * Raw and one-byte words own nothing, and their characters must outlive them. A QString that does
 * not fit the word, by length or address, goes to a held copy.
 */
#include "data/records/compacttext.h"

namespace {

using Block = QTypedArrayData<char16_t>;

constexpr std::uint64_t kRawTag = 1;
constexpr std::uint64_t kHeldTag = 2;
constexpr int kCountShift = 48;
constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kCountShift) - 1;
constexpr qsizetype kMaxCount = 0x7FFF;
constexpr std::uint64_t kOneByteTag = std::uint64_t{1} << 63;
const char16_t kNoChars[1] = {0};

// An address fits when its top 16 bits, which take the count and the one-byte tag, are clear, and
// so are the low bits the caller wants for tags.
bool Fits(const void* address, std::uint64_t lowBitsClear)
{
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    return (a & ~kAddressMask) == 0 && (a & lowBitsClear) == 0;
}

// Needs an address that passed Fits and a count up to kMaxCount, or the fields overlap. Five
// characters at 0x1000 give 0x0005000000001000; the raw tag makes the last digit 1.
std::uint64_t Counted(const void* address, qsizetype count)
{
    return static_cast<std::uint64_t>(count) << kCountShift | reinterpret_cast<std::uintptr_t>(address);
}

qsizetype CountOf(std::uint64_t bits)
{
    return static_cast<qsizetype>(bits >> kCountShift & kMaxCount);
}

const char16_t* RawChars(std::uint64_t bits)
{
    return reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(bits & kAddressMask & ~kRawTag));
}

const char* OneByteChars(std::uint64_t bits)
{
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(bits & kAddressMask));
}

Block* SharedBlock(std::uint64_t bits)
{
    return reinterpret_cast<Block*>(static_cast<std::uintptr_t>(bits & kAddressMask));
}

char16_t* SharedChars(Block* block)
{
    return Block::dataStart(block, alignof(Block::AlignmentDummy));
}

QString* Held(std::uint64_t bits)
{
    return reinterpret_cast<QString*>(static_cast<std::uintptr_t>(bits & ~kHeldTag));
}

std::uint64_t Hold(const QString& text)
{
    return reinterpret_cast<std::uintptr_t>(new QString(text)) | kHeldTag;
}

enum class Kind { Null, Empty, OneByte, Raw, Shared, Held };

// The order matters: kEmpty is the bare raw tag, so it is tested before Raw, and a one-byte
// address may be odd, so its top bit is tested before the low bits.
Kind KindOf(std::uint64_t bits)
{
    if (bits == 0)
        return Kind::Null;
    if (bits == kRawTag)
        return Kind::Empty;
    if (bits & kOneByteTag)
        return Kind::OneByte;
    if (bits & kRawTag)
        return Kind::Raw;
    if (bits & kHeldTag)
        return Kind::Held;
    return Kind::Shared;
}

} // namespace

std::uint64_t CompactText::Encode(const QString& text)
{
    if (text.isNull())
        return 0;
    if (text.isEmpty())
        return kEmpty;
    const QStringPrivate& d = text.data_ptr();
    const qsizetype count = text.size();
    if (count > kMaxCount)
        return Hold(text);
    if (!d.isMutable()) {
        // Characters no QString owns (the arena's, a literal's): a copy of the QString would
        // point at them too.
        if (Fits(d.data(), kRawTag))
            return Counted(d.data(), count) | kRawTag;
        return Hold(text);
    }
    Block* block = const_cast<QStringPrivate&>(d).d_ptr();
    // SharedChars finds the characters at the block's data start, so a text that begins further in
    // cannot be shared this way.
    if (d.freeSpaceAtBegin() != 0 || !Fits(block, kRawTag | kHeldTag))
        return Hold(text);
    // This reference belongs to the returned word and keeps the block alive after the source
    // QString is gone.
    block->ref();
    return Counted(block, count);
}

CompactText CompactText::FromRawLatin1(QLatin1String chars)
{
    CompactText text;
    if (chars.isNull())
        return text;
    // No low bits need to be clear, since the top bit alone marks this form. The other cases take
    // an owned QString through Encode.
    if (chars.isEmpty() || chars.size() > kMaxCount || !Fits(chars.data(), 0))
        return CompactText(QString(chars));
    text.bits = kOneByteTag | Counted(chars.data(), chars.size());
    return text;
}

std::uint64_t CompactText::Copy(std::uint64_t bits)
{
    switch (KindOf(bits)) {
    case Kind::Shared:
        SharedBlock(bits)->ref();
        return bits;
    case Kind::Held:
        return Hold(*Held(bits));
    default:
        return bits;
    }
}

void CompactText::Release(std::uint64_t bits) noexcept
{
    switch (KindOf(bits)) {
    case Kind::Shared: {
        // Adopted by a QString's own pointer, which frees the block with its last reference.
        Block* block = SharedBlock(bits);
        // The constructor takes over the word's reference without adding one, and the destructor
        // drops it.
        QStringPrivate adopted(block, SharedChars(block), CountOf(bits));
        break;
    }
    case Kind::Held:
        delete Held(bits);
        break;
    default:
        break;
    }
}

QString CompactText::ToQString() const
{
    switch (KindOf(bits)) {
    case Kind::Null:
        return QString();
    case Kind::Empty:
        // A non-null pointer with length 0 keeps the result empty but not null.
        return QString::fromRawData(reinterpret_cast<const QChar*>(kNoChars), 0);
    case Kind::OneByte:
        return QString::fromLatin1(OneByteChars(bits), CountOf(bits));
    case Kind::Raw:
        return QString::fromRawData(reinterpret_cast<const QChar*>(RawChars(bits)), CountOf(bits));
    case Kind::Shared: {
        Block* block = SharedBlock(bits);
        // The QString built below drops a reference when it dies; without this one it would use up
        // the word's own.
        block->ref();
        return QString(QStringPrivate(block, SharedChars(block), CountOf(bits)));
    }
    case Kind::Held:
        return *Held(bits);
    }
    return QString();
}

QAnyStringView CompactText::Chars() const noexcept
{
    if (KindOf(bits) == Kind::OneByte)
        return QLatin1String(OneByteChars(bits), CountOf(bits));
    return View();
}

QChar CompactText::at(qsizetype i) const
{
    if (KindOf(bits) == Kind::OneByte) {
        Q_ASSERT(i >= 0 && i < CountOf(bits));
        // Through uchar, a byte such as 0xE9 becomes U+00E9 instead of being sign-extended.
        return QChar(static_cast<uchar>(OneByteChars(bits)[i]));
    }
    return View().at(i);
}

QStringView CompactText::View() const noexcept
{
    switch (KindOf(bits)) {
    case Kind::Null:
    // There are no two-byte characters to point at, so callers must check IsOneByte() or use
    // Chars().
    case Kind::OneByte:
        return QStringView();
    case Kind::Empty:
        return QStringView(kNoChars, 0);
    case Kind::Raw:
        return QStringView(RawChars(bits), CountOf(bits));
    case Kind::Shared:
        return QStringView(SharedChars(SharedBlock(bits)), CountOf(bits));
    case Kind::Held:
        return QStringView(*Held(bits));
    }
    return QStringView();
}

qsizetype CompactText::size() const noexcept
{
    switch (KindOf(bits)) {
    case Kind::OneByte:
    case Kind::Raw:
    case Kind::Shared:
        return CountOf(bits);
    case Kind::Held:
        return Held(bits)->size();
    default:
        return 0;
    }
}

bool CompactText::isDetached() const noexcept
{
    switch (KindOf(bits)) {
    case Kind::Shared:
        // A block counts as this text's alone only when the word holds its sole reference.
        return !SharedBlock(bits)->isShared();
    case Kind::Held:
        return Held(bits)->isDetached();
    default:
        return false;
    }
}
