#pragma once
// Shared book records and the branch copies: the statements of one area over a connection of the core store.
// Built on the spot for the call: CBookStore(store).Method(...).

#include <QString>

#include <memory>
#include <string>
#include <vector>

class CDBRemote;

class CBookStore {
public:
    explicit CBookStore(CDBRemote& db) : m_db(db) {}

    // Shared titles. The title of rec's name and ISBN, or a new one: its id (and picture flag) go
    // into rec; a stored title in status 1 gets rec's values for its empty fields.
    [[nodiscard]] int FindOrAddPubBook(struct PubBookRec& rec);
    // What FindOrAddPubBook does once it has found the stored title: rec takes its id and
    // picture flag, and a stored title in status 1 gets rec's values for its empty fields
    // (stored follows). For a caller that read the title itself.
    [[nodiscard]] int UsePubBook(struct PubBookRec& rec, struct PubBookRec& stored);
    // The titles of these (name, ISBN) pairs, read as FindOrAddPubBook reads them; 0 or 1.
    [[nodiscard]] int FindPubBooksByKey(std::vector<std::unique_ptr<struct PubBookRec>>& list,
                          const std::vector<std::pair<QString, QString>>& keys);
    // The new id goes into rec; 1 when the server gives none.
    [[nodiscard]] int AddPubBook(struct PubBookRec& rec);
    // AddPubBook for many titles in few statements; each takes its new id. ER_DUP_ENTRY (and
    // nothing written by the failed statement) when one of them exists already.
    [[nodiscard]] int AddPubBooks(std::vector<struct PubBookRec*>& titles);
    // Writes only the fields that are set; 0 without sending anything when none is.
    [[nodiscard]] int UpdatePubBook(const struct PubBookRec& rec);
    // 1 when a title of that name and ISBN exists, 0 when none, else the error code.
    [[nodiscard]] int PubBookExists(const QString& name, const QString& isbn);
    // AddPubBook through a prepared statement.
    [[nodiscard]] int AddPubBookPrepared(struct PubBookRec& rec);
    // count 0: every title; otherwise count titles from offset, in id order.
    [[nodiscard]] int ListPubBooks(std::vector<std::unique_ptr<struct PubBookRec>>& list, int offset = 0, int count = 0);
    // By ISBN when the text begins with "978", else titles containing the text.
    [[nodiscard]] int FindPubBooks(std::vector<std::unique_ptr<struct PubBookRec>>& list, const QString& text);
    // Id 0 is refused.
    [[nodiscard]] int DeletePubBook(int id);

    // Copies: ids are a serial per branch. The new id, and "BK%06d" of it for an empty barcode,
    // go into rec; then every field is written. 1 with "条码重复" when a copy of the branch has
    // the barcode already.
    [[nodiscard]] int AddBookCopy(struct LibBookRec& rec);
    // The title's id and picture flag go into rec.
    [[nodiscard]] int LinkPubBook(struct LibBookRec& rec);
    // A summary longer than 600 characters is cut, in rec too.
    [[nodiscard]] int UpdateBookCopy(struct LibBookRec& rec);
    // The editor's save: only the columns rec changed against read (the copy as the page read it),
    // and only while the server still holds read's values of them; 1 with the text that another
    // desk changed the copy when it no longer does. rec then takes the server's status.
    [[nodiscard]] int UpdateEditedBookCopy(const struct LibBookRec& read, struct LibBookRec& rec);
    // For the import of the older database.
    [[nodiscard]] int ReplaceBookCopy(const struct LibBookRec& rec);
    [[nodiscard]] int CopyToRecycleBin(const struct LibBookRec& rec);
    // Into the recycle bin, then out of libBook, as one change; null is refused.
    [[nodiscard]] int DeleteBookCopy(const struct LibBookRec* rec);
    // DeleteBookCopy of a copy as a page listed it, only while its status is still the listed one
    // (1 with "图书已被其他操作修改，请刷新后重试" when another desk lent, held or deleted it).
    [[nodiscard]] int DeleteListedBookCopy(const struct LibBookRec& listed);
    // Holds the copy of rec's barcode and branch for rec.uHoldForMemId: 1 held, 0 not (a copy
    // held by another member for less than 10 minutes, one not on the shelf, or a failure).
    [[nodiscard]] int LockBookCopy(const struct LibBookRec& rec);
    // Puts the copy back on the shelf only while memberId still holds it; the rows changed.
    [[nodiscard]] int UnlockBookCopy(const struct LibBookRec& rec, int memberId);
    // The recommendation flag and reason as the page edited them, only while both still hold
    // what it read; 1 with "图书已被其他操作修改，请刷新后重试" when another desk changed them or
    // deleted the copy.
    [[nodiscard]] int SetBookRecommendation(const struct LibBookRec& read, const struct LibBookRec& edited);
    // The copy with rec's public book id and barcode in rec's branch: its id and public book id go into rec.
    [[nodiscard]] int FindBookCopy(struct LibBookRec& rec);
    [[nodiscard]] int ListCopiesBySql(std::vector<std::unique_ptr<struct LibBookRec>>& list, const std::string& sql);
    // 50 a page, page 0 first; an empty text finds every copy.
    [[nodiscard]] int SearchCompanyCopies(std::vector<std::unique_ptr<struct LibBookRec>>& list, int companyId, const QString& text,
                            int page);
    [[nodiscard]] int SearchBranchCopies(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, const QString& text,
                           int page);
    // The branch's copies whose barcode is the text, joined as SearchBranchCopies joins them
    // (an indexed look-up, however many copies the branch has).
    [[nodiscard]] int FindBranchCopiesByBarcode(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId,
                                  const QString& barcode);
    // A scanned code: the copies with that barcode, else those with that ISBN (both by their keys).
    [[nodiscard]] int FindBranchCopiesByCode(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId,
                               const QString& code);
    [[nodiscard]] int ListNewCopiesOfCompany(std::vector<std::unique_ptr<struct LibBookRec>>& list, int companyId);
    [[nodiscard]] int ListNewCopiesOfBranch(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, int days);
    // One copy per title among the count titles lent most often in the branch.
    // The third argument has no effect; callers pass 0.
    [[nodiscard]] int ListMostBorrowedCopies(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, int unused,
                               int count);
    // One copy per title, newest first, at most 50.
    [[nodiscard]] int ListLatestTitles(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId);
    [[nodiscard]] int CountCopies(int branchId, const QString& text, int recommendedOnly, int& count);
    [[nodiscard]] int PageCopies(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, int recommendedOnly,
                   const QString& text, int offset, int count);
    // kind 1 without picture, 2 without summary, 3 without both, other kinds every copy; -1 on failure.
    [[nodiscard]] int CountCopiesMissingInfo(int kind, int branchId);
    [[nodiscard]] int PageCopiesMissingInfo(std::vector<std::unique_ptr<struct LibBookRec>>& list, int branchId, int kind,
                              int offset, int count);

private:
    CDBRemote& m_db;
};
