#pragma once
// An .xlsx file written entry by entry, for books our own writer refuses to make (a text
// longer than a cell holds, say).

#include <QString>

#include <string>
#include <vector>

namespace testsupport {

// A one-sheet workbook whose sheet is the given <sheetData> content. Empty on success, else
// the reason.
std::string WriteRawXlsx(const QString& path, const std::string& sheetData);

// "<row r=..."> of inline texts, one per cell from column A on.
std::string InlineTextRow(int row, const std::vector<std::string>& texts);

} // namespace testsupport
