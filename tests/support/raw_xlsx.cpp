/*
 * Writes a minimal .xlsx package through minizip: a workbook part naming one sheet, and the sheet
 * part wrapped around the caller's XML, for which InlineTextRow builds rows. Text goes in as
 * given, so callers pass content that is already valid XML.
 */
#include "raw_xlsx.h"

#include <QFile>

#include <minizip/zip.h>

namespace testsupport {

std::string WriteRawXlsx(const QString& path, const std::string& sheetData)
{
    const std::pair<const char*, std::string> entries[] = {
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook><sheets><sheet name=\"Sheet1\" sheetId=\"1\"/>"
         "</sheets></workbook>"},
        {"xl/worksheets/sheet1.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return "cannot create " + path.toStdString();
    std::string error;
    for (const auto& [name, text] : entries) {
        if (zipOpenNewFileInZip64(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1) != ZIP_OK ||
            zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            error = std::string("cannot write ") + name;
            break;
        }
    }
    // Runs after a failed entry too, because it also frees the zip handle. An earlier error is
    // kept, as it names the first cause.
    if (zipClose(zip, nullptr) != ZIP_OK && error.empty())
        error = "cannot close " + path.toStdString();
    return error;
}

std::string InlineTextRow(int row, const std::vector<std::string>& texts)
{
    std::string out = "<row r=\"" + std::to_string(row) + "\">";
    // Two texts in row 3 become cells A3 and B3. The column is a single letter, so a row takes at
    // most 26 texts.
    for (size_t c = 0; c < texts.size(); ++c)
        out += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(row) +
               "\" t=\"inlineStr\"><is><t>" + texts[c] + "</t></is></c>";
    return out + "</row>";
}

} // namespace testsupport
