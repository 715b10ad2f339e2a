// The stand-alone catalogue and cash-flow tables of a local file, and the readers of its
// old rows.

#include "local/dblocal.h"
#include "local/localtxn.h"
#include "local/oldrows.h"

#include "data/records/columntable.h"
#include "data/text/pinyin.h"
#include "data/text/textutil.h"
#include "local/sqltext.h"
#include "platform/clock.h"

#include <QDateTime>

#include <sqlite3.h>

// ---- readers of old rows ----

LibBookRec BookFromOldRow(const dbRow& r)
{
    // The column names are those of bookView, which the book queries below select from with "*". A
    // query handed to QueryBooks must deliver the same names, or the fields will not be filled
    // from their columns.
    LibBookRec b;
    b.lbk_uId = r.GetInt("id");
    b.lbk_uPubBkId = r.GetInt("pubId");
    b.lbk_strTiaoma = r.GetString("tiaoma");
    b.lbk_uShuJiaId = r.GetInt("shujiaid");
    b.strShelfName = r.GetString("shuja");
    b.lbk_uBkStatu = r.GetInt("book_uStatu");
    b.bk_strISBN = r.GetString("isbn");
    b.bk_strName = r.GetString("name");
    b.bk_strJianPin = r.GetString("pym");
    b.lbk_strBkClsId = r.GetString("flid");
    b.bkCls_strName = r.GetString("fenlei");
    b.bk_uGclxId = r.GetInt("gclxId");
    b.strGclxName = r.GetString("guancang");
    b.bk_strAuthor = r.GetString("zuozhe");
    b.bk_dPrice = r.GetFloat("dingjia");
    b.bk_uPressId = r.GetInt("pressid");
    b.ps_strName = r.GetString("pressname");
    b.bk_strPubDate = r.GetString("chbanriqi");
    b.bk_strKeyWord = r.GetString("guanJianCi");
    b.bk_strCongBian = r.GetString("cbm");
    b.bk_uPubBanCi = r.GetInt("banCiId");
    b.strPubBanCiName = r.GetString("BanCi");
    b.bk_strGjISSN = r.GetString("issn");
    b.bk_strGnCn = r.GetString("gncn");
    // The cast keeps only the low eight bits, so the id must lie between 0 and 255: 300 would be
    // stored as 44, and -1 as 255.
    b.bk_cCbZhouQi = static_cast<std::uint8_t>(r.GetInt("cbzqId"));
    b.strCbZhouQiName = r.GetString("zhouqiName");
    b.bk_strZhuBanDw = r.GetString("zbdw");
    b.bk_cLanguageId = r.GetInt("yyId");
    b.strLanguageName = r.GetString("yuyan");
    b.bk_cKaiBen = r.GetInt("ztxtId");
    b.strKaiBenName = r.GetString("ZaiTi");
    b.uFuJianTypeId = r.GetInt("fujianid");
    b.bk_strFuJian = r.GetString("fujian");
    b.lbk_strAddDate = r.GetString("dengji");
    b.bk_strJianJie = r.GetString("jianjie");
    b.bk_cReadAge = static_cast<std::uint8_t>(r.GetInt("book_readage1"));
    b.lbk_uAddOperId = r.GetInt("operid");
    b.strAddOperName = r.GetString("opername");
    b.lbk_strRemark = r.GetString("remark");
    b.uSynced = r.GetInt("async");
    b.num = r.GetInt("num");
    b.borwnum = r.GetInt("borwnum");
    b.selnum = r.GetInt("selnum");
    b.browTimes = r.GetInt("browTimes");
    // The record carries the loan count in two fields. Both are set from the one column so that
    // code reading either sees the same number; UpdateBook writes back browTimes.
    b.lbk_uBrowTimes = b.browTimes;
    return b;
}

// Builds the loan from its own columns first, then lets the joined member and book columns replace
// them where they hold text. The order matters: run the other way, the loan's older copies would
// overwrite the current names.
BorrowRec BorrowFromOldRow(const dbRow& r)
{
    BorrowRec b = BorrowRec::FromOldLocalRow(r);
    // The view's member and book columns are current; the loan's own copies of them may be
    // empty in rows older than the copies.
    auto prefer = [&](QString& field, const char* column) {
        // An empty joined value leaves the field alone, so a loan whose member or book no longer
        // supplies a text keeps the copy stored with the loan.
        const QString joined = r.GetString(column);
        if (!joined.isEmpty())
            field = joined;
    };
    prefer(b.bkbor_strMemCId, "mem_cId");
    prefer(b.bkbor_strMemName, "mem_xm");
    prefer(b.bkbor_strBkTiaoMa, "book_tm");
    prefer(b.bkbor_strBkName, "book_mc");
    // The ISBN works the other way round in form but not in effect: the book's value is taken
    // first, and the loan's own copy serves only when that is empty.
    b.bkbor_strBkISBN = r.GetString("book_isbn");
    if (b.bkbor_strBkISBN.isEmpty())
        b.bkbor_strBkISBN = r.GetString("bookbor_isbn");
    // A negative id is turned into 0 before it reaches the record; positive ids pass unchanged.
    b.lbk_uPubBkId = std::max(0, r.GetInt("bookbor_pubid"));
    b.strMemBirth.clear(); // the view has no birthday; mem_srm is the initials
    return b;
}

SaleRec SaleFromOldRow(const dbRow& r)
{
    SaleRec s;
    s.bs_uId = r.GetInt("bs_id");
    s.bs_uBkId = r.GetInt("bk_id");
    s.bs_uPubId = std::max(0, r.GetInt("bs_pubid"));
    s.bs_strTiaoMa = r.GetString("bs_tsTiaoMa");
    s.bs_strIsbn = r.GetString("bs_tsIsbn");
    s.bs_strBkName = r.GetString("bs_tsName");
    s.bs_strBkJianPin = r.GetString("bs_tsJianPin");
    s.bs_uMemId = r.GetInt("mem_id");
    s.bs_strMemCId = r.GetString("bs_dzCid");
    s.bs_strMemName = r.GetString("bs_dzName");
    s.bs_dSPrice = r.GetFloat("bs_sprice");
    s.bs_uStatu = r.GetInt("bs_zht");
    s.bs_strSaleDate = r.GetString("bs_sdate");
    s.bs_uSaleOper = r.GetInt("bs_soper");
    s.bs_dTuiPrice = r.GetFloat("bs_tprice");
    s.bs_strTuiDate = r.GetString("bs_tdate");
    s.bs_uTuiOper = r.GetInt("bs_toper");
    s.bs_strMemo = r.GetString("bs_memo");
    return s;
}

// Also used by MemberFromOldRow, whose rows carry the card type's columns beside the member's. It
// must therefore read by column name and never by position.
CardTypeRec CardTypeFromOldRow(const dbRow& r)
{
    CardTypeRec t = CardTypeRec::FromOldLocalRow(r);
    // Columns of the server layout that the old one lacks read as -1 there.
    t.mt_uLibId = 0;
    // Set after FromOldLocalRow on purpose, since these assignments replace what that reader left
    // in the fields.
    t.mt_uPower = 0;
    t.mt_uChiShuXz = std::max(0, r.GetInt("mem_type_slxzmoshi"));
    return t;
}

// One joined row yields two records, the member and the card type it refers to, returned together
// so that a caller needs no second query for the type.
OldMemberEntry MemberFromOldRow(const dbRow& r)
{
    OldMemberEntry e;
    MemberRec& m = e.member;
    m.mem_uId = r.GetInt("mem_id");
    m.mem_strCardId = r.GetString("mem_cId");
    m.mem_strName = r.GetString("mem_xm");
    m.mem_strJianPin = r.GetString("mem_srm");
    m.mem_strBirth = r.GetString("mem_birth");
    m.strSex = r.GetString("mem_xb");
    // Only an exact match gives 0. Every other text, an empty one included, gives 1, while strSex
    // keeps the text as it was read.
    m.mem_uSex = m.strSex == QStringLiteral("男") ? 0 : 1;
    m.EditRare().mem_strShenFenz = r.GetString("mem_sfzh");
    m.mem_strPhone = r.GetString("mem_lxdh");
    m.mem_strEmail = r.GetString("mem_dzyj");
    m.mem_uTypeId = r.GetInt("mem_type_id");
    m.mem_strAddDate = r.GetString("mem_zcrq");
    m.EditRare().mem_strExpDate = r.GetString("mem_dgqsj");
    m.mem_uReadBkCount = std::max(0, r.GetInt("mem_jycs"));
    // The lower limit is applied before the cast because the field is one unsigned byte: -1 cast
    // directly would become 255, whereas here it becomes 0.
    m.mem_uStatu = static_cast<std::uint8_t>(std::max(0, r.GetInt("mem_zhuangtai")));
    m.mem_dYuE = r.GetFloat("mem_zhye");
    m.fZengSong = r.GetFloat("mem_zsye");
    m.mem_uLeftTimes = std::max(0, r.GetInt("mem_leftTimes"));
    m.mem_uAddOper = std::max(0, r.GetInt("mem_czy"));
    m.mem_strRemark = r.GetString("mem_mbz");
    m.EditRare().mem_strPwd = r.GetString("mem_mm");
    // The view carries the card type's columns by their own names.
    e.type = CardTypeFromOldRow(r);
    return e;
}

namespace {
// The table is one flat array of texts, row after row, with the column names as row 0 and data
// from row 1. With 5 columns, row 2 and column 3 are at index 2 * 5 + 3 = 13. A column outside the
// range, such as the -1 of ColumnOf, and a NULL cell both give an empty text.
QString Cell(char** table, int columns, int row, int column)
{
    if (column < 0 || column >= columns)
        return QString();
    // The row is widened before the multiplication, so the index of a very large result is not
    // computed in int.
    const char* text = table[static_cast<size_t>(row) * columns + column];
    return text ? Utf8ToWide(text) : QString();
}

int CellInt(char** table, int columns, int row, int column)
{
    // The whole text must be an integer: "12" gives 12, while an empty text and "12.5" both give
    // 0, because toInt returns 0 when it cannot convert.
    return Cell(table, columns, row, column).toInt();
}

float CellFloat(char** table, int columns, int row, int column)
{
    return static_cast<float>(Cell(table, columns, row, column).toDouble());
}

// Searches row 0, the column names, ignoring ASCII case. When two columns have the same name the
// first one wins; -1 means there is none, which Cell turns into an empty text.
int ColumnOf(char** table, int columns, const char* name)
{
    for (int c = 0; c < columns; ++c)
        if (table[c] && sqlite3_stricmp(table[c], name) == 0)
            return c;
    return -1;
}
} // namespace

// Reads by position, not by name, so the query must deliver id, name, parent id and the two rents
// in exactly this order. Row 0 holds the names, so the first class is row 1.
BookClsRec BookClsFromOldRow(char** table, int columns, int row)
{
    BookClsRec c;
    c.bkCls_strId = Cell(table, columns, row, 0);
    c.bkCls_strName = Cell(table, columns, row, 1);
    c.bkCls_strPId = Cell(table, columns, row, 2);
    c.bkCls_dZuJin = CellFloat(table, columns, row, 3);
    c.bkCls_dChaoQiZuJin = CellFloat(table, columns, row, 4);
    c.bkCls_uLibId = 0;
    return c;
}

namespace {
// One row of a whole-result table read by column name, as the readers of such tables always
// read it: a name in any case, an absent column or a NULL cell an empty text, 0 or 0.0.
class CellTableRow : public dbRow {
public:
    // Keeps only the pointer to the table and does not own it, so the row must not be used after
    // the result has been freed.
    CellTableRow(char** table, int columns, int row) : table(table), columns(columns), row(row) {}
    int GetIntAt(int column) const override { return CellInt(table, columns, row, column); }
    int GetInt(QAnyStringView name) const override { return GetIntAt(Column(name)); }
    QString GetStringAt(int column) const override { return Cell(table, columns, row, column); }
    QString GetString(QAnyStringView name) const override { return GetStringAt(Column(name)); }
    float GetFloat(QAnyStringView name) const override { return CellFloat(table, columns, row, Column(name)); }

private:
    // The temporary UTF-8 text lives until the end of the full expression, which is long enough
    // for ColumnOf to use its pointer. The names are searched again on each call, so nothing needs
    // to be kept in step with the table.
    int Column(QAnyStringView name) const { return ColumnOf(table, columns, name.toString().toUtf8().constData()); }
    char** table;
    int columns;
    int row;
};
} // namespace

// Wraps one row of the flat table as a dbRow, so that the column table which describes cash-flow
// entries also does the reading here. A column added there for the cache is then read without a
// change in this function.
CashFlowRec CashFlowFromOldRow(char** table, int columns, int row)
{
    // The selection is the same for each row, so it is built on the first call and kept.
    static const ColumnSet<CashFlowRec> read = CashFlowColumns().Select(kInCache);
    CashFlowRec f;
    read.ReadCache(f, CellTableRow(table, columns, row));
    // What the file's row lacks: the card number, the initials.
    if (f.ls_strMemCId.isEmpty())
        f.ls_strMemCId = QString::asprintf("%08d", f.ls_uMemId);
    f.ls_strMemJianPin = PinyinInitials(f.ls_strMemName);
    return f;
}

// ---- books ----

namespace {
std::string TimeDaysAgo(int days)
{
    // The days are widened before multiplying, because as int the seconds would overflow from
    // 24,856 days on. The format puts the largest unit first with fixed widths, so comparing two
    // such texts in SQL also compares the times.
    return WideToUtf8(ClockNow().addSecs(-static_cast<qint64>(days) * 24 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// The search condition of the book lists: the text anywhere in one of the shown columns.
std::string SearchCondition(const QString& text, const char* const* columns, int count)
{
    // "%%" yields a literal percent sign and %q doubles single quotes, so O'Neil becomes like
    // '%O''Neil%' and cannot end the SQL text early.
    const std::string like = SqlText(" like '%%%q%%'", WideToUtf8(text).c_str());
    std::string where;
    // For "ab" and two columns the result is: tiaoma like '%ab%' or pym like '%ab%'. There are no
    // parentheses around it, so it has to be the whole where clause; an "and" added behind it
    // would bind to the last column alone.
    for (int i = 0; i < count; ++i)
        where += std::string(i ? " or " : "") + columns[i] + like;
    return where;
}

// Both lists name the same eight columns in a different order, which does not change what an "or"
// matches. A column added to one must go into the other, or the count and the pages disagree; the
// callers pass the length 8 as a number.
const char* const kSearchColumns[] = {"tiaoma", "pym", "name", "fenlei", "zuozhe", "pressname", "isbn", "dengji"};
const char* const kCountColumns[] = {"tiaoma", "name", "pym", "fenlei", "zuozhe", "pressname", "isbn", "dengji"};
} // namespace

// Converts each row as it arrives and appends it; the list is not emptied first. The various
// SQLite codes are reduced to 0 or 1, and the detail of a failure is left in lastError.
int CDBLocal::QueryBooksA(std::vector<std::unique_ptr<LibBookRec>>& list, const std::string& sql)
{
    return ReadRows(sql, [&](const dbRow& row) { list.push_back(std::make_unique<LibBookRec>(BookFromOldRow(row))); }) ==
                   0
               ? 0
               : 1;
}

int CDBLocal::QueryBooks(std::vector<std::unique_ptr<LibBookRec>>& list, const QString& sql)
{
    return QueryBooksA(list, WideToUtf8(sql));
}

int CDBLocal::GetRecentBooks(std::vector<std::unique_ptr<LibBookRec>>& list, int days)
{
    return QueryBooksA(list, SqlText("SELECT * from bookView where dengji>'%q'", TimeDaysAgo(days).c_str()));
}

int CDBLocal::GetTopBorrowedBooks(std::vector<std::unique_ptr<LibBookRec>>& list, int days, int count)
{
    // The inner query counts the loans since the cut-off for each book and keeps the highest
    // counts; the join then fetches the full bookView rows. The limit applies before the join, so
    // borrowed books that the view no longer holds make the result shorter than count.
    const std::string top = SqlText("select  bookbor_tsid as id , count(1) cnt from bookBrow where bookbor_djcrq>'%q'"
                                    " group by bookbor_tsid order by cnt desc  limit %d offset 0",
                                    TimeDaysAgo(days).c_str(), count);
    return QueryBooksA(list, "select bookView.* From bookView inner join (" + top + ")top10 on top10.id=bookView.id");
}

int CDBLocal::GetLatestBooks(std::vector<std::unique_ptr<LibBookRec>>& list, int count)
{
    return QueryBooksA(list, SqlText("SELECT * from bookView order by id desc limit %d offset 0 ", count));
}

int CDBLocal::SearchBooks(std::vector<std::unique_ptr<LibBookRec>>& list, const QString& text)
{
    return QueryBooksA(list, "select * from bookView where " + SearchCondition(text, kSearchColumns, 8));
}

int CDBLocal::CountSearchBooks(int& count, const QString& text)
{
    count = 0;
    const std::string sql = text.isEmpty()
                                ? std::string("SELECT count(*) from bookInfo ")
                                : "select count(*) from bookView where " + SearchCondition(text, kCountColumns, 8) + ";";
    const int rc = ReadRows(sql, [&](const dbRow& row) { count = row.GetIntAt(0); });
    if (rc != 0) {
        // The right side is evaluated before the assignment, so the engine's message is put inside
        // the new one. The count stays 0 here on failure, unlike in CountBooks, which sets -1.
        lastError = QStringLiteral("图书数量获取失败,错误原因：\r\n%1").arg(lastError);
        return rc;
    }
    return 0;
}

// The offset counts rows, not pages: offset 40 with count 20 skips 40 rows and returns at most the
// next 20. In the SQL the limit comes first, so the two arguments are passed in reverse order.
int CDBLocal::GetBooksPage(std::vector<std::unique_ptr<LibBookRec>>& list, const QString& text, int offset, int count)
{
    if (text.isEmpty())
        return QueryBooksA(list, SqlText("SELECT * from bookView order by id desc limit %d offset %d; ", count, offset));
    return QueryBooksA(list, "select * from bookView where " + SearchCondition(text, kSearchColumns, 8) +
                                 SqlText("  limit %d offset %d;", count, offset));
}

int CDBLocal::GetNeverBorrowedBooks(std::vector<std::unique_ptr<LibBookRec>>& list)
{
    return QueryBooksA(list, "select * from bookView where browTimes=0;");
}

namespace {
// Moves the first record out to the caller; the others are freed with the caller's list. An empty
// list gives null.
std::unique_ptr<LibBookRec> First(std::vector<std::unique_ptr<LibBookRec>>& list)
{
    return list.empty() ? nullptr : std::move(list.front());
}
} // namespace

std::unique_ptr<LibBookRec> CDBLocal::GetBooksByIsbn(const QString& isbn)
{
    std::vector<std::unique_ptr<LibBookRec>> list;
    // Several copies may share an ISBN. The descending order puts the highest id first, and that
    // is the one First returns.
    QueryBooksA(list, SqlText("SELECT * from bookView where isbn='%q' order by id desc;", WideToUtf8(isbn).c_str()));
    return First(list);
}

std::unique_ptr<LibBookRec> CDBLocal::GetBookById(int id)
{
    std::vector<std::unique_ptr<LibBookRec>> list;
    QueryBooksA(list, SqlText("SELECT * from bookView  where id=%d ;", id));
    return First(list);
}

std::unique_ptr<LibBookRec> CDBLocal::GetBookByBarcode(const QString& barcode)
{
    std::vector<std::unique_ptr<LibBookRec>> list;
    QueryBooksA(list, SqlText("SELECT * from bookView where tiaoma='%q';", WideToUtf8(barcode).c_str()));
    return First(list);
}

int CDBLocal::GetAllBooks(std::vector<std::unique_ptr<LibBookRec>>& list)
{
    return QueryBooksA(list, "SELECT * from bookView order by id desc; ");
}

int CDBLocal::GetUnsyncedBooks(std::vector<std::unique_ptr<LibBookRec>>& list)
{
    // Lists each book without a bkAsync row in state 0, so books with no row there at all are
    // included. By SQL's rules for "not in", a NULL as_id in the inner result would leave the list
    // empty.
    return QueryBooksA(list, "SELECT * from bookView where id not in(select as_id as id from bkAsync where as_state=0); ");
}

int CDBLocal::GetLowStockBooks(std::vector<std::unique_ptr<LibBookRec>>& list, int threshold)
{
    // The limit itself is included: with 5 copies, 3 sold and a threshold of 2, 5 - 3 = 2 and the
    // book is listed.
    return QueryBooksA(list, SqlText("SELECT * from bookView where (num - selnum)<=%d;", threshold));
}

// A null pointer does not mean "nothing to do": it deletes every row of bookInfo. Callers must
// check a looked-up book before passing it on.
int CDBLocal::DeleteBook(const LibBookRec* book)
{
    AutoOpen open(*this);
    return ExecuteUtf8(book ? SqlText("delete from bookInfo where book_id =%d;", book->lbk_uId)
                            : std::string("delete from bookInfo;"));
}

int CDBLocal::CountBooks(int& count)
{
    count = 0;
    const int rc = ReadRows("SELECT count(*) from bookInfo ", [&](const dbRow& row) { count = row.GetIntAt(0); });
    if (rc != 0) {
        count = -1;
        lastError = QStringLiteral("图书数量获取失败,错误原因：\r\n%1").arg(lastError);
    }
    return rc;
}

// Inserts a minimal row, then has UpdateBook fill in the rest, so the column list is kept in one
// place. With inTransaction set, the function begins and commits its own transaction; without it,
// undoing a half-finished insert is left to the caller.
int CDBLocal::AddBook(LibBookRec& book, bool inTransaction)
{
    AutoOpen open(*this);
    if (GetBookByBarcode(book.lbk_strTiaoma)) {
        lastError = QStringLiteral("条码重复");
        return 1;
    }
    if (book.bk_uPressId == -1)
        book.bk_uPressId = 0;
    // Declared after the AutoOpen, so it is destroyed before it, and an uncommitted transaction is
    // undone while the connection is still there. It has no effect until Begin is called.
    LocalTransaction txn(*this);
    if (inTransaction) {
        const int rc = txn.Begin();
        if (rc != 0)
            return rc;
    }
    book.lbk_strAddDate = ClockNow().toString(QStringLiteral("yyyy-MM-dd"));
    const std::string title = WideToUtf8(book.bk_strName);
    // A book that brings an id keeps it and is marked 0; a book without one gets its id from the
    // engine and is marked 1.
    const int rc = book.lbk_uId != 0
                       ? ExecuteUtf8(SqlText("INSERT INTO bookInfo(book_id,book_mc,uAsync) VALUES(%d , '%q',0);",
                                             book.lbk_uId, title.c_str()))
                       : ExecuteUtf8(SqlText("INSERT INTO bookInfo(book_mc,uAsync) VALUES('%q',1);", title.c_str()));
    if (rc != 0) {
        lastError = QStringLiteral("Insert Error: %1").arg(lastError);
        return rc;
    }
    if (book.lbk_uId == 0) {
        // The engine remembers only the last insert on this connection, so this must be read
        // before any other insert runs.
        book.lbk_uId = static_cast<int>(sqlite3_last_insert_rowid(db));
        book.uSynced = 1;
    } else {
        // UpdateBook writes uSynced into uAsync again, so it has to repeat the mark that the
        // insert has just set.
        book.uSynced = 0;
    }
    // The update finds its row by lbk_uId, which is why the new id had to be stored in the record
    // first.
    const int updated = UpdateBook(book);
    if (updated != 0)
        return updated;
    return inTransaction ? txn.Commit() : 0;
}

int CDBLocal::UpdateBook(const LibBookRec& b)
{
    AutoOpen open(*this);
    // Values are matched to the placeholders purely by position, so a new column needs its value
    // at the same place in the list. The constant 0 near the end belongs to book_readage2. An id
    // that matches no row is not an error in SQLite: the call still returns 0.
    const BoundSql sql = SqlBind(
        "UPDATE bookInfo SET book_uPubId=%d,uAsync=%d ,book_tm='%q',book_mc='%q',book_pym='%q',book_fl='%q',"
        "book_gclxid=%d,book_zz='%q',book_dj=%f,book_cbs=%d,book_dcbrq='%q',book_ztc='%q',book_isbn='%q',"
        "book_cbm='%q',book_cbbc=%d,book_gjissn='%q',book_gncn='%q',book_cbzq=%d,book_readage1 =%d ,book_zbdw ='%q',"
        "book_skyyID=%d,book_ztxtID=%d,book_skfj=%d,book_ddjrq='%q',book_izcs=%d,book_ijcs=%d,book_iscs=%d,"
        "book_szsj =%d,book_ijccs =%d,book_mnrjj ='%q',book_mbz  ='%q',book_lrczyid =%d , book_readage2 =%d ,"
        "book_uStatu=%d where book_id=%d;",
        {b.lbk_uPubBkId, b.uSynced, b.lbk_strTiaoma, b.bk_strName, b.bk_strJianPin, b.lbk_strBkClsId, b.bk_uGclxId,
         b.bk_strAuthor, static_cast<double>(b.bk_dPrice), b.bk_uPressId, b.bk_strPubDate, b.bk_strKeyWord,
         b.bk_strISBN, b.bk_strCongBian, b.bk_uPubBanCi, b.bk_strGjISSN, b.bk_strGnCn, static_cast<int>(b.bk_cCbZhouQi),
         static_cast<int>(b.bk_cReadAge), b.bk_strZhuBanDw, b.bk_cLanguageId, b.bk_cKaiBen, b.uFuJianTypeId,
         b.lbk_strAddDate, b.num, b.borwnum, b.selnum, b.lbk_uShuJiaId, b.browTimes, b.bk_strJianJie, b.lbk_strRemark,
         b.lbk_uAddOperId, 0, b.lbk_uBkStatu, b.lbk_uId});
    return ExecuteBound(sql);
}

int CDBLocal::GetLastId(int& id, const QString& table)
{
    id = 0;
    // SQLite keeps this table for AUTOINCREMENT tables and adds a row at the first insert. Until
    // then no row is read and id stays 0 with a successful result. Deleting rows does not lower
    // the number, so it may exceed the highest id present.
    const int rc = ReadRows(SqlText("SELECT seq from sqlite_sequence where name='%q' ;", WideToUtf8(table).c_str()),
                            [&](const dbRow& row) { id = row.GetIntAt(0); });
    if (rc != 0)
        lastError = QStringLiteral("失败,错误原因：\r\n%1").arg(lastError);
    return rc;
}

int CDBLocal::GetLastBookId(int& id)
{
    return GetLastId(id, QStringLiteral("bookInfo"));
}

// ---- card types and members ----

int CDBLocal::GetCardTypes(std::map<QString, int>& types)
{
    AutoOpen open(*this);
    if (!db) {
        lastError = QStringLiteral("数据库打开失败！");
        return 1;
    }
    SqliteTable table;
    int rows = 0, cols = 0;
    QString message;
    if (GetTableA("SELECT * from membertype ", table, rows, cols, message) != 0) {
        lastError = QStringLiteral("书卡类型获取失败,错误原因：\r\n%1").arg(message);
        return 1;
    }
    // Row 0 holds the column names. Column 1 is the name and becomes the key, column 0 the id; of
    // two types with the same name the later one stays. Without the check on cols, a one-column
    // result would file its rows under an empty name.
    for (int r = 1; r <= rows && cols >= 2; ++r)
        types[Cell(table.get(), cols, r, 1)] = CellInt(table.get(), cols, r, 0);
    return 0;
}

int CDBLocal::ListOldCardTypes(std::vector<std::unique_ptr<CardTypeRec>>& list, const std::string& sql)
{
    return ReadRows(sql, [&](const dbRow& row) { list.push_back(std::make_unique<CardTypeRec>(CardTypeFromOldRow(row))); }) ==
                   0
               ? 0
               : 1;
}

int CDBLocal::ListOldMembers(std::vector<std::unique_ptr<OldMemberEntry>>& list, const std::string& sql)
{
    const int rc =
        ReadRows(sql, [&](const dbRow& row) { list.push_back(std::make_unique<OldMemberEntry>(MemberFromOldRow(row))); });
    if (rc != 0) {
        lastError = QStringLiteral("用户完整信息获取失败,错误原因：\r\n%1").arg(lastError);
        return 1;
    }
    return 0;
}

int CDBLocal::ListOldBorrows(std::vector<std::unique_ptr<BorrowRec>>& list, const std::string& sql)
{
    return ReadRows(sql, [&](const dbRow& row) { list.push_back(std::make_unique<BorrowRec>(BorrowFromOldRow(row))); }) == 0
               ? 0
               : 1;
}

int CDBLocal::ListOldSales(std::vector<std::unique_ptr<SaleRec>>& list, const std::string& sql)
{
    const int rc = ReadRows(sql, [&](const dbRow& row) { list.push_back(std::make_unique<SaleRec>(SaleFromOldRow(row))); });
    if (rc != 0) {
        lastError = QStringLiteral("售书信息获取失败,错误原因：\r\n%1").arg(lastError);
        return 1;
    }
    return 0;
}

// ---- cash flow ----

namespace {
// The file's own columns of an entry that a desk writes: all but the id and the date, which the
// file stamps.
const ColumnSet<CashFlowRec>& CashFlowFileValues()
{
    static const ColumnSet<CashFlowRec> values = CashFlowColumns().Select(kInCache, kCashFlowId | kCashFlowDated);
    return values;
}

// Binds the values to the question marks in order, so the vector must follow the column list in
// the SQL exactly.
int RunCashFlowStatement(CDBLocal& store, const std::string& sql, const std::vector<ColumnValue>& values)
{
    LocalStatement statement(store, sql);
    statement.BindAll(values);
    return statement.Run();
}
} // namespace

// Both statements share one set of value columns; they differ in whether the id is given and in
// the mark that follows from it. On success the record carries the id of its row.
int CDBLocal::AddCashFlow(CashFlowRec& f)
{
    // An entry that moves no money in any of the three amounts is not written, yet counts as
    // success, and its id stays as it was.
    if (f.ls_fXianJin == 0 && f.ls_fYuE == 0 && f.ls_fDaiJinQuan == 0)
        return 0;
    // With an id the row is the server's, already sent; without one it waits to be sent.
    static const ColumnSet<CashFlowRec> id = CashFlowColumns().Select(kInCache | kCashFlowId);
    const ColumnSet<CashFlowRec>& values = CashFlowFileValues();
    static const std::string withId = "INSERT INTO liushui(" + id.CacheList() + ", uAsync, " + values.CacheList() +
                                      ") VALUES(" + ColumnMarks(id.Size()) + ", 0, " + ColumnMarks(values.Size()) + ");";
    static const std::string withoutId = "INSERT INTO liushui(" + values.CacheList() + ", uAsync) VALUES(" +
                                         ColumnMarks(values.Size()) + ", 1);";
    AutoOpen open(*this);
    if (!db)
        return NotOpen();
    // The id comes first because withId lists it first; the 0 between the id and the other columns
    // is part of the SQL and takes no bound value.
    std::vector<ColumnValue> bound = f.ls_uId != 0 ? id.CacheValues(f) : std::vector<ColumnValue>();
    for (ColumnValue& v : values.CacheValues(f))
        bound.push_back(std::move(v));
    const int rc = RunCashFlowStatement(*this, f.ls_uId != 0 ? withId : withoutId, bound);
    if (rc == 0 && db)
        f.ls_uId = static_cast<int>(sqlite3_last_insert_rowid(db));
    return rc;
}

int CDBLocal::ReplaceCashFlow(const CashFlowRec& f)
{
    // The row whole, as sent: no arrears on it.
    static const ColumnSet<CashFlowRec> id = CashFlowColumns().Select(kInCache | kCashFlowId);
    const ColumnSet<CashFlowRec>& values = CashFlowFileValues();
    // REPLACE removes a row with the same key and inserts a new one, so a column not listed, such
    // as the date left out of CashFlowFileValues, takes the table's default instead of its former
    // value.
    static const std::string sql = "replace into liushui(" + id.CacheList() + ", uAsync, fQianKuan, strQKYuanYin, " +
                                   values.CacheList() + ") VALUES(" + ColumnMarks(id.Size()) + ", 0, 0.0, '', " +
                                   ColumnMarks(values.Size()) + ");";
    AutoOpen open(*this);
    if (!db)
        return NotOpen();
    std::vector<ColumnValue> bound = id.CacheValues(f);
    for (ColumnValue& v : values.CacheValues(f))
        bound.push_back(std::move(v));
    return RunCashFlowStatement(*this, sql, bound);
}

int CDBLocal::QueryCashFlow(std::vector<std::unique_ptr<CashFlowRec>>& list, const QString& from, const QString& to,
                            const QString& text)
{
    // Both limits are exclusive and compared as text, so from and to must be written in the same
    // form as shijian: an entry stamped exactly at either limit is left out.
    std::string sql = SqlText("select * from liushui where shijian > '%q' and shijian <'%q'", WideToUtf8(from).c_str(),
                              WideToUtf8(to).c_str());
    if (!text.isEmpty()) {
        const std::string t = WideToUtf8(text);
        // The parentheses keep the "or" inside the time range; without them, each entry with a
        // matching name would be found whatever its time.
        sql += SqlText(" and (mem_cid like '%%%q%%' or mem_name like '%%%q%%')", t.c_str(), t.c_str());
    }
    SqliteTable table;
    int rows = 0, cols = 0;
    QString message;
    if (GetTableUtf8(sql, table, rows, cols, message) != 0) {
        lastError = message;
        return 1;
    }
    // Row 0 holds the column names that CashFlowFromOldRow looks up, so entries start at row 1.
    // The records hold their own texts and remain valid once the table is freed.
    for (int r = 1; r <= rows; ++r)
        list.push_back(std::make_unique<CashFlowRec>(CashFlowFromOldRow(table.get(), cols, r)));
    return 0;
}
