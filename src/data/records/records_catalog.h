#pragma once
// The catalogue dictionaries of a branch: shelves, book categories, publishers (shared by
// all companies), the values of the six book dictionaries, and members' purchase wishes.

#include <QString>

#include <memory>

class dbRow;

// The branch's root shelf; it is never deleted on its own.
inline constexpr int kRootShelfId = 1;

// One shelf (bkShelf); shelves form a tree through uPId (0 = top level).
struct ShelfRec {
    int uId = 0;
    QString strName;
    int uPId = 0;
    QString strDesc;
    int uLibId = 0;
    int uCompId = 0;
    int uAsync = 0;

    static ShelfRec FromRemoteRow(const dbRow& row);
    // A row of the old single-workstation shujia table, filed under the given branch.
    static ShelfRec FromOldLocalRow(const dbRow& row, int branchId);
};

// The code of the root category "所有分类" that every branch receives.
inline constexpr const char kRootCategoryCode[] = "-";

// One book category (bkCls); categories form a tree keyed by their text codes.
struct BookClsRec {
    QString bkCls_strId;
    QString bkCls_strName;
    QString bkCls_strPId;
    float bkCls_dZuJin = 0;
    float bkCls_dChaoQiZuJin = 0;
    int bkCls_uLibId = 0;
};

// A category from a server row (every column but the edit time).
std::unique_ptr<BookClsRec> ReadCategoryRow(const dbRow& row);

// One publisher (press).
struct PublisherRec {
    int ps_uId = 0;
    QString ps_strName;
    QString ps_strJianPin;
    QString ps_strIsbn;
    QString ps_strCity;
    int uAsync = 0;

    static PublisherRec FromRemoteRow(const dbRow& row);
    // A row of the old single-workstation publisher table.
    static PublisherRec FromOldLocalRow(const dbRow& row);
};

// The dictionary classes of VariantRec::var_uClsId.
enum VariantClass {
    kVarHoldingType = 0, // 馆藏类型
    kVarPeriodicity = 1, // 出版周期
    kVarLanguage = 2,    // 书刊语言
    kVarAttachment = 3,  // 附件类型
    kVarFormat = 4,      // 载体形态
    kVarEdition = 5,     // 出版版次
};

// One named value of a book dictionary (variants); ids run over all classes of a branch.
struct VariantRec {
    int var_uId = 0;
    QString var_strName;
    int var_uClsId = 0;
    int var_uLibId = 0;
    int uAsync = 0;

    static VariantRec FromRemoteRow(const dbRow& row);
    // A row of the old single-workstation variants table, filed under the given branch.
    static VariantRec FromOldLocalRow(const dbRow& row, int branchId);
};

// One purchase wish of a member (bkHope), filed by the online ordering client.
// uStatu: 0 请求中, 1 已登记, 2 采购中, 3 采购失败, 4 已上架.
struct PurchaseWishRec {
    int uId = 0;
    int uLib = 0;
    int uMemId = 0;
    QString strMemCId;
    QString strMemName;
    QString strBkName;
    QString strBkIsbn;
    QString strBkPress;
    QString strBkAuthor;
    QString addDate;
    QString editDate;
    QString strEditOper;
    QString strRemark;
    int uStatu = 0;
};

// A wish from a server row (every column of bkHope).
std::unique_ptr<PurchaseWishRec> ReadPurchaseWishRec(const dbRow& row);
