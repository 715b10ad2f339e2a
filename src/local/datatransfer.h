#pragma once
// The data-transfer engine: the start-up synchronisation that copies the server rows of five
// kinds changed since the last run into the company's cache file, and the one-shot import of
// a stand-alone database file into the current branch on the server.
//
// Each kind keeps its watermark in DBINFO (keys 2..6). The job takes the server's time once,
// first; each step then reads the rows changed at or after its stored time, writes them and
// stores the job's time in the same local transaction, so a row changed while the job runs
// is read again next time instead of being lost. A step whose read or writes fail keeps its
// old time; a step that finds nothing changed writes nothing and keeps it too. Card types,
// members and cards that left the company on the server (deleted, moved to another branch, a
// card cancelled), as its deletedrows table records them, leave the cache file: the cost of
// a run follows the number of changes, not the company's size. No password column is ever
// read or written.

#include "platform/messages.h"

#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDBLocal;
class CDBRemote;
class CacheFileConnection;
struct StreamedKind;
struct PublisherRec;
typedef struct st_mysql_res MYSQL_RES;

// DBINFO keys of the watermarks.
enum SyncKey : int {
    kSyncCardTypes = 2,
    kSyncCards = 3,
    kSyncMembers = 4,
    kSyncTeachers = 5,
    kSyncPresses = 6,
};

class CDataTransfer {
public:
    // The remote store may be null or closed: the job then copies nothing and only reports
    // its end. The local store is not owned and must outlive the job.
    CDataTransfer(std::shared_ptr<CDBRemote> remote, CDBLocal* local, int companyId, int branchId,
                  WindowHandle owner);

    // A new range 0..count and its caption, posted as UM_SYNC_PROGRESS to the owner.
    void ReportProgress(int count, const QString& text);
    // DBINFO into syncTimes (keys 0..9); all empty when the table cannot be read.
    void ReadSyncTimes();
    // The whole job; ends with UM_LOAD_DONE wParam 1 (lParam the failed steps) to the owner,
    // whatever happened. 0.
    [[nodiscard]] int SyncCache();
    // How many of the last job's steps kept their old time (a read or a write failed).
    int FailedSteps() const { return failedSteps; }

    // The steps: 0, or 1 when the step kept its old time (read or write failed).
    [[nodiscard]] int SyncCardTypes();
    [[nodiscard]] int SyncMembers();
    [[nodiscard]] int SyncCards();
    [[nodiscard]] int SyncTeachers();
    [[nodiscard]] int SyncPresses();

    WindowHandle ownerHwnd;
    std::shared_ptr<CDBRemote> remote;
    CDBLocal* local;
    int branchId;
    int companyId;
    std::array<QString, 10> syncTimes;
    QString picFolder; // the stand-alone import's picture folder

    // Rows each step wrote in this run, by DBINFO key (diagnostics and tests).
    std::array<int, 10> copied{};
    int failedSteps = 0;
    // Called by every step once it has read the server's rows (a full copy: once they have
    // all arrived), before it stores its new time.
    std::function<void(int key)> afterRead;
    // Reads the server's time in place of the remote store (tests); 0 when read.
    std::function<int(QString& now)> readServerTime;

    // ---- the stand-alone import (the local store is the old file, at the current layout) ----
    // The twelve steps in order, each in one remote transaction of its own, so a failed step
    // leaves none of its rows on the server; a stop request ends the running step rolled back
    // and skips the rest. 0.
    [[nodiscard]] int ImportStandalone();
    [[nodiscard]] int ImportCardTypes();
    [[nodiscard]] int ImportMembers();
    [[nodiscard]] int ImportShelves();
    [[nodiscard]] int ImportCategories();
    [[nodiscard]] int ImportVariants();
    [[nodiscard]] int ImportPublishers();
    [[nodiscard]] int ImportBooks();
    [[nodiscard]] int ImportDeposits();
    [[nodiscard]] int ImportBorrows();
    [[nodiscard]] int ImportSales();
    [[nodiscard]] int ImportCoupons();
    [[nodiscard]] int ImportCashFlow();
    // The server id of the publisher of that name, added when the list has none; 0 for no
    // name or when it cannot be added.
    [[nodiscard]] int FindOrAddPress(std::vector<std::unique_ptr<PublisherRec>>& list, const QString& name);

    // Set by the progress window (or anyone) to stop the import between two rows.
    std::shared_ptr<std::atomic<bool>> stopFlag = std::make_shared<std::atomic<bool>>(false);
    int operatorId = 0; // the logged-in user
    // Called before each row an import step writes (tests).
    std::function<void(int step, int row)> beforeRow;
    // Rows each import step wrote, by step (1..12), the steps that ran, the steps that failed
    // and why.
    std::array<int, 13> imported{};
    std::array<bool, 13> importRan{};
    std::array<bool, 13> importFailed{};
    std::array<QString, 13> importErrors{};
    // What the user is told when the job has ended: the kinds that arrived and those that did
    // not, each failed step with its reason.
    QString ImportReport() const;

private:
    bool StopRequested() const { return stopFlag && stopFlag->load(); }
    // A step that could not read its rows: the reason kept for the report. 1.
    [[nodiscard]] int ReadFailed(int step, const QString& storeError, bool fromServer);
    // One import step's writes: the range report, then writeRow(0..count-1) with the row
    // positions, then beforeCommit, all in one remote transaction; the first failure (or a
    // stop request) rolls it all back. 0, or 1.
    [[nodiscard]] int ImportRows(int step, const QString& text, int count, const std::function<int(int row)>& writeRow,
                   const std::function<int()>& beforeCommit = nullptr);
    // The server id the member step gave the file's member of that id; 0 for one the file
    // does not hold, and a non-member (-1) or none (0) as it is.
    [[nodiscard]] int ImportedMemberId(int oldId) const;
    // Old ids of a kind mapped to the server ids the import gave them (table importmap).
    [[nodiscard]] int ReadImportMap(const char* kind, std::map<int, int>& map);
    [[nodiscard]] int WriteImportMap(const char* kind, int oldId, int newId);
    // The server's time, or empty when it cannot be read: the step then fails.
    QString NewSyncTime();
    // The server's time taken once for the whole job: every step's new mark.
    const QString& JobTime();
    // "<column>>='<last time>'", empty when the kind was never copied.
    std::string ChangedSince(const char* column, int key) const;
    void PostRowPosition(int row, int count);
    // Card types, members and cards: the server's rows go straight into prepared statements
    // of the cache file, with the columns and values the cache writers use.
    [[nodiscard]] int SyncStreamed(const StreamedKind& kind);
    // Writes (or, for cancelled rows, deletes) every row of the result but those whose column
    // goneField (when not -1) is 1; 1 when the cache statements cannot be prepared.
    [[nodiscard]] int WriteRows(CacheFileConnection& cache, const StreamedKind& kind, MYSQL_RES* rows, int goneField,
                                int count, int& written, int& failed);
    // Teachers and publishers: through their records and the cache writers.
    template <class Rec, class Writer>
    [[nodiscard]] int WriteStep(int key, const QString& text, std::vector<std::unique_ptr<Rec>>& rows, Writer write,
                  const QString& newTime);

    QString jobTime;
    std::map<int, int> memberIds; // the file's member id -> the server's, set by the member step
};

// Worker-thread routine: runs the job (which reports its end to its window), then frees the engine.
void SyncThread(std::unique_ptr<CDataTransfer> engine);

// What the import thread posts to its owner when the job has ended (the window closes).
constexpr int UM_IMPORT_CLOSE = 0x0010; // WM_CLOSE

// Worker-thread routine of the stand-alone import: runs it, keeps its report in *report (when
// given), frees the engine, then posts UM_IMPORT_CLOSE to the owner. The stores must outlive
// the call. 0.
[[nodiscard]] int ImportThread(std::unique_ptr<CDataTransfer> engine, QString* report = nullptr);

// The layout the import reads: the stand-alone one as the upgrade chain leaves it.
constexpr int kStandaloneFileVersion = 10;

// Why a file cannot be imported, checked before anything writes to it or to the server;
// empty when it can. Reads only its version.
QString StandaloneFileRefusal(CDBLocal& file);
