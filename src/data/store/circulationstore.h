#pragma once
// Circulation and sales: the statements of one area over a connection of the core store.
// Built on the spot for the call: CCirculationStore(store).Method(...).

#include <QString>

#include <memory>
#include <string>
#include <vector>

class CDBRemote;

class CCirculationStore {
public:
    explicit CCirculationStore(CDBRemote& db) : m_db(db) {}

    // The checkout's writes join the caller's transaction when one is open, else run in their own.
    // A reading: a returned row with the branch's next serial (into rec), company and member branch
    // as a loan has them, and the member's counter in the member's branch.
    // With numberReserved the row takes the number rec holds (ReserveReadingNumbers).
    [[nodiscard]] int AddInLibraryReading(struct BorrowRec& rec, bool numberReserved = false);
    // Reserves the readings' numbers ahead of the act, outside its transaction, so that the
    // act waits for no other desk's number (serials.h ReserveSerials): into bkbor_uLsh, the
    // readings of a branch in their order. Inside a transaction nothing is reserved.
    [[nodiscard]] int ReserveReadingNumbers(std::vector<struct BorrowRec>& readings);
    // The loan row alone; the server gives the serial (into rec) and the due date.
    [[nodiscard]] int AddBorrowRow(struct BorrowRec& rec);
    // The loan row, the member's counter and the copy's status and count; only while the copy is on
    // the shelf or held by the member, else 1 with "图书状态错误" and nothing written.
    [[nodiscard]] int BorrowBook(struct BorrowRec& rec);
    // The same for several loans at once (one statement per kind of row, one counter update per
    // member): all are lent or none. Only a single loan's serial is read back.
    [[nodiscard]] int BorrowBooks(std::vector<struct BorrowRec>& loans);
    // The loans as BorrowBooks, and the copies of the sales off the shelf in the same statement
    // as the loans' copies (only while free for their buyers), all or none; the sale rows come
    // later (AddSaleRows).
    [[nodiscard]] int BorrowBooksTakingSold(std::vector<struct BorrowRec>& loans, const std::vector<struct SaleRec>& sales);
    // From the record's due date (today when it has none) by rec.uBorrowDays; a loan no longer
    // open is refused (1, "图书状态错误").
    [[nodiscard]] int RenewBorrow(const struct BorrowRec& rec);
    [[nodiscard]] int RenewBorrows(const std::vector<struct BorrowRec>& loans);
    // The copy back on the shelf and the loan closed; a loan no longer open is refused (1, "图书状态错误").
    [[nodiscard]] int ReturnBook(const struct BorrowRec& rec);
    [[nodiscard]] int ReturnBooks(const std::vector<struct BorrowRec>& loans);
    // For the import of the older database.
    [[nodiscard]] int ReplaceBorrowRow(const struct BorrowRec& rec);
    // Every row of the member in the branch, whatever its status; count unchanged when no row.
    [[nodiscard]] int CountMemberBorrows(int branchId, int memberId, int& count);
    // Loans of status 3 or 4 recorded with that member branch.
    [[nodiscard]] int CountMemberBooksOut(int memberBranchId, int memberId, int& count);
    // Null when there is no open loan or the query failed (then the error text is set).
    std::unique_ptr<struct BorrowRec> GetOpenBorrowOfBook(int branchId, int copyId);
    // The member's row of the title with the highest status: its serial, dates and status into rec.
    [[nodiscard]] int GetMemberBorrowOfTitle(struct BorrowRec& rec);
    [[nodiscard]] int ListOpenBorrowsOfBookInCompany(std::vector<std::unique_ptr<struct BorrowRec>>& list, int companyId,
                                       const QString& text);
    [[nodiscard]] int ListOpenBorrowsOfBookInBranch(std::vector<std::unique_ptr<struct BorrowRec>>& list, int memberBranchId,
                                      const QString& text);
    [[nodiscard]] int ListOpenBorrowsOfMember(std::vector<std::unique_ptr<struct BorrowRec>>& list, int memberBranchId,
                                int memberId);
    // Rows of status 2 and 4; 0 or the error code.
    [[nodiscard]] int ListOnlineOrders(std::vector<std::unique_ptr<struct BorrowRec>>& list, int branchId);
    // The three online-order steps run in their own transaction; a record in the wrong status is
    // refused with "图书状态错误" before any statement, and so is a row another desk has moved on
    // from the status the record holds. 0 or 1.
    [[nodiscard]] int DeliverOnlineOrder(const struct BorrowRec& rec);
    [[nodiscard]] int CancelOnlineOrder(const struct BorrowRec& rec);
    [[nodiscard]] int CheckInOnlineReturn(const struct BorrowRec& rec);
    [[nodiscard]] int QueryBorrows(std::vector<std::unique_ptr<struct BorrowRec>>& list, int branchId,
                     const struct BorrowQueryFilterRec& filter);
    [[nodiscard]] int ListBorrowsBySql(std::vector<std::unique_ptr<struct BorrowRec>>& list, const std::string& sql);
    // Closes the copy's open loans in its branch ("强制归还入库"); the copy row is the caller's.
    [[nodiscard]] int ForceReturn(const struct LibBookRec& copy);

    // Sales: the serial is per branch. The sale row and the copy sold, in the caller's
    // transaction when one is open; only a copy on the shelf or held by the buyer is sold.
    [[nodiscard]] int SellBook(struct SaleRec& rec);
    // The same for several sales at once: all are sold or none; the serials go into the records.
    // With numbersReserved the sales take the numbers they hold (ReserveSaleNumbers).
    [[nodiscard]] int SellBooks(std::vector<struct SaleRec>& sales, bool numbersReserved = false);
    // The sale rows alone, for copies already taken (BorrowBooksTakingSold), numbered as SellBooks.
    [[nodiscard]] int AddSaleRows(std::vector<struct SaleRec>& sales, bool numbersReserved = false);
    // Reserves the sales' numbers as ReserveReadingNumbers does, into bs_uId; together lets the
    // program's desks that sell at the same time share one reservation (ReserveSerialsTogether).
    [[nodiscard]] int ReserveSaleNumbers(std::vector<struct SaleRec>& sales, bool together = false);
    // The copy back, the sale rewritten and the refund into the cash flow, in one transaction;
    // a sale no longer in status 0 is refused (1, "图书状态错误"), so it is refunded once, and a
    // refund above the stored sale price (1, "退回金额不能大于售出价格").
    [[nodiscard]] int RefundBookSale(const struct SaleRec& rec);
    [[nodiscard]] int UpdateBookSale(const struct SaleRec& rec);
    // For the import of the older database.
    [[nodiscard]] int ReplaceBookSale(const struct SaleRec& rec);
    // Empty texts filter nothing; a from date needs a to date. 0, or 1 when the query fails (error text kept).
    [[nodiscard]] int ListSales(std::vector<std::unique_ptr<struct SaleRec>>& list, int companyId, int branchId, int openOnly,
                  const QString& memberName, const QString& bookText, const QString& from, const QString& to);
    // Loans of members (id above 0) in the period (bounds exclusive, each may be empty).
    [[nodiscard]] int ListMemberBorrowRanking(std::vector<std::unique_ptr<struct BorrowRec>>& list, int branchId,
                                const QString& from, const QString& to);
    [[nodiscard]] int ListBookBorrowRanking(std::vector<std::unique_ptr<struct BorrowRec>>& list, int branchId,
                              const QString& from, const QString& to);
    // The branch's cards (status not 9) whose members borrowed nothing there in the period.
    [[nodiscard]] int ListCardsWithoutBorrows(std::vector<std::unique_ptr<struct MemberCardRec>>& list, int branchId,
                                const QString& from, const QString& to);

private:
    CDBRemote& m_db;
};
