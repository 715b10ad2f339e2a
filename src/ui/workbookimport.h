#pragma once
// The workbook imports of the pages: the user picks an .xls or .xlsx file, a worker reads its
// first sheet row by row (row 0 names the columns), hands each row to the page's importer and
// writes the row's result under "导入结果" after the last column; the book is then saved over
// the same file, so that the user reads in the workbook itself what became of every row.

#include "platform/messages.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <optional>

class QWidget;

// One data row of an import workbook, keyed by column name.
struct WbImportRow {
    int row = 0; // the sheet row, 1 for the first data row
    // Every cell as text: a number as its whole part, a date as "2019-3-5", a text as it is.
    std::map<QString, QString> texts;
    // Number cells (not dates) with their fraction, for the columns that hold decimals.
    std::map<QString, double> numbers;
    // What an earlier import wrote under "导入结果" in this row ("" when nothing).
    QString previousResult;

    // "" for a column the sheet does not have.
    QString Text(const QString& column) const;
    // Null unless the cell is a number.
    std::optional<double> Number(const QString& column) const;
};

// What one import does with its rows. Begin, ImportRow and End run on the worker thread;
// Finish runs on the window thread after the worker has ended.
class WorkbookRowImporter {
public:
    virtual ~WorkbookRowImporter() = default;
    // Before the first row, once the book is open: false (with the reason) ends the import
    // with nothing read and the file untouched.
    virtual bool Begin(QString& /*error*/) { return true; }
    // The result text written into the row.
    virtual QString ImportRow(const WbImportRow& row) = 0;
    // After the last row, or the stop.
    virtual void End() {}
    // Hands what the rows stored to the window thread's caches.
    virtual void Finish() {}

    // The import's stop flag, set before Begin (null when none): a long row reads it too.
    const std::atomic<int>* stopFlag = nullptr;
    bool StopRequested() const { return stopFlag && stopFlag->load(); }
};

struct WorkbookImportResult {
    enum Status {
        Imported,    // rows were read and the results saved over the file
        WrongType,   // not .xls / .xlsx: nothing read
        OpenFailed,  // the book could not be loaded
        NotStarted,  // the importer's Begin refused, or the book could not be written back
        SaveFailed,  // rows were read, but the results could not be saved (the file is as it was)
        Failed,      // the job ended by an error on the way (the rows stored so far stay)
    };
    Status status = Imported;
    int rowsImported = 0;
    bool stopped = false;
    QString error;
};

// The whole import of one file on the calling thread. `stop` is read before each row;
// UM_PROGRESS goes to `progress` (range 0..rows, then the position).
WorkbookImportResult ImportWorkbook(const QString& path, WorkbookRowImporter& importer,
                                    const std::atomic<int>* stop = nullptr,
                                    WindowHandle progress = WindowHandle::None);

// Window thread: the file-open dialog with the given title, then RunWorkbookImportFile.
// True when rows were imported (the page then shows the caches again).
bool RunWorkbookImport(QWidget* page, const QString& dialogTitle, std::shared_ptr<WorkbookRowImporter> importer);
// Window thread: the import on a worker behind the page's modal progress window, whose button
// stops it after the current row; then Finish and the closing message.
bool RunWorkbookImportFile(QWidget* page, const QString& path, std::shared_ptr<WorkbookRowImporter> importer);
