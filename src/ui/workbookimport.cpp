/*
 * Imports a workbook row by row on a worker while the window thread shows a modal progress window.
 * RunWorkbookImportFile starts the worker, which runs ImportWorkbook and posts its progress and,
 * last of all, its end. The two threads share one job with the stop flag and the result; the
 * window thread reads the result only after the end has arrived. It then lets the importer finish
 * and tells the user how the import went.
 */
#include "ui/workbookimport.h"

#include "data/text/textutil.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "ui/dlgprogress.h"
#include "ui/excelreader.h"
#include "ui/msgtexts.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace {


WbImportRow ReadRow(const CExcelReader& reader, int row, int resultCol, bool& blank)
{
    WbImportRow out;
    out.row = row;
    // The result column does not count: a row holding nothing but an earlier import's result is
    // blank and is not imported again.
    blank = true;
    for (int c = 0; c < reader.m_nCols; ++c)
        if (c != resultCol && !reader.m_pSheet->Cell(row, c).IsEmpty())
            blank = false;
    for (const auto& [name, col] : reader.m_headers) {
        if (col == resultCol)
            continue;
        out.texts[name] = reader.GetCellText(row, col);
        const WbCell& cell = reader.m_pSheet->Cell(row, col);
        // A date or a number that is not finite gets no entry in numbers, so Number() answers null
        // for it while Text() still has its text.
        if (cell.kind == WbCell::Kind::Number && !cell.isDate && std::isfinite(cell.number))
            out.numbers[name] = cell.number;
    }
    // Without a result header in the sheet, resultCol is the column count, one past the last
    // column, and there is no earlier result to read.
    if (resultCol < reader.m_nCols)
        out.previousResult = reader.GetCellText(row, resultCol);
    return out;
}

// Quits its loop once the worker has posted its end; the end may come before anyone waits.
class WorkerEndWatch : public QObject {
public:
    // Remembers an end delivered while the progress window's own loop was running, when loop is
    // still null; waiting for it afterwards would never return.
    bool done = false;
    QEventLoop* loop = nullptr;
    WindowHandle Handle() const { return m_registration.Handle(); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == UmEvent::EventType() && static_cast<UmEvent*>(e)->Msg() == UM_LOAD_DONE) {
            done = true;
            if (loop)
                loop->quit();
            return true;
        }
        return QObject::event(e);
    }

private:
    WindowRegistration m_registration{this};
};

// Held by shared_ptr in the worker's closures and by the window thread, so it lives until the last
// of them lets go.
struct ImportJob {
    std::atomic<int> stop{0};
    WorkbookImportResult result;
};

} // namespace

QString WbImportRow::Text(const QString& column) const
{
    const auto it = texts.find(column);
    return it == texts.end() ? QString() : it->second;
}

std::optional<double> WbImportRow::Number(const QString& column) const
{
    const auto it = numbers.find(column);
    if (it == numbers.end())
        return std::nullopt;
    return it->second;
}

WorkbookImportResult ImportWorkbook(const QString& path, WorkbookRowImporter& importer, const std::atomic<int>* stop,
                                    WindowHandle progress)
{
    WorkbookImportResult result;
    // Lower case first, so that "Books.XLSX" is taken too.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != QLatin1String("xls") && ext != QLatin1String("xlsx")) {
        result.status = WorkbookImportResult::WrongType;
        return result;
    }
    CExcelReader reader;
    if (!reader.Open(path)) {
        result.status = WorkbookImportResult::OpenFailed;
        result.error = reader.m_strError;
        return result;
    }
    // Asked before any row is stored, so that no row is imported whose result could not be
    // written back.
    if (!reader.CanWriteBack()) {
        result.status = WorkbookImportResult::NotStarted;
        result.error = reader.m_strError;
        return result;
    }
    // Set before Begin, so that StopRequested already works there.
    importer.stopFlag = stop;
    if (!importer.Begin(result.error)) {
        result.status = WorkbookImportResult::NotStarted;
        return result;
    }

    const int rows = reader.m_nRows;
    // The header counts as one step: with 5 rows the range is 5, the header posts 1 and data rows
    // 1 to 4 post 2 to 5. The lower bound of 1 keeps an empty sheet from giving an empty range.
    PostUm(progress, UM_PROGRESS, 0, qMax(rows, 1));
    const auto header = reader.m_headers.find(kResultHeader);
    // An earlier import's column is used again, so repeated imports do not add a column each time.
    const int resultCol = header != reader.m_headers.end() ? header->second : reader.m_nCols;
    reader.WriteCell(0, resultCol, kResultHeader, kWbColourAuto, true);
    PostUm(progress, UM_PROGRESS, 1, 0);

    for (int r = 1; r < rows; ++r) {
        // Read only between rows, so a row once begun also gets its result written. The rows done
        // so far are still saved below, and the status stays Imported.
        if (stop && stop->load()) {
            result.stopped = true;
            break;
        }
        bool blank = false;
        const WbImportRow row = ReadRow(reader, r, resultCol, blank);
        if (!blank) {
            reader.WriteCell(r, resultCol, importer.ImportRow(row), kWbColourAuto, true);
            ++result.rowsImported;
        }
        // Posted for blank rows too, so that the position reaches the end of the range.
        PostUm(progress, UM_PROGRESS, static_cast<quintptr>(r + 1), 0);
    }
    importer.End();
    if (!reader.Save()) {
        result.status = WorkbookImportResult::SaveFailed;
        result.error = reader.m_strError;
    }
    return result;
}

bool RunWorkbookImport(QWidget* page, const QString& dialogTitle, std::shared_ptr<WorkbookRowImporter> importer)
{
    FileDialogRequest request;
    request.title = dialogTitle;
    request.defaultName = QStringLiteral("文件名");
    request.defaultExt = QStringLiteral("xls");
    request.filter = QStringLiteral("Excel文件(*.xls *.xlsx)|*.xlsx;*.xls||");
    const QString path = RunFileDialog(request);
    if (path.isEmpty())
        return false;
    return RunWorkbookImportFile(page, path, std::move(importer));
}

bool RunWorkbookImportFile(QWidget* page, const QString& path, std::shared_ptr<WorkbookRowImporter> importer)
{
    auto job = std::make_shared<ImportJob>();
    CDlgProgress dlg(page);
    dlg.m_pStopFlag = &job->stop;
    WorkerEndWatch watch;
    const WindowHandle progress = dlg.Handle();
    const WindowHandle end = watch.Handle();
    // Started from the dialog's own loop, once it is shown and ready for the worker's posts.
    QTimer::singleShot(0, &dlg, [job, importer, path, progress, end] {
        StartWorker(
            [job, importer, path, progress, end] {
                // The result is complete before the end is posted; the window thread reads it
                // without a lock and relies on this order.
                job->result = ImportWorkbook(path, *importer, &job->stop, progress);
                // A file of another type leaves the window for the user to close.
                if (job->result.status != WorkbookImportResult::WrongType)
                    PostUm(progress, UM_PROGRESS, 0, -1);
                PostUm(end, UM_LOAD_DONE, 0, 0);
            },
            [job, progress, end](const QString& reason) {
                // Replaces the whole result, so after a failure rowsImported is 0 even if rows
                // were stored.
                job->result = WorkbookImportResult();
                job->result.status = WorkbookImportResult::Failed;
                job->result.error = reason;
                PostUm(progress, UM_PROGRESS, 0, -1);
                PostUm(end, UM_LOAD_DONE, 0, 0);
            });
    });
    dlg.exec();
    // After a stop the worker still finishes its row and saves the book.
    if (!watch.done) {
        // Keeps watch alive until the worker's last post and takes no clicks or keys meanwhile, so
        // the page cannot be used while the book is being saved.
        QEventLoop loop;
        watch.loop = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    const WorkbookImportResult& result = job->result;
    // Finish runs for the outcomes in which rows may have been stored. The first three end before
    // any row reaches the importer, so they skip it and return false.
    switch (result.status) {
    case WorkbookImportResult::WrongType:
        return false;
    case WorkbookImportResult::OpenFailed:
    case WorkbookImportResult::NotStarted:
        ShowMessageBox(result.error, kTipCaption, MB_OK);
        return false;
    case WorkbookImportResult::SaveFailed:
        importer->Finish();
        ShowMessageBox(QStringLiteral("导入已完成，但导入结果无法写回导入文件（文件保持原样）：\r\n%1").arg(result.error), kTipCaption,
               MB_OK);
        return true;
    case WorkbookImportResult::Failed:
        importer->Finish();
        ShowMessageBox(QStringLiteral("导入中断,错误原因：\r\n%1\r\n已导入的行已保存，导入结果未写回导入文件（文件保持原样）").arg(result.error),
               kTipCaption, MB_OK);
        return true;
    case WorkbookImportResult::Imported:
        break;
    }
    importer->Finish();
    ShowMessageBox(QStringLiteral("导入完成，导入结果，请查看导入文件的最后一列"), kTipCaption, MB_OK);
    return true;
}
