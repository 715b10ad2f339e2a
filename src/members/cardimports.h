#pragma once
// The workbook imports of the card pages: card types, and membership cards with their
// members, into the current branch. Each row is stored in a transaction of its own or not at
// all, and gets its result text in the workbook.

#include "data/records_cards.h"
#include "data/records_members.h"
#include "ui/workbookimport.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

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

// The store of the imports' own rows opens on the worker; the records stored go into the
// session in Finish, on the window thread.
class CardImporterBase : public WorkbookRowImporter {
public:
    explicit CardImporterBase(CardImportContext ctx);
    ~CardImporterBase() override;
    bool Begin(QString& error) override;
    void End() override;

protected:
    CardImportContext m_ctx;
    std::unique_ptr<CDBRemote> m_store;
};

class CardTypeImporter : public CardImporterBase {
public:
    using CardImporterBase::CardImporterBase;
    QString ImportRow(const WbImportRow& row) override;
    void Finish() override;

    const std::vector<std::unique_ptr<CardTypeRec>>& Stored() const { return m_stored; }

private:
    std::vector<std::unique_ptr<CardTypeRec>> m_stored;
};

class CardImporter : public CardImporterBase {
public:
    using CardImporterBase::CardImporterBase;
    bool Begin(QString& error) override;
    QString ImportRow(const WbImportRow& row) override;
    void Finish() override;

    struct Stored {
        std::unique_ptr<MemberRec> member;
        std::unique_ptr<MemberCardRec> card;
    };
    const std::vector<Stored>& StoredCards() const { return m_stored; }

private:
    int StoreRow(MemberRec& member, const CardTypeRec& type, Stored& out);

    std::map<QString, CardTypeRec> m_typesByName; // the branch's types when the import began
    std::vector<Stored> m_stored;
};
