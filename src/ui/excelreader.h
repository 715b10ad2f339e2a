#pragma once
// Reads the first sheet of an import workbook by row and header, and writes one
// result text per row under the header "导入结果", so that the user can see in
// the workbook itself which rows were taken.

#include "platform/workbook.h"

#include <QString>

#include <map>
#include <memory>

// The header of the result column.
inline const QString kResultHeader = QStringLiteral("导入结果");

class CExcelReader {
public:
    // Loads m_strPath (.xls or .xlsx, chosen by the extension in any case) and
    // adds the "导入结果" header at the first free column when it is missing.
    bool Open();
    bool Open(const QString& path);

    // "" for a header that is not in the sheet.
    QString GetCellText(int row, const QString& header) const;
    // A date as "2019-3-5", a number as its whole part, a text as it is, else "".
    QString GetCellText(int row, int column) const;
    int GetCellInt(int row, int column) const;
    double GetCellNumber(int row, int column) const;
    bool WriteCell(int row, int column, const QString& value, int fontColour, bool bold);

    // Saves the book back to m_strPath in its own format; the reason of a
    // failure goes to m_strError. A book with cells the reader could not read
    // is never saved: the file stays as it was.
    bool Save();
    // Whether Save could write the book back: no cell the reader could not read, no text
    // longer than a cell holds. False with the reason in m_strError.
    bool CanWriteBack();
    Workbook* GetBook() { return m_pBook.get(); }

    QString m_strPath;
    int m_nRows = 0;
    int m_nCols = 0;
    std::map<QString, int> m_headers;
    QString m_strError;
    std::unique_ptr<Workbook> m_pBook;
    WbSheet* m_pSheet = nullptr;

private:
    int m_maxRows = 0;
    int m_maxCols = 0;
};
