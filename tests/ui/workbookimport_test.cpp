// The workbook import engine: rows by column name, the result column, the stop, files it must
// not read or cannot write back, and the run behind the progress window.
#include "ui/workbookimport.h"

#include "platform/filedialog.h"
#include "support/msg_recorder.h"
#include "support/raw_xlsx.h"
#include "ui/dlgprogress.h"
#include "ui/excelreader.h"
#include "xls_formulas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <new>
#include <vector>

namespace workbookimport_test {

namespace {

// Runs the workbook import on .xls and .xlsx files in a temporary folder and reads them back to
// see what was written. A RecordingImporter plays the row importer: Begin may refuse, ImportRow
// answers each row that is not blank, and End closes the run. The answers go into a result column
// after the last one. The window tests run the same engine behind the progress dialog, with rows
// handled on a worker thread and Finish called on the window thread. An import that is refused or
// breaks off must leave the file byte for byte as it was.
const QString kResult = QStringLiteral("导入结果");

// Answers every row with "第N行" and remembers what it was given and where.
class RecordingImporter : public WorkbookRowImporter {
public:
    // An empty refusal lets the import start; any other text becomes the error and no row follows.
    bool Begin(QString& error) override
    {
        began = true;
        error = refusal;
        return refusal.isEmpty();
    }
    QString ImportRow(const WbImportRow& row) override
    {
        // Held until the return, so through onRow as well: a hook must not lock this mutex itself.
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before the hook runs, so a row whose hook throws still counts in rows.
        rows.push_back(row);
        rowThread = QThread::currentThread();
        if (onRow)
            onRow(row);
        return QStringLiteral("第%1行").arg(row.row);
    }
    void End() override { ended = true; }
    void Finish() override
    {
        finishThread = QThread::currentThread();
        // Copies the flag at this moment, which proves that End ran before Finish and not merely
        // that both ran.
        finishedAfterEnd = ended;
    }

    QString refusal;
    // Optional hook inside ImportRow, on the thread that imports; tests use it to ask for a stop,
    // to block or to throw.
    std::function<void(const WbImportRow&)> onRow;
    std::mutex mutex;
    std::vector<WbImportRow> rows;
    bool began = false;
    bool ended = false;
    bool finishedAfterEnd = false;
    // Both thread pointers stay null until their method has been called.
    QThread* rowThread = nullptr;
    QThread* finishThread = nullptr;
};

class WorkbookImportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // 名称 | 数量 | 日期, three data rows with a blank row between the second and the third.
    QString WriteBook(const QString& name) const
    {
        Workbook book;
        WbSheet& s = book.AddSheet(QStringLiteral("Sheet1"));
        const QStringList header{QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("日期")};
        for (int c = 0; c < header.size(); ++c)
            s.SetCell(0, c, WbCell::Text(header[c]));
        s.SetCell(1, 0, WbCell::Text(QStringLiteral("甲")));
        // A fraction tells the two readings apart: as text the cell gives "12", as a number 12.7.
        s.SetCell(1, 1, WbCell::Number(12.7));
        s.SetCell(1, 2, WbCell::Date(QDate(2019, 3, 5)));
        s.SetCell(2, 0, WbCell::Text(QStringLiteral("乙")));
        // Text in a column that otherwise holds a number, so that Number has a case where it must
        // give nothing.
        s.SetCell(2, 1, WbCell::Text(QStringLiteral("八")));
        // Sheet row 3 is left out, so the last data row has index 4.
        s.SetCell(4, 0, WbCell::Text(QStringLiteral("丙")));
        // A second sheet, which must not be imported and must survive the saving.
        book.AddSheet(QStringLiteral("Sheet2")).SetCell(0, 0, WbCell::Text(QStringLiteral("不读")));
        QString error;
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(SaveWorkbook(dir.filePath(name), book, error)) << error.toStdString();
        return dir.filePath(name);
    }
    // A file that cannot be opened reads as empty.
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(WorkbookImportTest, RowsByColumnNameWithTheirResultsAfterTheLastColumn)
{
    // The capital letters check that the file type is recognised whatever the case of the
    // extension.
    for (const char* name : {"book.xls", "Book.XLSX"}) {
        SCOPED_TRACE(name);
        const QString path = WriteBook(QString::fromUtf8(name));
        for (int run = 0; run < 2; ++run) { // a second run writes into the same result column
            RecordingImporter importer;
            const WorkbookImportResult result = ImportWorkbook(path, importer);
            ASSERT_EQ(result.status, WorkbookImportResult::Imported) << result.error.toStdString();
            EXPECT_EQ(result.rowsImported, 3);
            EXPECT_TRUE(importer.ended);
            ASSERT_EQ(importer.rows.size(), 3u);
            const WbImportRow& first = importer.rows[0];
            // Row numbers are sheet indexes counted from 0 with the header as row 0, so the first
            // data row is 1.
            EXPECT_EQ(first.row, 1);
            EXPECT_EQ(first.Text(QStringLiteral("名称")), QStringLiteral("甲"));
            EXPECT_EQ(first.Text(QStringLiteral("数量")), QStringLiteral("12"));
            EXPECT_EQ(first.Number(QStringLiteral("数量")).value_or(0), 12.7);
            EXPECT_EQ(first.Text(QStringLiteral("日期")), QStringLiteral("2019-3-5"));
            // A date has a text but no number.
            EXPECT_FALSE(first.Number(QStringLiteral("日期")).has_value());
            // Asking for a column the sheet does not have gives an empty text, not a failure.
            EXPECT_EQ(first.Text(QStringLiteral("没有的列")), QString());
            EXPECT_EQ(importer.rows[1].Text(QStringLiteral("数量")), QStringLiteral("八"));
            EXPECT_FALSE(importer.rows[1].Number(QStringLiteral("数量")).has_value());
            EXPECT_EQ(importer.rows[2].row, 4); // the blank row is passed over

            CExcelReader saved;
            ASSERT_TRUE(saved.Open(path)) << saved.m_strError.toStdString();
            // Three data columns and one result column. The second run must find 4 as well; adding
            // another result column would make it 5.
            EXPECT_EQ(saved.m_nCols, 4);
            const WbSheet& s = *saved.m_pSheet;
            EXPECT_EQ(s.Cell(0, 3).text, kResult);
            EXPECT_EQ(s.Cell(1, 3).text, QStringLiteral("第1行"));
            if (path.endsWith(QLatin1String("XLSX"))) { // the .xls reader reads no fonts
                EXPECT_TRUE(s.Cell(0, 3).bold);
                EXPECT_TRUE(s.Cell(1, 3).bold);
            }
            EXPECT_EQ(s.Cell(2, 3).text, QStringLiteral("第2行"));
            // The blank row gets no result, and the later answers stay beside their own rows.
            EXPECT_TRUE(s.Cell(3, 3).IsEmpty());
            EXPECT_EQ(s.Cell(4, 3).text, QStringLiteral("第4行"));
            EXPECT_EQ(s.Cell(1, 1).number, 12.7) << "the data stay as they were";
            EXPECT_EQ(saved.GetBook()->Sheet(1)->Cell(0, 0).text, QStringLiteral("不读"));
        }
    }
}

TEST_F(WorkbookImportTest, FilesItMustNotReadOrCannotWriteBackStayAsTheyWere)
{
    // Serves as the content of every case file that is not prepared separately below.
    const QByteArray xls = Bytes(WriteBook(QStringLiteral("source.xls")));
    Workbook book;
    WbSheet& s = book.AddSheet(QStringLiteral("Sheet1"));
    s.SetCell(0, 0, WbCell::Text(QStringLiteral("名称")));
    s.SetCell(1, 0, WbCell::Number(0));
    QString error;
    // A formula in the first column of sheet row 1 whose stored result is an error; such a book is
    // turned down before the importer is asked.
    ASSERT_TRUE(testsupport::WriteXlsWithFormulas(dir.filePath("formula.xls"), book,
                                                  {{1, 0, testsupport::XlsFormula::Result::Error, 0, {}}}, error))
        << error.toStdString();

    // A text longer than a cell holds: neither format could write the results back.
    ASSERT_EQ(testsupport::WriteRawXlsx(dir.filePath("long.xlsx"),
                                        testsupport::InlineTextRow(1, {"名称"}) +
                                            testsupport::InlineTextRow(2, {"短"}) +
                                            testsupport::InlineTextRow(3, {std::string(100000, 'x')})),
              "");

    // refusal is what the importer answers in Begin; it is empty where the import must end before
    // Begin is reached.
    struct Case {
        const char* name;
        WorkbookImportResult::Status status;
        QString refusal;
    };
    const Case cases[] = {
        {"book.csv", WorkbookImportResult::WrongType, {}},
        {"book.xls.txt", WorkbookImportResult::WrongType, {}},
        {"book", WorkbookImportResult::WrongType, {}},
        {"broken.xlsx", WorkbookImportResult::OpenFailed, {}}, // .xls bytes under .xlsx
        {"formula.xls", WorkbookImportResult::NotStarted, {}},
        {"long.xlsx", WorkbookImportResult::NotStarted, {}},
        {"refused.xls", WorkbookImportResult::NotStarted, QStringLiteral("连接服务器失败")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        // formula.xls and long.xlsx already exist with their own content and must not be
        // overwritten here.
        if (!QFile::exists(path)) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(xls);
        }
        const QByteArray before = Bytes(path);
        RecordingImporter importer;
        importer.refusal = c.refusal;
        const WorkbookImportResult result = ImportWorkbook(path, importer);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(importer.rows.empty());
        // Only the case with a refusal gets as far as Begin; the others are decided from the file
        // alone.
        EXPECT_EQ(importer.began, !c.refusal.isEmpty());
        // A wrong type is told by the status alone, while the other failures also carry a text.
        EXPECT_EQ(result.error.isEmpty(), c.status == WorkbookImportResult::WrongType);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(result.error, c.refusal);
        }
        if (QString::fromUtf8(c.name) == QStringLiteral("long.xlsx")) {
            // The cell is named as a user sees it: A3 is the first column of the third row, whose
            // 100000 characters exceed the 32767 allowed.
            EXPECT_EQ(result.error, QStringLiteral("工作簿的单元格 Sheet1!A3 的文字超过 32767 个字符，导入结果无法写回，请缩短后再导入"));
        }
        EXPECT_EQ(Bytes(path), before);
    }
}

TEST_F(WorkbookImportTest, AStopEndsBeforeTheNextRowAndSavesWhatWasDone)
{
    const QString path = WriteBook(QStringLiteral("stop.xlsx"));
    std::atomic<int> stop{0};
    RecordingImporter importer;
    importer.onRow = [&](const WbImportRow& row) {
        // The stop is asked for while row 2 is being handled. That row is still finished and
        // saved; the next one, row 4, is never started, which leaves 2 imported rows.
        if (row.row == 2)
            stop = 1;
    };
    const WorkbookImportResult result = ImportWorkbook(path, importer, &stop);
    EXPECT_EQ(result.status, WorkbookImportResult::Imported);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.rowsImported, 2);
    CExcelReader saved;
    ASSERT_TRUE(saved.Open(path));
    EXPECT_EQ(saved.GetCellText(2, kResult), QStringLiteral("第2行"));
    EXPECT_EQ(saved.GetCellText(4, kResult), QString());
}

class WorkbookImportWindow : public WorkbookImportTest {
protected:
    void SetUp() override
    {
        // Comes first because the base fixture checks the temporary folder that the books are
        // written to.
        WorkbookImportTest::SetUp();
        // Widgets need a QApplication; a plain QCoreApplication would not do.
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    }
    void TearDown() override { SetFileDialogHandler(previous); }
    // Answers the file dialog with path without showing one and keeps the request for checking. An
    // empty path stands for a cancelled dialog.
    void AnswerDialog(const QString& path)
    {
        previous = SetFileDialogHandler([this, path](const FileDialogRequest& r) {
            requests.push_back(r);
            return path;
        });
    }

    testsupport::MsgRecorder recorder;
    FileDialogHandler previous;
    std::vector<FileDialogRequest> requests;
};

TEST_F(WorkbookImportWindow, RunsOnAWorkerAndFinishesOnTheWindowThread)
{
    const QString path = WriteBook(QStringLiteral("run.xls"));
    AnswerDialog(path);
    auto importer = std::make_shared<RecordingImporter>();
    QWidget page;
    EXPECT_TRUE(RunWorkbookImport(&page, QStringLiteral("书卡类型信息导入"), importer));

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].title, QStringLiteral("书卡类型信息导入"));
    EXPECT_EQ(requests[0].filter, QStringLiteral("Excel文件(*.xls *.xlsx)|*.xlsx;*.xls||"));
    EXPECT_EQ(requests[0].defaultExt, QStringLiteral("xls"));
    EXPECT_EQ(requests[0].defaultName, QStringLiteral("文件名"));
    EXPECT_EQ(importer->rows.size(), 3u);
    // The rows must be handled away from the window thread, while Finish must come back to it.
    EXPECT_NE(importer->rowThread, QThread::currentThread());
    EXPECT_EQ(importer->finishThread, QThread::currentThread());
    EXPECT_TRUE(importer->finishedAfterEnd);
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("导入完成，导入结果，请查看导入文件的最后一列")});

    // A cancelled dialog runs nothing.
    AnswerDialog(QString());
    // A fresh importer, so that began can only be true if the cancelled run had started it.
    auto untouched = std::make_shared<RecordingImporter>();
    EXPECT_FALSE(RunWorkbookImport(&page, QStringLiteral("书卡类型信息导入"), untouched));
    EXPECT_FALSE(untouched->began);
}

TEST_F(WorkbookImportWindow, TheStopButtonEndsAfterTheCurrentRowAndTheBookIsSaved)
{
    const QString path = WriteBook(QStringLiteral("button.xlsx"));
    auto importer = std::make_shared<RecordingImporter>();
    // Atomic because the window thread sets it while the worker polls it.
    std::atomic<bool> pressed{false};
    // The second row waits until the user has pressed "停止".
    importer->onRow = [&](const WbImportRow& row) {
        // Holds row 2 open until the button has been clicked, so the stop always falls within that
        // row, however fast the worker is.
        while (row.row == 2 && !pressed)
            QThread::yieldCurrentThread();
    };
    // RunWorkbookImportFile returns only after the import, so the click has to come from a timer
    // that fires in the dialog's event loop.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CDlgProgress*>(QApplication::activeModalWidget());
        // Waits until the dialog is up and its bar has reached 2, and clicks only once.
        if (!dlg || pressed || dlg->ProgressBar()->value() < 2)
            return;
        dlg->Button()->click();
        // Set after the click: the other way round, row 2 could end and row 4 begin before the
        // stop was asked for.
        pressed = true;
    });
    presser.start(5);
    QWidget page;
    EXPECT_TRUE(RunWorkbookImportFile(&page, path, importer));
    EXPECT_TRUE(pressed);
    EXPECT_EQ(importer->rows.size(), 2u);
    EXPECT_TRUE(importer->finishedAfterEnd);
    CExcelReader saved;
    ASSERT_TRUE(saved.Open(path));
    EXPECT_EQ(saved.GetCellText(2, kResult), QStringLiteral("第2行"));
    EXPECT_EQ(saved.GetCellText(4, kResult), QString());
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("导入完成，导入结果，请查看导入文件的最后一列")});
}

TEST_F(WorkbookImportWindow, AnImportThatFailsOnTheWayIsReportedAndTheProgramGoesOn)
{
    const QString path = WriteBook(QStringLiteral("fails.xlsx"));
    const QByteArray before = Bytes(path);
    auto importer = std::make_shared<RecordingImporter>();
    importer->onRow = [](const WbImportRow& row) {
        // Thrown inside ImportRow on the worker thread. An exception that left the thread would
        // end the program, so it has to be caught and turned into a message.
        if (row.row == 2)
            throw std::bad_alloc();
    };
    QWidget page;
    // The result is true although the import broke off; the failure is told through the message
    // alone.
    EXPECT_TRUE(RunWorkbookImportFile(&page, path, importer));
    // Rows 1 and 2 were handed over, and nothing follows the one that threw.
    EXPECT_EQ(importer->rows.size(), 2u);
    EXPECT_NE(importer->finishThread, nullptr) << "what the first row stored reaches the caches";
    EXPECT_EQ(recorder.Texts(),
              QStringList{QStringLiteral("导入中断,错误原因：\r\n内存不足\r\n已导入的行已保存，导入结果未写回导入文件（文件保持原样）")});
    // Not even the answer for row 1 is written, since the results are not saved after a failure.
    EXPECT_EQ(Bytes(path), before);
    // The progress dialog must be gone, or it would go on blocking the other windows.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace

}  // namespace workbookimport_test
