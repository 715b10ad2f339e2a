#pragma once
// The workbook imports of the card pages: card types, and membership cards with their
// members, into the current branch. Each row is stored in a transaction of its own or not at
// all, and gets its result text in the workbook.

#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "ui/workbookimport.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class CBusinessAct;
class CDBRemote;
class QWidget;

// Asks for a workbook and imports its card types into the current branch; true when an
// import ran (the page then fills its list again from the cache).
bool RunCardTypeImport(QWidget* page);
// The same for membership cards with their members; it needs the rights to add members (18)
// and cards (30). An imported card's deposit row holds 0: nothing was paid.
bool RunCardImport(QWidget* page);

// Who imports into which branch: taken on the window thread when the import starts.
struct CardImportContext {
    int companyId = 0;
    int branchId = 0;
    int operatorId = 0;
    QString operatorName;
};
CardImportContext CurrentCardImportContext();

// A card-type row as the editor would save it; the problems (bad numbers, then the editor's
// checks) come back one text each.
CardTypeRec CardTypeFromImportRow(const WbImportRow& row, const CardImportContext& ctx, QStringList& problems);

// A card row as its member: card number, names, dates "yyyy-MM-dd" (start date in
// mem_strAddDate, expiry in mem_strExpDate), status; the type is named by the row's "类型".
MemberRec MemberFromCardImportRow(const WbImportRow& row, const CardImportContext& ctx, QStringList& problems);

// Each row is an act: its checks and writes, one transaction with the act's token, run on the
// worker's own connection; the session takes the acts' records in Finish, on the window thread.
// A row whose result says an earlier run imported it is left as it is.
class CardImporterBase : public WorkbookRowImporter {
public:
    explicit CardImporterBase(CardImportContext ctx);
    ~CardImporterBase() override;
    bool Begin(QString& error) override;
    void Finish() override;

protected:
    // The act's write on the worker: "导入成功", or the reason it was not written.
    QString WriteRow(std::unique_ptr<CBusinessAct> act);
    static bool ImportedBefore(const WbImportRow& row);

    CardImportContext m_ctx;
    std::unique_ptr<CDBRemote> m_store;

private:
    std::vector<std::unique_ptr<CBusinessAct>> m_done;
};

class CardTypeImporter : public CardImporterBase {
public:
    using CardImporterBase::CardImporterBase;
    QString ImportRow(const WbImportRow& row) override;
};

class CardImporter : public CardImporterBase {
public:
    using CardImporterBase::CardImporterBase;
    bool Begin(QString& error) override;
    QString ImportRow(const WbImportRow& row) override;

    struct Stored {
        std::unique_ptr<MemberRec> member;
        std::unique_ptr<MemberCardRec> card;
    };

private:
    std::map<QString, CardTypeRec> m_typesByName; // the branch's types when the import began
};
