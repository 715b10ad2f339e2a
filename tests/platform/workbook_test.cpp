/*
 * Saves, loads and exports workbooks in .xls and .xlsx form inside a temporary folder and checks
 * what survives. Expected cells are built in memory, written with the project's own writer or with
 * libxlsxwriter, and read back through LoadWorkbook. Where a round trip could hide an error made
 * alike by writer and reader, a second path is used: freexl opens the .xls files, or a small
 * record walker reads fonts and fills from the raw bytes. Damaged, oversized and foreign input is
 * made by hand, down to a compound file assembled byte by byte. Each fixture test gets a folder of
 * its own, so file names may repeat between tests.
 */
#include "platform/workbook.h"
#include "platform/workbook_formats.h"
#include "xls_formulas.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <freexl.h>
#include <xlsxwriter.h>

#include <malloc.h>

#include <cstring>
#include <map>

namespace {

class WorkbookTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to write
    // through a path in a folder that was not created.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // The folder lives as long as the fixture object and is deleted with its contents when that
    // object is destroyed, after the test.
    QTemporaryDir dir_;
};

// Builds the reference book that several tests share, so a change here shifts their expected
// values. Sheet 0 spans 5 rows and 3 columns: a bold header, a date, a negative number, a row with
// nothing but an empty text, and a red cell. The second sheet holds one cell at (2,3), which makes
// it 3 rows by 4 columns and checks that leading gaps keep their place.
Workbook SampleBook()
{
    Workbook book;
    WbSheet& s = book.AddSheet(QStringLiteral("学员名单"));
    const QStringList header = { QStringLiteral("姓名"), QStringLiteral("金额"), QStringLiteral("报名日期") };
    for (int c = 0; c < header.size(); ++c)
        s.SetCell(0, c, WbCell::Text(header[c], true));
    s.SetCell(1, 0, WbCell::Text(QStringLiteral("张三")));
    s.SetCell(1, 1, WbCell::Number(12.7));
    s.SetCell(1, 2, WbCell::Date(QDate(2019, 3, 5)));
    // The last character takes two UTF-16 units, so a writer that counts or splits text by single
    // units wrongly would damage it.
    s.SetCell(2, 0, WbCell::Text(QStringLiteral("李四 \"O'Neil\" 𠀋")));  // outside the BMP
    s.SetCell(2, 1, WbCell::Number(-3.25));
    s.SetCell(3, 0, WbCell::Text(QString()));
    s.SetCell(4, 1, WbCell::Text(QStringLiteral("红字"), false, kWbColourRed));
    WbSheet& other = book.AddSheet(QStringLiteral("Other"));
    other.SetCell(2, 3, WbCell::Number(42));
    return book;
}

// Walks the wanted sheet's full rectangle, gaps included, so a cell that turns up where none was
// written fails as well. Bold and colour are not compared; HeaderIsBoldInBothFormats looks at
// those.
void ExpectSameValues(const WbSheet& want, const WbSheet& got)
{
    EXPECT_EQ(got.Name(), want.Name());
    EXPECT_EQ(got.RowCount(), want.RowCount());
    EXPECT_EQ(got.ColCount(), want.ColCount());
    for (int r = 0; r < want.RowCount(); ++r)
        for (int c = 0; c < want.ColCount(); ++c) {
            const WbCell& w = want.Cell(r, c);
            const WbCell& g = got.Cell(r, c);
            SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
            // An empty text cell may come back as no cell at all.
            if (w.kind == WbCell::Kind::Text && w.text.isEmpty() && g.IsEmpty())
                continue;
            EXPECT_EQ(g.kind, w.kind);
            EXPECT_EQ(g.text, w.text);
            EXPECT_DOUBLE_EQ(g.number, w.number);
            EXPECT_EQ(g.isDate, w.isDate);
        }
}

// The look of each text cell of row 0, read from the BIFF records of a file we
// wrote (its Workbook stream starts right after the 512-byte header).
struct HeaderLook {
    int weight;
    int pattern; // 1: solid
    int fillColour;
    bool operator==(const HeaderLook&) const = default;
};
// Walks the records from byte 512, each a 2-byte type, a 2-byte length and a body. Fonts and cell
// formats are collected first, because they precede the cells that refer to them by index. It
// relies on the stream lying in one unbroken run, as the project's writer lays it out, and returns
// an empty list if the file cannot be opened.
std::vector<HeaderLook> HeaderLooks(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // BIFF integers are little-endian. The casts to uint8_t stop bytes of 0x80 and above from
    // being sign-extended and spoiling the sum.
    auto u16 = [&](int at) {
        return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    std::vector<int> fontWeights, xfFonts, xfPatterns, xfColours;
    std::map<int, HeaderLook> lookByCol;
    for (int at = 512; at + 4 <= bytes.size();) {
        const int type = u16(at), len = u16(at + 2), body = at + 4;
        if (type == 0x0031) {
            // BIFF leaves out font index 4, so the fifth font record has index 5. The filler at
            // position 4 keeps the vector position equal to the index that cell formats use.
            if (fontWeights.size() == 4)
                fontWeights.push_back(-1);  // font 4 does not exist
            fontWeights.push_back(u16(body + 6));
        } else if (type == 0x00E0) {
            xfFonts.push_back(u16(body));
            // The fill pattern is the top 6 bits of this 16-bit word, so the shift by 10 drops the
            // border bits below it.
            xfPatterns.push_back(u16(body + 16) >> 10);
            xfColours.push_back(u16(body + 18) & 0x7F);
        } else if (type == 0x00FD && u16(body) == 0) {
            const int xf = u16(body + 4);
            // Resolves cell to format to font. The at() calls throw on an index with no record, so
            // a bad reference ends the test instead of reading stray memory. The map is keyed by
            // column, which puts the result in column order whatever the record order.
            lookByCol[u16(body + 2)] = {fontWeights.at(xfFonts.at(xf)), xfPatterns.at(xf), xfColours.at(xf)};
        }
        // The workbook's global part ends with the same record type before any cell is seen, so an
        // end record only stops the walk once header cells have been found. Going on would run
        // into bytes past the stream.
        if (type == 0x000A && !lookByCol.empty())
            break;
        at = body + len;
    }
    std::vector<HeaderLook> out;
    for (const auto& [col, look] : lookByCol)
        out.push_back(look);
    return out;
}

std::vector<int> HeaderWeights(const QString& path)
{
    std::vector<int> out;
    for (const HeaderLook& look : HeaderLooks(path))
        out.push_back(look.weight);
    return out;
}

// Owns a freexl handle for one scope. Check rc before using the handle, and select a worksheet
// before calling Text or Type, since both read from the active sheet. A copy would close the same
// handle twice, so keep it as a local.
struct FreexlFile {
    explicit FreexlFile(const QString& path)
    {
        rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    }
    ~FreexlFile() { freexl_close(handle); }
    // Failures come back as marker strings rather than an empty text, so a mismatch printed by
    // EXPECT_EQ shows whether the read failed or the cell had another type.
    QString Text(unsigned r, unsigned short c) const
    {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
            return QStringLiteral("<error>");
        if (v.type != FREEXL_CELL_SST_TEXT && v.type != FREEXL_CELL_TEXT)
            return QStringLiteral("<type %1>").arg(v.type);
        return QString::fromUtf8(v.value.text_value);
    }
    // The cell's type in the active sheet, or -1 when it cannot be read.
    int Type(unsigned r, unsigned short c) const
    {
        FreeXL_CellValue v;
        return freexl_get_cell_value(handle, r, c, &v) == FREEXL_OK ? v.type : -1;
    }
    const void* handle = nullptr;
    int rc = -1;
};

TEST_F(WorkbookTest, RoundTripKeepsSheetsTextsNumbersAndDates)
{
    const Workbook book = SampleBook();
    // The upper-case name checks that the format is picked from the suffix without regard to case.
    for (const char* name : { "round.xls", "round.xlsx", "UPPER.XLS" }) {
        SCOPED_TRACE(name);
        QString error;
        ASSERT_TRUE(SaveWorkbook(Path(name), book, error)) << error.toStdString();
        Workbook back;
        ASSERT_TRUE(LoadWorkbook(Path(name), back, error)) << error.toStdString();
        ASSERT_EQ(back.SheetCount(), 2);
        ExpectSameValues(*book.Sheet(0), *back.Sheet(0));
        ExpectSameValues(*book.Sheet(1), *back.Sheet(1));
    }
}

TEST_F(WorkbookTest, HeaderIsBoldInBothFormats)
{
    QString error;
    ASSERT_TRUE(SaveWorkbook(Path("b.xls"), SampleBook(), error));
    // One weight for each of the three header cells; 700 is bold and 400 is regular.
    EXPECT_EQ(HeaderWeights(Path("b.xls")), std::vector<int>({ 700, 700, 700 }));

    // HeaderLooks understands BIFF records only, so the .xlsx look is checked through the
    // project's own reader.
    ASSERT_TRUE(SaveWorkbook(Path("b.xlsx"), SampleBook(), error));
    Workbook back;
    ASSERT_TRUE(LoadWorkbook(Path("b.xlsx"), back, error));
    EXPECT_TRUE(back.Sheet(0)->Cell(0, 0).bold);
    EXPECT_FALSE(back.Sheet(0)->Cell(1, 0).bold);
    EXPECT_EQ(back.Sheet(0)->Cell(4, 1).colour, kWbColourRed);
    EXPECT_EQ(back.Sheet(0)->Cell(1, 0).colour, kWbColourAuto);
}

TEST_F(WorkbookTest, TheTableHeaderIsBoldOnASolidQuarterGreyFill)
{
    QString error;
    const QString path = Path("t.xls");
    ASSERT_TRUE(WriteXlsTable(path, QStringLiteral("s"), {QStringLiteral("书名"), QStringLiteral("作者")},
                              {{QStringLiteral("a"), QStringLiteral("b")}}, true, error));
    const HeaderLook styled{700, 1, kWbColourGrey25};
    EXPECT_EQ(HeaderLooks(path), std::vector<HeaderLook>({styled, styled}));
    // Writes over the same path with the header style switched off. Finding exactly one plain look
    // also shows that nothing of the earlier two-column file remains.
    ASSERT_TRUE(WriteXlsTable(path, QStringLiteral("s"), {QStringLiteral("书名")}, {}, false, error));
    EXPECT_EQ(HeaderLooks(path), std::vector<HeaderLook>({{400, 0, 0x40}}));
}

TEST_F(WorkbookTest, FreexlReadsTableWithContinuedStringTable)
{
    // Thousands of distinct strings and one longer than a record force the
    // shared string table across CONTINUE records; freexl follows a string
    // into one CONTINUE only, so the long one must not cross two record ends.
    const QStringList headers = { QStringLiteral("书名"), QStringLiteral("作者"), QStringLiteral("备注") };
    std::vector<QStringList> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({ QStringLiteral("图书%1").arg(i), QStringLiteral("作者%1号").arg(i), QString() });
    // 8001 characters at 2 bytes each make 16002 bytes. A BIFF8 record body holds at most 8224, so
    // the text needs two records and fits in two only if it starts close to the beginning of the
    // first.
    const QString longText = QString(8000, QChar(u'长')) + QStringLiteral("尾");
    rows[1500][2] = longText;
    const QString path = Path("导出.xls");
    QString error;
    // The name has 34 characters, and Excel allows 31 and forbids / : [ ] * and ?. The checks
    // below expect each forbidden character replaced by an underscore and the tail cut off.
    ASSERT_TRUE(
        WriteXlsTable(path, QStringLiteral("借阅/查询:[2019]*?这是一个非常非常非常长的工作表名称啊啊啊"),
            headers, rows, true, error))
        << error.toStdString();

    FreexlFile x(path);
    ASSERT_EQ(x.rc, FREEXL_OK);
    unsigned int sheets = 0;
    ASSERT_EQ(freexl_get_info(x.handle, FREEXL_BIFF_SHEET_COUNT, &sheets), FREEXL_OK);
    ASSERT_EQ(sheets, 1u);
    const char* name = nullptr;
    ASSERT_EQ(freexl_get_worksheet_name(x.handle, 0, &name), FREEXL_OK);
    const QString sheetName = QString::fromUtf8(name);
    EXPECT_EQ(sheetName.size(), 31);
    EXPECT_TRUE(sheetName.startsWith(QStringLiteral("借阅_查询__2019___"))) << name;
    ASSERT_EQ(freexl_select_active_worksheet(x.handle, 0), FREEXL_OK);
    unsigned int nRows = 0;
    unsigned short nCols = 0;
    ASSERT_EQ(freexl_worksheet_dimensions(x.handle, &nRows, &nCols), FREEXL_OK);
    EXPECT_EQ(nRows, 3001u);
    EXPECT_EQ(nCols, 3);
    EXPECT_EQ(x.Text(0, 1), QStringLiteral("作者"));
    // The header takes sheet row 0, so data row i lands in sheet row i + 1. Rows after 1501 matter
    // most: a slip in the string table while passing the long text would shift all the texts that
    // follow it.
    for (unsigned r : { 1u, 777u, 1501u, 2999u, 3000u }) {
        EXPECT_EQ(x.Text(r, 0), QStringLiteral("图书%1").arg(r - 1));
        EXPECT_EQ(x.Text(r, 1), QStringLiteral("作者%1号").arg(r - 1));
    }
    EXPECT_EQ(x.Text(1501, 2), longText);
    EXPECT_EQ(HeaderWeights(path), std::vector<int>({ 700, 700, 700 }));

    // The project's reader must join the continued string as well, not just freexl.
    Workbook back;
    ASSERT_TRUE(LoadWorkbook(path, back, error));
    EXPECT_EQ(back.Sheet(0)->Cell(1501, 2).text, longText);
}

TEST_F(WorkbookTest, LargeXlsUsesExtendedFatAndStaysReadable)
{
    // Over 109 FAT sectors: the header's slots run out and DIFAT sectors follow.
    Workbook book;
    WbSheet& s = book.AddSheet(QStringLiteral("大表"));
    for (int r = 0; r < 40000; ++r)
        for (int c = 0; c < 12; ++c)
            s.SetCell(r, c, WbCell::Number(r * 100.0 + c));
    QString error;
    ASSERT_TRUE(SaveWorkbook(Path("big.xls"), book, error)) << error.toStdString();
    // One 512-byte FAT sector holds 128 entries, so the 109 slots in the header cover 109 * 128 *
    // 512 = 7,143,424 bytes. If the writer became so compact that the file fell below this, the
    // test would no longer reach the DIFAT code, and this line says so.
    ASSERT_GT(QFile(Path("big.xls")).size(), 109LL * 128 * 512);

    FreexlFile x(Path("big.xls"));
    ASSERT_EQ(x.rc, FREEXL_OK);
    ASSERT_EQ(freexl_select_active_worksheet(x.handle, 0), FREEXL_OK);
    FreeXL_CellValue v;
    // The last cell lies near the end of the sheet data, so reaching it needs the whole sector
    // chain: 39999 * 100 + 11 = 3999911.
    ASSERT_EQ(freexl_get_cell_value(x.handle, 39999, 11, &v), FREEXL_OK);
    ASSERT_EQ(v.type, FREEXL_CELL_DOUBLE);
    EXPECT_DOUBLE_EQ(v.value.double_value, 3999911.0);
}

TEST_F(WorkbookTest, ReadsXlsxWrittenByLibxlsxwriter)
{
    const QByteArray path = QFile::encodeName(Path("lxw.xlsx"));
    lxw_workbook* wb = workbook_new(path.constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "报名");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* builtinDate = workbook_add_format(wb);
    // A built-in format is stored by number with no pattern text, so the reader has to know that
    // 14 is a date. The custom format below must be recognised from its pattern instead.
    format_set_num_format_index(builtinDate, 14);
    lxw_format* customDate = workbook_add_format(wb);
    format_set_num_format(customDate, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format* money = workbook_add_format(wb);
    // A number format with quoted text in it, which must not be taken for a date.
    format_set_num_format(money, "#,##0.00 \"元\"");
    worksheet_write_string(ws, 0, 0, "学员", bold);
    worksheet_write_string(ws, 0, 1, "日期", bold);
    worksheet_write_string(ws, 1, 0, "王五", nullptr);
    worksheet_write_number(ws, 1, 1, 43529, builtinDate);
    worksheet_write_number(ws, 2, 1, 43530.5, customDate);
    worksheet_write_number(ws, 3, 2, 1234.5, money);
    worksheet_write_boolean(ws, 4, 0, 1, nullptr);
    // Column 27 is written AB, which tests two-letter references (26 + 2 = 28th column). This lone
    // cell also stretches the sheet to 10 rows and 28 columns.
    worksheet_write_string(ws, 9, 27, "AB10", nullptr);
    workbook_add_worksheet(wb, "空表");
    // Closing is what writes the file, and it frees the workbook with its sheets and formats, so
    // ws and the format pointers must not be used afterwards.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    Workbook back;
    QString error;
    ASSERT_TRUE(LoadWorkbook(Path("lxw.xlsx"), back, error)) << error.toStdString();
    ASSERT_EQ(back.SheetCount(), 2);
    const WbSheet& s = *back.Sheet(0);
    EXPECT_EQ(s.Name(), QStringLiteral("报名"));
    EXPECT_EQ(back.Sheet(1)->RowCount(), 0);
    EXPECT_EQ(s.RowCount(), 10);
    EXPECT_EQ(s.ColCount(), 28);
    EXPECT_EQ(s.Cell(0, 0).text, QStringLiteral("学员"));
    EXPECT_TRUE(s.Cell(0, 1).bold);
    EXPECT_FALSE(s.Cell(1, 0).bold);
    EXPECT_EQ(s.Cell(1, 0).text, QStringLiteral("王五"));
    EXPECT_TRUE(s.Cell(1, 1).isDate);
    EXPECT_EQ(WbSerialToDate(s.Cell(1, 1).number), QDate(2019, 3, 5));
    EXPECT_TRUE(s.Cell(2, 1).isDate);
    // The half day is kept in the cell's number; only the conversion to a date drops it.
    EXPECT_DOUBLE_EQ(s.Cell(2, 1).number, 43530.5);
    EXPECT_EQ(s.Cell(3, 2).kind, WbCell::Kind::Number);
    EXPECT_FALSE(s.Cell(3, 2).isDate);
    EXPECT_TRUE(s.Cell(4, 0).IsEmpty());
    EXPECT_EQ(back.UnreadableCount(), 1); // the truth value has no kind in the model
    EXPECT_EQ(back.FirstUnreadable(), QStringLiteral("报名!A5"));
    EXPECT_EQ(s.Cell(9, 27).text, QStringLiteral("AB10"));
}

// Bytes the allocator hands out at this moment.
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Guards against storing a row as an array up to its last used column. With the 16,384 columns of
// .xlsx, 400 such rows would take 6,553,600 cells, while the limit below is 8 MiB for the whole
// book.
TEST_F(WorkbookTest, ARowIsAsWideAsItsCellsNotAsItsLastColumn)
{
    // A small file: every row holds one cell, in the last column the format has.
    constexpr int kRows = 400;
    const QByteArray path = QFile::encodeName(Path("wide.xlsx"));
    lxw_workbook* wb = workbook_new(path.constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "s");
    for (int r = 0; r < kRows; ++r)
        worksheet_write_number(ws, r, kXlsxMaxCols - 1, r, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const size_t before = HeapInUse();
    Workbook book;
    QString error;
    ASSERT_TRUE(LoadWorkbook(Path("wide.xlsx"), book, error)) << error.toStdString();
    const size_t after = HeapInUse();
    // The sizes are unsigned, so the comparison comes first: a drop in heap use would otherwise
    // wrap to a huge number and fail the test.
    EXPECT_LT(after > before ? after - before : 0, size_t{8} << 20) << "bytes held by the loaded book";
    const WbSheet& sheet = *book.Sheet(0);
    EXPECT_EQ(sheet.RowCount(), kRows);
    EXPECT_EQ(sheet.ColCount(), kXlsxMaxCols);
    EXPECT_EQ(sheet.CellCount(), kRows);
    EXPECT_EQ(sheet.Cell(kRows - 1, kXlsxMaxCols - 1).number, kRows - 1);
    EXPECT_TRUE(sheet.Cell(kRows - 1, kXlsxMaxCols - 2).IsEmpty());

    // Written back and read again, the same cells; an emptied cell is gone.
    ASSERT_TRUE(SaveWorkbook(Path("wide.xlsx"), book, error)) << error.toStdString();
    Workbook again;
    ASSERT_TRUE(LoadWorkbook(Path("wide.xlsx"), again, error)) << error.toStdString();
    WbSheet& edited = *again.Sheet(0);
    EXPECT_EQ(edited.CellCount(), kRows);
    int same = 0;
    // Counts cells that match in both value and column. Together with the CellCount check this
    // shows that ForEachCell visits the 400 stored cells and that none moved.
    sheet.ForEachCell([&](int r, int c, const WbCell& cell) {
        same += edited.Cell(r, c).number == cell.number && c == kXlsxMaxCols - 1;
    });
    EXPECT_EQ(same, kRows);
    // Storing a default cell removes the entry. It was the only one in the last row, so the row
    // count shrinks too, from 400 to 399.
    edited.SetCell(kRows - 1, kXlsxMaxCols - 1, WbCell());
    EXPECT_EQ(edited.RowCount(), kRows - 1);
    EXPECT_EQ(edited.CellCount(), kRows - 1);
}

// The book has 6 * 5 = 30 cells. A limit of 30 still loads and 29 does not, so the limit itself is
// allowed, in both formats.
TEST_F(WorkbookTest, AFileOfMoreCellsThanTheReaderTakesIsRefused)
{
    Workbook book;
    WbSheet& s = book.AddSheet(QStringLiteral("s"));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c)
            s.SetCell(r, c, WbCell::Text(QStringLiteral("%1-%2").arg(r).arg(c)));
    for (const char* name : {"cells.xls", "cells.xlsx"}) {
        SCOPED_TRACE(name);
        QString error;
        ASSERT_TRUE(SaveWorkbook(Path(name), book, error)) << error.toStdString();
        Workbook fits;
        EXPECT_TRUE(LoadWorkbook(Path(name), fits, error, 30)) << error.toStdString();
        Workbook refused;
        EXPECT_FALSE(LoadWorkbook(Path(name), refused, error, 29));
        EXPECT_TRUE(error.contains(QStringLiteral("more than 29 cells"))) << error.toStdString();
    }
}

TEST_F(WorkbookTest, XlsxSharedStringEscapesAreDecoded)
{
    // Excel keeps a line break's carriage return, and other control characters, as "_xHHHH_".
    const QByteArray path = QFile::encodeName(Path("escapes.xlsx"));
    lxw_workbook* wb = workbook_new(path.constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "s");
    worksheet_write_string(ws, 0, 0, "第一行\r\n第二行", nullptr);
    // The space after \x01 ends the hex escape; without it the b of "bell" would be read as
    // another hex digit.
    worksheet_write_string(ws, 1, 0, "tab\there \x01 bell", nullptr);
    // Has "_x" but not four hex digits and a closing underscore, so it must come through
    // unchanged.
    worksheet_write_string(ws, 2, 0, "plain_x_text", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    Workbook back;
    QString error;
    ASSERT_TRUE(LoadWorkbook(Path("escapes.xlsx"), back, error)) << error.toStdString();
    EXPECT_EQ(back.Sheet(0)->Cell(0, 0).text, QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(back.Sheet(0)->Cell(1, 0).text, QStringLiteral("tab\there \x01 bell"));
    EXPECT_EQ(back.Sheet(0)->Cell(2, 0).text, QStringLiteral("plain_x_text"));
    EXPECT_EQ(back.UnreadableCount(), 0);
}

// A sheet with a header and number cells that the formulas take over.
Workbook FormulaSheet()
{
    Workbook book;
    WbSheet& s = book.AddSheet(QStringLiteral("成绩"));
    s.SetCell(0, 0, WbCell::Text(QStringLiteral("姓名")));
    s.SetCell(0, 1, WbCell::Text(QStringLiteral("合计")));
    for (int r = 1; r <= 4; ++r) {
        s.SetCell(r, 0, WbCell::Text(QStringLiteral("学员%1").arg(r)));
        // The -1 is replaced when the formulas are written. A formula that was not put in, or not
        // read, would show up as -1 or as an empty cell.
        s.SetCell(r, 1, WbCell::Number(-1));
    }
    return book;
}

using testsupport::XlsFormula;

TEST_F(WorkbookTest, XlsFormulaCellsReadTheirCachedResults)
{
    const std::vector<XlsFormula> formulas = {
        {1, 1, XlsFormula::Result::Number, 12.5, {}},
        {2, 1, XlsFormula::Result::Text, 0, QStringLiteral("优秀 O'Brien")},
        {3, 1, XlsFormula::Result::EmptyText, 0, {}},
        {4, 1, XlsFormula::Result::Number, 3, {}},
    };
    QString error;
    ASSERT_TRUE(testsupport::WriteXlsWithFormulas(Path("f.xls"), FormulaSheet(), formulas, error)) << error.toStdString();
    // freexl alone sees the formula cells as empty.
    {
        FreexlFile raw(Path("f.xls"));
        ASSERT_EQ(raw.rc, FREEXL_OK);
        ASSERT_EQ(freexl_select_active_worksheet(raw.handle, 0), FREEXL_OK);
        EXPECT_EQ(raw.Type(1, 1), FREEXL_CELL_NULL);
    }
    Workbook book;
    ASSERT_TRUE(LoadWorkbook(Path("f.xls"), book, error)) << error.toStdString();
    const WbSheet& s = *book.Sheet(0);
    EXPECT_EQ(s.Cell(1, 1).kind, WbCell::Kind::Number);
    EXPECT_DOUBLE_EQ(s.Cell(1, 1).number, 12.5);
    EXPECT_EQ(s.Cell(2, 1).text, QStringLiteral("优秀 O'Brien"));
    // A formula that yields an empty text must still give a text cell, not a missing one.
    EXPECT_EQ(s.Cell(3, 1).kind, WbCell::Kind::Text);
    EXPECT_DOUBLE_EQ(s.Cell(4, 1).number, 3);
    EXPECT_EQ(s.Cell(4, 0).text, QStringLiteral("学员4"));
    EXPECT_EQ(book.UnreadableCount(), 0);
}

TEST_F(WorkbookTest, XlsCellsTheModelCannotHoldAreCounted)
{
    const std::vector<XlsFormula> formulas = {
        {1, 1, XlsFormula::Result::Number, 1, {}},
        {3, 1, XlsFormula::Result::Error, 0, {}},
        {4, 1, XlsFormula::Result::Truth, 0, {}},
    };
    QString error;
    ASSERT_TRUE(testsupport::WriteXlsWithFormulas(Path("e.xls"), FormulaSheet(), formulas, error)) << error.toStdString();
    Workbook book;
    ASSERT_TRUE(LoadWorkbook(Path("e.xls"), book, error)) << error.toStdString();
    // The error in row 3 and the truth value in row 4 count; the number in row 1 does not. The
    // first one, row 3 and column 1 counted from zero, is reported as B4.
    EXPECT_EQ(book.UnreadableCount(), 2);
    EXPECT_EQ(book.FirstUnreadable(), QStringLiteral("成绩!B4"));
    EXPECT_TRUE(book.Sheet(0)->Cell(3, 1).IsEmpty());

    // Our own files have none.
    ASSERT_TRUE(SaveWorkbook(Path("plain.xls"), SampleBook(), error));
    // The assignment yields book itself, emptied, so the count of 2 from the previous load cannot
    // carry over.
    ASSERT_TRUE(LoadWorkbook(Path("plain.xls"), book = Workbook(), error));
    EXPECT_EQ(book.UnreadableCount(), 0);
}

// A compound file as other writers make it for a small workbook: the stream lies in the
// mini stream. Sectors: 0 FAT, 1 directory, 2 mini FAT, 3 the mini stream.
QByteArray SmallCompoundFile(const QByteArray& stream, uint32_t fatOfSector3)
{
    auto put32 = [](QByteArray& b, qint64 at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    QByteArray f(5 * 512, '\0');
    f.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    f[0x18] = 0x3E, f[0x1A] = 3, f[0x1C] = char(0xFE), f[0x1D] = char(0xFF), f[0x1E] = 9, f[0x20] = 6;
    put32(f, 0x2C, 1);          // FAT sectors
    put32(f, 0x30, 1);          // directory
    // Streams shorter than this are looked up through the mini FAT, which is what sends a 300-byte
    // stream down that path.
    put32(f, 0x38, 4096);       // mini stream cutoff
    put32(f, 0x3C, 2);          // mini FAT
    put32(f, 0x40, 1);
    put32(f, 0x44, 0xFFFFFFFE); // no DIFAT sectors
    for (int i = 0; i < 109; ++i)
        put32(f, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    const qint64 fat = 512, dir = 1024, miniFat = 1536, mini = 2048;
    for (int i = 0; i < 128; ++i)
        put32(f, fat + 4 * i, 0xFFFFFFFF);
    put32(f, fat, 0xFFFFFFFD);
    put32(f, fat + 4, 0xFFFFFFFE);
    put32(f, fat + 8, 0xFFFFFFFE);
    put32(f, fat + 12, fatOfSector3);
    // Writes one 128-byte directory entry. Just the low byte of each UTF-16 unit is set, so names
    // must be ASCII. The stored name length is in bytes and includes the terminator: "Workbook"
    // gives (8 + 1) * 2 = 18.
    auto entry = [&](qint64 at, const QString& name, char type, uint32_t start, uint32_t size) {
        for (int i = 0; i < name.size(); ++i)
            f[at + 2 * i] = static_cast<char>(name[i].unicode());
        f[at + 64] = static_cast<char>((name.size() + 1) * 2);
        f[at + 66] = type;
        put32(f, at + 68, 0xFFFFFFFF), put32(f, at + 72, 0xFFFFFFFF), put32(f, at + 76, 0xFFFFFFFF);
        put32(f, at + 116, start);
        put32(f, at + 120, size);
    };
    // Rounds up to whole 64-byte mini sectors: 300 bytes give 363 / 64 = 5, so the root entry
    // reports 320 bytes.
    const int miniSectors = static_cast<int>((stream.size() + 63) / 64);
    entry(dir, "Root Entry", 5, 3, miniSectors * 64);
    // Makes entry 1 the root's child. It has to follow the call above, which sets all three links
    // to none; without it the stream could not be found from the root.
    put32(f, dir + 76, 1);
    entry(dir + 128, "Workbook", 2, 0, static_cast<uint32_t>(stream.size()));
    for (int i = 0; i < 128; ++i)
        put32(f, miniFat + 4 * i, i < miniSectors - 1 ? i + 1 : i == miniSectors - 1 ? 0xFFFFFFFE : 0xFFFFFFFF);
    f.replace(mini, stream.size(), stream);
    return f.left(5 * 512);
}

TEST_F(WorkbookTest, CompoundStreamsAreReadFromTheMiniStreamToo)
{
    QByteArray stream;
    for (int i = 0; i < 300; ++i)
        stream.append(static_cast<char>(i * 7));
    QByteArray out;
    QString error;
    ASSERT_TRUE(ReadCompoundStream(SmallCompoundFile(stream, 0xFFFFFFFE), {"Workbook"}, out, error))
        << error.toStdString();
    EXPECT_EQ(out, stream);
    // A chain that runs into itself is damage, not an endless read.
    EXPECT_FALSE(ReadCompoundStream(SmallCompoundFile(stream, 3), {"Workbook"}, out, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadCompoundStream(SmallCompoundFile(stream, 0xFFFFFFFE), {"Book"}, out, error));
    EXPECT_FALSE(ReadCompoundStream("not a compound file", {"Workbook"}, out, error));
}

TEST_F(WorkbookTest, TableExportsChooseXlsxOnlyWhenXlsCannotHoldThem)
{
    const QString xls = Path("t.xls");
    // The limits are inclusive: a table of exactly the maximum size stays .xls. One row or one
    // column more switches the format and the suffix, while a path that already ends in .xlsx, in
    // any case, is kept as it is.
    EXPECT_EQ(ChooseTableTarget(xls, kXlsMaxRows, kXlsMaxCols).format, WbFormat::Xls);
    EXPECT_EQ(ChooseTableTarget(xls, kXlsMaxRows, kXlsMaxCols).path, xls);
    EXPECT_EQ(ChooseTableTarget(xls, kXlsMaxRows + 1, 3).format, WbFormat::Xlsx);
    EXPECT_EQ(ChooseTableTarget(xls, kXlsMaxRows + 1, 3).path, Path("t.xlsx"));
    EXPECT_EQ(ChooseTableTarget(xls, 2, kXlsMaxCols + 1).path, Path("t.xlsx"));
    EXPECT_EQ(ChooseTableTarget(Path("t.XLSX"), kXlsMaxRows + 1, 3).path, Path("t.XLSX"));
    EXPECT_EQ(ChooseTableTarget(Path("noext"), kXlsMaxRows + 1, 3).path, Path("noext.xlsx"));
}

TEST_F(WorkbookTest, FailuresGiveAReason)
{
    QFile junk(Path("junk.txt"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a workbook at all");
    junk.close();
    ASSERT_TRUE(QFile::copy(Path("junk.txt"), Path("junk.xls")));
    ASSERT_TRUE(QFile::copy(Path("junk.txt"), Path("junk.xlsx")));

    // Covers missing files, wrong content behind a known suffix, and suffixes that are not
    // supported. The error string is new in each round, so a message left from an earlier one
    // cannot satisfy the check.
    for (const char* name :
        { "missing.xls", "missing.xlsx", "junk.xls", "junk.xlsx", "junk.txt", "data.csv" }) {
        SCOPED_TRACE(name);
        Workbook book;
        QString error;
        EXPECT_FALSE(LoadWorkbook(Path(name), book, error));
        EXPECT_FALSE(error.isEmpty());
    }
    for (const QString& path :
        { Path("out.csv"), Path("no/such/folder/out.xls"), Path("no/such/folder/out.xlsx") }) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        EXPECT_FALSE(SaveWorkbook(path, SampleBook(), error));
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    // A workbook without sheets cannot be saved.
    EXPECT_FALSE(SaveWorkbook(Path("none.xls"), Workbook(), error));
}

// The 1900 system counts a 29 February 1900 that did not exist as day 60, so 28 February is 59 and
// 1 March is 61. The added 0.75 stands for 18:00 and must not move the date to the next day.
TEST(WorkbookDates, SerialNumbersOfThe1900System)
{
    const struct {
        QDate date;
        double serial;
    } cases[] = {
        { QDate(1900, 1, 1), 1 },
        { QDate(1900, 2, 28), 59 },
        { QDate(1900, 3, 1), 61 },
        { QDate(2019, 3, 5), 43529 },
        { QDate(2000, 1, 1), 36526 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WbDateToSerial(c.date), c.serial) << c.date.toString().toStdString();
        EXPECT_EQ(WbSerialToDate(c.serial), c.date);
        EXPECT_EQ(WbSerialToDate(c.serial + 0.75), c.date);
    }
}

}  // namespace
