// A version 3 compound file (512-byte sectors) holding one stream, "Workbook".
// Layout: the stream's sectors, one directory sector, DIFAT sectors when the
// FAT outgrows the header's 109 slots, then the FAT sectors.

#include "platform/workbook_formats.h"

namespace {

constexpr int kSector = 512;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr int kMiniCutoff = 4096;

void Put8(QByteArray& b, uint8_t v)
{
    b.append(static_cast<char>(v));
}
void Put16(QByteArray& b, uint16_t v)
{
    Put8(b, v & 0xFF);
    Put8(b, v >> 8);
}
void Put32(QByteArray& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

QByteArray DirEntry(const QString& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size)
{
    QByteArray e;
    for (QChar ch : name)
        Put16(e, ch.unicode());
    e.append(64 - e.size(), '\0');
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
    const uint32_t streamSize = static_cast<uint32_t>(stream.size());
    if (stream.size() % kSector)
        stream.append(kSector - stream.size() % kSector, '\0');
    const uint32_t nStream = static_cast<uint32_t>(stream.size() / kSector);

    uint32_t nFat = 1, nDifat = 0;
    for (;;) {
        const uint32_t total = nStream + 1 + nDifat + nFat;
        const uint32_t fat = (total + 127) / 128;
        const uint32_t difat = fat > 109 ? (fat - 109 + 126) / 127 : 0;
        if (fat == nFat && difat == nDifat)
            break;
        nFat = fat;
        nDifat = difat;
    }
    const uint32_t dirSector = nStream;
    const uint32_t difatStart = nStream + 1;
    const uint32_t fatStart = difatStart + nDifat;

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
    for (uint32_t i = 0; i < 109; ++i)
        Put32(out, i < nFat ? fatStart + i : kFreeSect);

    out.append(stream);

    QByteArray dir;
    dir.append(DirEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0));
    dir.append(DirEntry(QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize));
    dir.append(DirEntry(QString(), 0, kNoStream, 0, 0));
    dir.append(DirEntry(QString(), 0, kNoStream, 0, 0));
    out.append(dir);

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
