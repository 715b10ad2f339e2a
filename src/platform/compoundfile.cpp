// A version 3 compound file (512-byte sectors) holding one stream, "Workbook".
// Layout: the stream's sectors, one directory sector, DIFAT sectors when the
// FAT outgrows the header's 109 slots, then the FAT sectors.

#include "platform/workbook_formats.h"

#include <functional>
#include <vector>

namespace {

constexpr int kSector = 512;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
// The lowest of the markers, so the reader takes a value below it as a real sector number.
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr int kMiniCutoff = 4096;

// Builds one 128-byte directory entry at the offsets ReadCompoundStream reads: name at 0, name
// length at 64, type at 66, start sector at 116, size at 120. A name may have at most 31 UTF-16
// units, so that its terminator fits in the 64 bytes.
QByteArray DirEntry(const QString& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
    QByteArray e;
    for (QChar ch : name)
        Put16(e, ch.unicode());
    e.append(64 - e.size(), '\0');
    // Length in bytes with the terminator: "Workbook" has 8 units, so (8 + 1) * 2 = 18. An unused
    // entry gets 0.
    Put16(e, static_cast<uint16_t>(name.isEmpty() ? 0 : (name.size() + 1) * 2));
    Put8(e, type);
    Put8(e, 1);  // black
    Put32(e, kNoStream);
    Put32(e, kNoStream);
    Put32(e, child);
    e.append(16 + 4 + 8 + 8, '\0');  // CLSID, state bits, times
    Put32(e, start);
    Put32(e, size);
    Put32(e, 0);
    return e;
}

}  // namespace

QByteArray BuildCompoundFile(const QByteArray& workbookStream)
{
    // Streams below the cutoff would belong in the mini stream; padding keeps
    // the writer to regular sectors, and readers stop at the last EOF record.
    QByteArray stream = workbookStream;
    if (stream.size() < kMiniCutoff)
        stream.append(kMiniCutoff - stream.size(), '\0');
    // Taken after the cutoff padding but before the sector padding: 5000 bytes are recorded as
    // 5000 and fill 10 sectors (5120 bytes), while 3000 bytes are recorded as 4096 and fill 8.
    const uint32_t streamSize = static_cast<uint32_t>(stream.size());
    if (stream.size() % kSector)
        stream.append(kSector - stream.size() % kSector, '\0');
    const uint32_t nStream = static_cast<uint32_t>(stream.size() / kSector);

    // The FAT also has entries for its own sectors and the DIFAT's, so the counts depend on each
    // other and are repeated until they settle. With 127 stream sectors, the first pass has 127 +
    // 1 + 0 + 1 = 129 sectors and needs 2 FAT sectors; the second has 130, still needs 2, and
    // stops.
    uint32_t nFat = 1, nDifat = 0;
    for (;;) {
        const uint32_t total = nStream + 1 + nDifat + nFat;
        const uint32_t fat = (total + 127) / 128;
        // A DIFAT sector lists 127 FAT sectors and uses its last slot as a link: 110 to 236 FAT
        // sectors need one, 237 need two.
        const uint32_t difat = fat > 109 ? (fat - 109 + 126) / 127 : 0;
        if (fat == nFat && difat == nDifat)
            break;
        nFat = fat;
        nDifat = difat;
    }
    // These positions must match the order in which the parts are appended below, because the
    // header and the FAT refer to them by number.
    const uint32_t dirSector = nStream;
    const uint32_t difatStart = nStream + 1;
    const uint32_t fatStart = difatStart + nDifat;

    // Slots past the last sector of the file stay marked free.
    std::vector<uint32_t> fat(nFat * 128, kFreeSect);
    for (uint32_t i = 0; i < nStream; ++i)
        fat[i] = i + 1 < nStream ? i + 1 : kEndOfChain;
    fat[dirSector] = kEndOfChain;
    for (uint32_t i = 0; i < nDifat; ++i)
        fat[difatStart + i] = kDifSect;
    for (uint32_t i = 0; i < nFat; ++i)
        fat[fatStart + i] = kFatSect;

    QByteArray out;
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(16, '\0');
    Put16(out, 0x003E);
    Put16(out, 0x0003);
    Put16(out, 0xFFFE);
    // Sizes as powers of two: 1 << 9 is the 512-byte sector, 1 << 6 the 64-byte mini sector. The
    // reader checks both fields.
    Put16(out, 9);
    Put16(out, 6);
    out.append(6, '\0');
    Put32(out, 0);
    Put32(out, nFat);
    Put32(out, dirSector);
    Put32(out, 0);
    Put32(out, kMiniCutoff);
    Put32(out, kEndOfChain);
    Put32(out, 0);
    Put32(out, nDifat ? difatStart : kEndOfChain);
    Put32(out, nDifat);
    // These 109 slots bring the header to exactly 512 bytes, so sector 0 starts right behind it.
    for (uint32_t i = 0; i < 109; ++i)
        Put32(out, i < nFat ? fatStart + i : kFreeSect);

    out.append(stream);

    QByteArray dir;
    // Child 1 is the index of the "Workbook" entry that follows, so the order of the entries
    // matters.
    dir.append(DirEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0));
    dir.append(DirEntry(QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize));
    // Two unused entries fill the directory up to one whole sector, 4 * 128 = 512 bytes.
    dir.append(DirEntry(QString(), 0, kNoStream, 0, 0));
    dir.append(DirEntry(QString(), 0, kNoStream, 0, 0));
    out.append(dir);

    // The header already listed FAT sectors 0 to 108.
    uint32_t nextFat = 109;
    for (uint32_t d = 0; d < nDifat; ++d) {
        QByteArray sec;
        for (int i = 0; i < 127; ++i, ++nextFat)
            Put32(sec, nextFat < nFat ? fatStart + nextFat : kFreeSect);
        Put32(sec, d + 1 < nDifat ? difatStart + d + 1 : kEndOfChain);
        out.append(sec);
    }
    for (uint32_t v : fat)
        Put32(out, v);
    return out;
}

// ---- reading ----

namespace {

// Reads little-endian. Out of range it gives kFreeSect, which ends the DIFAT walk and makes Chain
// fail, so callers need no bounds check of their own.
uint32_t Get32(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 4 > b.size())
        return kFreeSect;
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Get16(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Follows a chain of a sector table; false on a loop or a sector outside the table.
bool Chain(const std::vector<uint32_t>& table, uint32_t start, std::vector<uint32_t>& out)
{
    out.clear();
    for (uint32_t s = start; s != kEndOfChain;) {
        // A chain without repeats has no more entries than the table, so a longer one must be a
        // loop.
        if (s >= table.size() || out.size() > table.size())
            return false;
        out.push_back(s);
        s = table[s];
    }
    return true;
}

}  // namespace

// Reads the first stream in directory order whose name is in names, ignoring case; the order of
// names does not matter. The error text is set up front for the early returns and replaced once a
// later stage is reached. On failure, out may hold part of the data.
bool ReadCompoundStream(const QByteArray& file, const QStringList& names, QByteArray& out, QString& error)
{
    error = QStringLiteral("not a compound document");
    if (!file.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) || file.size() < kSector)
        return false;
    const int shift = Get16(file, 0x1E), miniShift = Get16(file, 0x20);
    if ((shift != 9 && shift != 12) || miniShift != 6)
        return false;
    const qint64 sector = qint64(1) << shift;
    const qint64 sectors = (file.size() + sector - 1) / sector; // bounds every table and chain
    // The header takes up the space of one sector, so sector 2 of 512 bytes starts at (2 + 1) *
    // 512 = 1536.
    auto at = [&](uint32_t s) { return (qint64(s) + 1) * sector; };

    // The FAT: its sectors are listed in the header, then in the DIFAT chain.
    std::vector<uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i)
        fatSectors.push_back(Get32(file, 0x4C + 4 * i));
    uint32_t difat = Get32(file, 0x44);
    // The count n stops a DIFAT chain that loops; a marker value ends it normally.
    for (qint64 n = 0; difat < kDifSect && n < sectors; ++n) {
        for (qint64 i = 0; i < sector / 4 - 1; ++i)
            fatSectors.push_back(Get32(file, at(difat) + 4 * i));
        difat = Get32(file, at(difat) + sector - 4);
    }
    std::vector<uint32_t> fat;
    for (uint32_t s : fatSectors) {
        if (s >= kDifSect)
            continue;
        // The size bound stops a list that names the same sectors over and over from growing the
        // table without end.
        if (at(s) >= file.size() || qint64(fat.size()) > sectors * (sector / 4))
            return false;
        for (qint64 i = 0; i < sector / 4; ++i)
            fat.push_back(Get32(file, at(s) + 4 * i));
    }
    // The bytes of a chain of units of src, cut to size.
    auto read = [](const QByteArray& src, const std::vector<uint32_t>& table, uint32_t start, qint64 unit,
                   qint64 size, const std::function<qint64(uint32_t)>& offset, QByteArray& bytes) {
        std::vector<uint32_t> chain;
        // The chain must cover the wanted size: 5000 bytes in 512-byte units need at least 10
        // sectors, and the surplus is cut off below.
        if (size < 0 || !Chain(table, start, chain) || qint64(chain.size()) * unit < size)
            return false;
        bytes.clear();
        for (uint32_t s : chain) {
            const qint64 from = offset(s);
            if (from < 0 || from >= src.size())
                return false;
            // The last sector of a file may be short, so mid can give less than a unit; the final
            // size check tells whether enough was there.
            bytes.append(src.mid(from, unit));
        }
        bytes.truncate(size);
        return bytes.size() == size;
    };
    auto regular = [&](uint32_t start, qint64 size, QByteArray& bytes) {
        return read(file, fat, start, sector, size, at, bytes);
    };
    // For chains whose length in bytes is not looked up, the directory and the mini FAT. A broken
    // chain gives -1, which read refuses.
    auto chainSize = [&](uint32_t start) {
        std::vector<uint32_t> chain;
        return Chain(fat, start, chain) ? qint64(chain.size()) * sector : qint64(-1);
    };

    QByteArray dir;
    if (!regular(Get32(file, 0x30), chainSize(Get32(file, 0x30)), dir))
        return false;
    const uint32_t miniCutoff = Get32(file, 0x38);
    for (qint64 e = 0; e + 128 <= dir.size(); e += 128) {
        const int nameBytes = Get16(dir, e + 64);
        if (dir[e + 66] != 2 || nameBytes < 2 || nameBytes > 64)
            continue;
        QString name;
        // The stored length counts the terminator: 18 bytes give 18 / 2 - 1 = 8 characters.
        for (int i = 0; i < nameBytes / 2 - 1; ++i)
            name += QChar(Get16(dir, e + 2 * i));
        if (!names.contains(name, Qt::CaseInsensitive))
            continue;
        const uint32_t start = Get32(dir, e + 116), size = Get32(dir, e + 120);
        error.clear();
        const QString damaged = QStringLiteral("the %1 stream is damaged").arg(name);
        // The file's own cutoff decides where the data lies: with 4096, a stream of 4096 bytes is
        // in regular sectors and one of 4095 in the mini stream.
        if (size >= miniCutoff) {
            if (regular(start, size, out))
                return true;
            error = damaged;
            return false;
        }
        // A small stream lies in the mini stream, which the root entry holds.
        QByteArray mini, miniFat;
        std::vector<uint32_t> miniTable;
        // The mini FAT is found through the header, the mini stream through the first directory
        // entry.
        if (regular(Get32(file, 0x3C), chainSize(Get32(file, 0x3C)), miniFat) &&
            regular(Get32(dir, 116), Get32(dir, 120), mini)) {
            for (qint64 i = 0; i + 4 <= miniFat.size(); i += 4)
                miniTable.push_back(Get32(miniFat, i));
            // Mini sectors are counted from the start of the mini stream with no header before
            // them, so number 3 is at 192.
            if (read(mini, miniTable, start, 64, size, [](uint32_t s) { return qint64(s) * 64; }, out))
                return true;
        }
        error = damaged;
        return false;
    }
    error = QStringLiteral("no workbook stream in the file");
    return false;
}
