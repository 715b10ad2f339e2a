#pragma once

// Readers and writers behind LoadWorkbook / SaveWorkbook, one per format.

#include "platform/workbook.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>

// Both refuse a file of more than maxCells non-empty cells.
bool LoadXls(const QString& path, Workbook& book, QString& error, long long maxCells);
bool LoadXlsx(const QString& path, Workbook& book, QString& error, long long maxCells);

// The bytes of a complete .xls file (BIFF8 "Workbook" stream in a compound file).
bool BuildXlsFile(const Workbook& book, QByteArray& out, QString& error);
// Wraps one stream as the "Workbook" stream of a compound (OLE2) file.
QByteArray BuildCompoundFile(const QByteArray& workbookStream);
// The first stream of the compound file whose name is one of names (case ignored).
bool ReadCompoundStream(const QByteArray& file, const QStringList& names, QByteArray& out, QString& error);
// The cached results of the formula cells of an .xls file's BIFF8 "Workbook" stream
// put into book (which freexl filled), and every cell record whose value the model
// still lacks counted as unreadable.
void FillXlsFormulaResults(const QByteArray& workbookStream, Workbook& book);

bool WriteXlsxFile(const QString& path, const Workbook& book, QString& error);

// Sheet names that both formats accept: at most 31 characters, none of []:*?/\,
// not empty and unique regardless of case.
QStringList SafeSheetNames(const Workbook& book);

// A number format code that shows a date or a time.
bool IsDateFormatCode(const QString& code);
// Built-in number formats that show dates (Chinese ones included).
bool IsBuiltinDateFormat(int numFmtId);

// Little-endian values appended to a record of the binary formats.
inline void Put8(QByteArray& b, uint8_t v)
{
    b.append(static_cast<char>(v));
}
inline void Put16(QByteArray& b, uint16_t v)
{
    Put8(b, v & 0xFF);
    Put8(b, v >> 8);
}
inline void Put32(QByteArray& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
