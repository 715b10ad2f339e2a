/*
 * Tests the reader behind the student import by writing small workbooks to a temporary folder and
 * reading them back through CExcelReader. Open() takes the first sheet, maps its header texts to
 * columns and adds a result heading if there is none. WriteCell() then changes the book in memory,
 * and Save() writes it over the same file. The cases therefore mostly run in the order open,
 * write, save and open again, in both the .xls and the .xlsx format. Others cover how cells turn
 * into text and numbers, and when opening, writing or saving must be refused.
 */
#include "ui/excelreader.h"
#include "xls_formulas.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <iterator>

namespace excelreader_test {

namespace {

// The heading Open() writes into row 0 at the first free column when the sheet does not have it
// yet.
const QString kResult = QStringLiteral("导入结果");

class ExcelReaderTest : public ::testing::Test {
protected:
    // All files live in a temporary folder that goes away with the fixture, so no test sees
    // another's workbook.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Header row 姓名 | 电话 | 姓名 | 金额, then two students.
    QString WriteImportFile(const QString& name, bool withResult = false) const
    {
        Workbook book;
        WbSheet& s = book.AddSheet(QStringLiteral("Sheet1"));
        // 姓名 stands twice, in columns 0 and 2, to show which one the header map keeps. The two
        // cells under it differ, 张三 and 张三丰, so the text read back tells them apart.
        const QStringList header = { QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("姓名"),
            QStringLiteral("金额") };
        for (int c = 0; c < header.size(); ++c)
            s.SetCell(0, c, WbCell::Text(header[c], true));
        if (withResult)
            s.SetCell(0, 4, WbCell::Text(kResult));
        s.SetCell(1, 0, WbCell::Text(QStringLiteral("张三")));
        s.SetCell(1, 1, WbCell::Text(QStringLiteral("13800000000")));
        s.SetCell(1, 2, WbCell::Text(QStringLiteral("张三丰")));
        s.SetCell(1, 3, WbCell::Number(12.7));
        s.SetCell(2, 0, WbCell::Text(QStringLiteral("李四")));
        // A second sheet that the reader does not use. It shows that the first sheet is the one
        // opened and that saving does not lose the others.
        book.AddSheet(QStringLiteral("Sheet2")).SetCell(0, 0, WbCell::Text(QStringLiteral("别的表")));
        QString error;
        // EXPECT and not ASSERT: googletest's fatal assertions need a function that returns void,
        // and this one returns the path.
        EXPECT_TRUE(SaveWorkbook(Path(name), book, error)) << error.toStdString();
        return Path(name);
    }

    QTemporaryDir dir_;
};

TEST_F(ExcelReaderTest, OpensFirstSheetWithHeaderMapAndAddsResultHeader)
{
    for (const char* stored : { "data.xls", "data.xlsx" }) {
        // The extension is compared in lower case.
        const QString path = WriteImportFile(stored);
        // The replacement also matches inside the longer name: data.xls becomes data.XLS and
        // data.xlsx becomes data.XLSx, so both formats are tried with mixed case.
        const QString opened = QString(path).replace(QStringLiteral("data.xls"), QStringLiteral("data.XLS"));
        ASSERT_TRUE(QFile::rename(path, opened));
        SCOPED_TRACE(opened.toStdString());

        CExcelReader reader;
        reader.m_strPath = opened;
        ASSERT_TRUE(reader.Open()) << reader.m_strError.toStdString();
        // The header and two students make 3 rows. m_nCols is 4, the width before the result
        // heading is added, so it is also the index of the result column.
        EXPECT_EQ(reader.m_nRows, 3);
        EXPECT_EQ(reader.m_nCols, 4);
        // Four headings but three entries, because the repeated name shares one key.
        EXPECT_EQ(reader.m_headers.size(), 3u);
        EXPECT_EQ(reader.m_headers.at(QStringLiteral("姓名")), 2);  // the later of two
        EXPECT_EQ(reader.GetCellText(1, QStringLiteral("姓名")), QStringLiteral("张三丰"));
        EXPECT_EQ(reader.GetCellText(1, QStringLiteral("电话")), QStringLiteral("13800000000"));
        // An unknown heading and an empty cell both read as an empty string, so a caller cannot
        // tell them apart by the text.
        EXPECT_EQ(reader.GetCellText(1, QStringLiteral("地址")), QString());
        EXPECT_EQ(reader.GetCellText(2, QStringLiteral("电话")), QString());

        // The result header sits at the first free column, outside the map.
        EXPECT_EQ(reader.m_pSheet->Cell(0, 4).text, kResult);
        EXPECT_FALSE(reader.m_pSheet->Cell(0, 4).bold);
        EXPECT_EQ(reader.m_headers.count(kResult), 0u);
    }
}

TEST_F(ExcelReaderTest, ResultsAreSavedOverTheSameFileAndNotAddedTwice)
{
    for (const char* name : { "import.xls", "import.xlsx" }) {
        SCOPED_TRACE(name);
        const QString path = WriteImportFile(name);
        {
            // The block ends the first reader before the file is opened again, so the checks below
            // see what was saved and not what was in memory.
            CExcelReader reader;
            ASSERT_TRUE(reader.Open(path));
            ASSERT_TRUE(
                reader.WriteCell(1, reader.m_nCols, QStringLiteral("导入成功"), kWbColourGreen, false));
            ASSERT_TRUE(reader.WriteCell(2, reader.m_nCols, QStringLiteral("电话为空"), kWbColourRed, true));
            ASSERT_TRUE(reader.Save()) << reader.m_strError.toStdString();
        }
        CExcelReader again;
        ASSERT_TRUE(again.Open(path)) << again.m_strError.toStdString();
        // The heading is now part of the file: 5 columns, with the result at index 4 in the map.
        // Had Open() added it again, column 5 would not be empty.
        EXPECT_EQ(again.m_nCols, 5);
        EXPECT_EQ(again.m_headers.at(kResult), 4);
        EXPECT_TRUE(again.m_pSheet->Cell(0, 5).IsEmpty());
        EXPECT_EQ(again.GetCellText(1, kResult), QStringLiteral("导入成功"));
        EXPECT_EQ(again.GetCellText(2, kResult), QStringLiteral("电话为空"));
        EXPECT_EQ(again.GetCellText(1, QStringLiteral("金额")), QStringLiteral("12"));
        // Every sheet survives the save, not only the one read.
        ASSERT_EQ(again.GetBook()->SheetCount(), 2);
        EXPECT_EQ(again.GetBook()->Sheet(1)->Cell(0, 0).text, QStringLiteral("别的表"));
    }

    // The font of a result survives where the format reads fonts back.
    Workbook book;
    QString error;
    ASSERT_TRUE(LoadWorkbook(Path("import.xlsx"), book, error));
    EXPECT_TRUE(book.Sheet(0)->Cell(2, 4).bold);
    EXPECT_EQ(book.Sheet(0)->Cell(2, 4).colour, kWbColourRed);
    EXPECT_EQ(book.Sheet(0)->Cell(1, 4).colour, kWbColourGreen);
}

// The import's result column is written back into the user's own workbook: formula
// cells arrive with their results, and a book with a cell that could not be read is
// never written over.
TEST_F(ExcelReaderTest, FormulaCellsSurviveTheSaveBackAndUnreadableOnesStopIt)
{
    Workbook book;
    WbSheet& s = book.AddSheet(QStringLiteral("Sheet1"));
    s.SetCell(0, 0, WbCell::Text(QStringLiteral("姓名")));
    s.SetCell(0, 1, WbCell::Text(QStringLiteral("金额")));
    s.SetCell(1, 0, WbCell::Text(QStringLiteral("张三")));
    // The zeros in column 1 are placeholders. WriteXlsWithFormulas() puts formula cells in their
    // place, one with the number 30 and one with the text 四十 as its result.
    s.SetCell(1, 1, WbCell::Number(0));
    s.SetCell(2, 0, WbCell::Text(QStringLiteral("李四")));
    s.SetCell(2, 1, WbCell::Number(0));
    using testsupport::XlsFormula;
    QString error;
    ASSERT_TRUE(testsupport::WriteXlsWithFormulas(
        Path("f.xls"), book, {{1, 1, XlsFormula::Result::Number, 30, {}}, {2, 1, XlsFormula::Result::Text, 0, "四十"}},
        error))
        << error.toStdString();
    CExcelReader reader;
    ASSERT_TRUE(reader.Open(Path("f.xls"))) << reader.m_strError.toStdString();
    EXPECT_EQ(reader.GetCellInt(1, 1), 30);
    EXPECT_EQ(reader.GetCellText(2, QStringLiteral("金额")), "四十");
    // Column 2 is the first free one here, where Open() has put the result heading, so the text
    // can be read back by that heading after the save.
    ASSERT_TRUE(reader.WriteCell(1, 2, "导入成功", kWbColourAuto, false));
    ASSERT_TRUE(reader.Save()) << reader.m_strError.toStdString();
    CExcelReader again;
    ASSERT_TRUE(again.Open(Path("f.xls")));
    EXPECT_EQ(again.GetCellInt(1, 1), 30);
    EXPECT_EQ(again.GetCellText(2, 1), "四十");
    EXPECT_EQ(again.GetCellText(1, kResult), "导入成功");

    ASSERT_TRUE(testsupport::WriteXlsWithFormulas(Path("e.xls"), book, {{2, 1, XlsFormula::Result::Error, 0, {}}},
                                                  error));
    QFile file(Path("e.xls"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are taken before the reader touches the file, to be compared with what is there
    // after the refused save.
    const QByteArray before = file.readAll();
    file.close();
    CExcelReader damaged;
    // Opening and changing the book still work. The refusal comes from Save(), since that is the
    // step that would overwrite the unreadable cell.
    ASSERT_TRUE(damaged.Open(Path("e.xls")));
    ASSERT_TRUE(damaged.WriteCell(1, 2, "导入成功", kWbColourAuto, false));
    EXPECT_FALSE(damaged.Save());
    // The message names the cell as a user sees it: zero-based row 2 and column 1 are B3.
    EXPECT_TRUE(damaged.m_strError.contains("Sheet1!B3")) << damaged.m_strError.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the user's file is left as it was";
}

TEST_F(ExcelReaderTest, ExistingResultHeaderIsKept)
{
    CExcelReader reader;
    ASSERT_TRUE(reader.Open(WriteImportFile("again.xlsx", true)));
    EXPECT_EQ(reader.m_nCols, 5);
    EXPECT_EQ(reader.m_headers.at(kResult), 4);
    EXPECT_TRUE(reader.m_pSheet->Cell(0, 5).IsEmpty());
}

TEST_F(ExcelReaderTest, CellTextIntAndNumberRules)
{
    struct Case {
        WbCell cell;
        const char* text;
        int asInt;
        double asNumber;
    };
    // A whole-number reading cuts towards zero, so 12.7 gives 12 and -2.5 gives -2, also as text.
    // A text counts by its leading number: " 3.5kg" is 3 or 3.5, and 九 is 0. 99999999999 is held
    // at INT_MAX as an int but kept in full as a double. A date shows without leading zeros and
    // counts as its day number.
    const Case cases[] = {
        { WbCell::Date(QDate(2019, 3, 5)), "2019-3-5", 43529, 43529 },
        { WbCell::Number(12.7), "12", 12, 12.7 },
        { WbCell::Number(-2.5), "-2", -2, -2.5 },
        { WbCell::Number(0), "0", 0, 0 },
        { WbCell::Text(QStringLiteral("12本")), "12本", 12, 12 },
        { WbCell::Text(QStringLiteral(" 3.5kg")), " 3.5kg", 3, 3.5 },
        { WbCell::Text(QStringLiteral("-7")), "-7", -7, -7 },
        { WbCell::Text(QStringLiteral("九")), "九", 0, 0 },
        { WbCell::Text(QStringLiteral("99999999999")), "99999999999", INT_MAX, 99999999999.0 },
        { WbCell(), "", 0, 0 },
    };
    for (const char* name : { "cells.xls", "cells.xlsx" }) {
        SCOPED_TRACE(name);
        Workbook book;
        WbSheet& s = book.AddSheet(QStringLiteral("S"));
        s.SetCell(0, 0, WbCell::Text(QStringLiteral("值")));
        for (size_t i = 0; i < std::size(cases); ++i)
            s.SetCell(static_cast<int>(i) + 1, 0, cases[i].cell);
        // The last case is an empty cell. A filled row after it keeps that cell inside the used
        // part of the sheet.
        s.SetCell(static_cast<int>(std::size(cases)) + 1, 0, WbCell::Text(QStringLiteral("end")));
        QString error;
        ASSERT_TRUE(SaveWorkbook(Path(name), book, error));

        CExcelReader reader;
        ASSERT_TRUE(reader.Open(Path(name)));
        for (size_t i = 0; i < std::size(cases); ++i) {
            const int row = static_cast<int>(i) + 1;
            SCOPED_TRACE(cases[i].text);
            EXPECT_EQ(reader.GetCellText(row, QStringLiteral("值")), QString::fromUtf8(cases[i].text));
            EXPECT_EQ(reader.GetCellInt(row, 0), cases[i].asInt);
            EXPECT_DOUBLE_EQ(reader.GetCellNumber(row, 0), cases[i].asNumber);
        }
        // Positions outside the sheet, even negative ones, read as 0 or an empty text.
        EXPECT_EQ(reader.GetCellInt(500, 9), 0);
        EXPECT_EQ(reader.GetCellText(-1, 0), QString());
    }
}

TEST_F(ExcelReaderTest, RefusesOtherExtensionsAndReportsLoadFailures)
{
    for (const char* name : { "data.csv", "data", "data.xls.bak" }) {
        SCOPED_TRACE(name);
        CExcelReader reader;
        // An error text is put in beforehand to show that a refused extension leaves m_strError as
        // it was. A file that cannot be loaded does set it, as the second half checks.
        reader.m_strError = QStringLiteral("之前的错误");
        EXPECT_FALSE(reader.Open(Path(name)));
        EXPECT_EQ(reader.m_strError, QStringLiteral("之前的错误"));
        EXPECT_EQ(reader.m_pBook, nullptr);
        EXPECT_FALSE(reader.WriteCell(0, 0, QStringLiteral("x"), kWbColourAuto, false));
        EXPECT_FALSE(reader.Save());
    }
    CExcelReader missing;
    EXPECT_FALSE(missing.Open(Path("missing.xlsx")));
    EXPECT_FALSE(missing.m_strError.isEmpty());
    EXPECT_EQ(missing.m_pSheet, nullptr);
    EXPECT_EQ(missing.GetCellText(1, 0), QString());
}

TEST_F(ExcelReaderTest, WriteCellStaysInsideTheFormat)
{
    CExcelReader reader;
    ASSERT_TRUE(reader.Open(WriteImportFile("limits.xls")));
    // An .xls sheet has 65536 rows and 256 columns, so the last cell is at (65535, 255), counted
    // from 0. One step past either limit is refused without harming the book, which still saves.
    EXPECT_TRUE(reader.WriteCell(65535, 255, QStringLiteral("角"), kWbColourAuto, false));
    EXPECT_FALSE(reader.WriteCell(65536, 0, QStringLiteral("x"), kWbColourAuto, false));
    EXPECT_FALSE(reader.WriteCell(0, 256, QStringLiteral("x"), kWbColourAuto, false));
    EXPECT_FALSE(reader.WriteCell(-1, 0, QStringLiteral("x"), kWbColourAuto, false));
    EXPECT_TRUE(reader.Save()) << reader.m_strError.toStdString();
}

}  // namespace

}  // namespace excelreader_test
