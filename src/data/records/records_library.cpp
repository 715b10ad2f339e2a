/*
 * Turns database rows into the records of the library desk, and keeps the entries of a member's
 * cart. Copies, loans and sales each have one column table whose flags say which columns a read or
 * a write takes; the readers pick their subset from it once and reuse it, while shared titles and
 * rows of the older database are read column by column by name. A copy can become a shared title,
 * which later copies complete, or together with a member's card a new loan. Cart entries hold
 * their own records, and a cart makes its list only when the first entry arrives.
 */
#include "data/records/records_library.h"

#include "data/records/columntable.h"
#include "data/dbbase.h"
#include "data/text/textutil.h"
#include "data/records/records_cards.h"
#include "platform/clock.h"

#include <algorithm>

// The flags decide what each statement touches. The keys, both add dates, the loan counter and the
// member holding the copy carry kWhole without kEdit, so an edit leaves them as they are, while
// the picture flag and the discount are written by an edit only. A name that a query joins in has
// kJoined and neither write flag.
const ColumnTable<LibBookRec>& CopyColumns()
{
    using R = LibBookRec;
    constexpr unsigned kEdit = kCopyEdited, kWhole = kCopyWhole, kBoth = kCopyEdited | kCopyWhole;
    // Built on the first call and kept until the program ends, so the column sets picked from it
    // can be static as well.
    static const ColumnTable<R> table("libBook", nullptr, nullptr,
        {
            Col<&R::lbk_uId>("lbk_uId", kOnServer | kKeyColumn | kWhole),
            Col<&R::lbk_uPubBkId>("lbk_uPubBkId", kOnServer | kBoth),
            Col<&R::lbk_uCompId>("lbk_uCompId", kOnServer | kKeyColumn | kOwnerColumn | kWhole),
            Col<&R::lbk_uLibId>("lbk_uLibId", kOnServer | kKeyColumn | kWhole),
            Col<&R::lbk_strTiaoma>("lbk_strTiaoma", kOnServer | kBoth),
            Col<&R::lbk_uShuJiaId>("lbk_uShuJiaId", kOnServer | kBoth),
            Col<&R::strShelfName>("strShelfName", kJoined),
            Col<&R::lbk_uBkStatu>("lbk_uBkStatu", kOnServer | kBoth),
            Col<&R::bk_strISBN>("bk_strISBN", kOnServer | kBoth),
            Col<&R::bk_strName>("bk_strName", kOnServer | kBoth),
            Col<&R::bk_strJianPin>("bk_strJianPin", kOnServer | kBoth),
            Col<&R::lbk_strBkClsId>("lbk_strBkClsId", kOnServer | kBoth),
            Col<&R::bkCls_strName>("bkCls_strName", kJoined),
            Col<&R::bk_strTag>("bk_strTag", kOnServer | kBoth),
            Col<&R::bk_uGclxId>("bk_uGclxId", kOnServer | kBoth),
            Col<&R::bk_strAuthor>("bk_strAuthor", kOnServer | kBoth),
            RealCol<&R::bk_dPrice>("bk_dPrice", 2, 2, kOnServer | kBoth),
            Col<&R::bk_uPressId>("bk_uPressId", kOnServer | kBoth),
            Col<&R::ps_strName>("ps_strName", kJoined),
            Col<&R::bk_strPubDate>("bk_strPubDate", kOnServer | kBoth),
            Col<&R::bk_strKeyWord>("bk_strKeyWord", kOnServer | kBoth),
            Col<&R::bk_strCongBian>("bk_strCongBian", kOnServer | kBoth),
            Col<&R::bk_uPubBanCi>("bk_uPubBanCi", kOnServer | kBoth),
            Col<&R::bk_strGjISSN>("bk_strGjISSN", kOnServer | kBoth),
            Col<&R::bk_strGnCn>("bk_strGnCn", kOnServer | kBoth),
            Col<&R::bk_cCbZhouQi>("bk_cCbZhouQi", kOnServer | kBoth),
            Col<&R::bk_strZhuBanDw>("bk_strZhuBanDw", kOnServer | kBoth),
            Col<&R::bk_cLanguageId>("bk_cLanguageId", kOnServer | kBoth),
            Col<&R::bk_cKaiBen>("bk_cKaiBen", kOnServer | kBoth),
            Col<&R::bk_strFuJian>("bk_strFuJian", kOnServer | kBoth),
            Col<&R::bk_strAddDate>("bk_strAddDate", kOnServer | kWhole),
            Col<&R::bk_strJianJie>("bk_strJianJie", kOnServer | kBoth),
            Col<&R::bk_cReadAge>("bk_cReadAge", kOnServer | kBoth),
            Col<&R::lbk_uLockMemId>("lbk_uLockMemId", kOnServer | kWhole),
            // A hold time is never written: a DATETIME column refuses an empty text.
            Col<&R::lbk_tmLockTime>("lbk_tmLockTime", kOnServer),
            Col<&R::lbk_uBrowTimes>("lbk_uBrowTimes", kOnServer | kWhole),
            Col<&R::lbk_strAddDate>("lbk_strAddDate", kOnServer | kWhole),
            Col<&R::lbk_uAddOperId>("lbk_uAddOperId", kOnServer | kWhole),
            Col<&R::lbk_strEditDate>("lbk_strEditDate", kOnServer | kWhole),
            Col<&R::lbk_uEditOperId>("lbk_uEditOperId", kOnServer | kBoth),
            Col<&R::lbk_strRemark>("lbk_strRemark", kOnServer | kBoth),
            // Read so that a copy written back unchanged keeps its picture flag.
            Col<&R::lbk_hasPic>("lbk_hasPic", kOnServer | kEdit),
            Col<&R::lbk_uTuiJian>("lbk_uTuiJian", kOnServer),
            Col<&R::lbk_strTuiJianReason>("lbk_strTuiJianReason", kOnServer),
            Col<&R::lNum>("lNum", kJoined),
            RealCol<&R::lbk_fZheKou>("lbk_fZheKou", 6, 6, kOnServer | kEdit),
        });
    return table;
}

LibBookRec LibBookRec::FromRemoteRow(const dbRow& r)
{
    // No flag is asked for, so the set also takes the joined names and the columns that are read
    // but not written, such as the hold time and the recommendation.
    static const ColumnSet<LibBookRec> read = CopyColumns().Select(0);
    LibBookRec b;
    read.Read(b, r);
    return b;
}

LibBookRec LibBookRec::CopyFrom(const LibBookRec& other)
{
    // Everything is copied first and four fields are then reset, so a field added to the record
    // travels along unless it is reset here. The agreed price and the member of a hold do travel
    // along.
    LibBookRec b = other;
    b.lbk_uTuiJian = 0;
    b.lbk_strTuiJianReason.clear();
    b.strAddOperName.clear();
    b.lNum = 0;
    return b;
}

QString LibBookRec::CoverFileName(const QString& folder) const
{
    if (lbk_uPubBkId == 0)
        return QString();
    // The folder is joined as it stands and must bring its own separator: "covers/" and title 42
    // give "covers/42.jpg". The name comes from the title id, so the copies of one title share one
    // picture.
    return folder + QString::number(lbk_uPubBkId) + QStringLiteral(".jpg");
}

// ---- shared titles ----

QString IsbnOfBarcode(const QString& barcode)
{
    // Only the ASCII digits count, and an empty text is not a number. The second rule refuses a
    // barcode that ends in a bare dash, such as "9787111111111-".
    const auto digits = [](QStringView text) {
        return !text.isEmpty() &&
               std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    // For a barcode under 13 characters left() gives the shorter text, which the size test below
    // turns away.
    const QStringView isbn = QStringView(barcode).left(13);
    if (isbn.size() != 13 || !isbn.startsWith(u"978") || !digits(isbn))
        return QString();
    if (barcode.size() == 13)
        return barcode;
    // The barcode is longer than 13 here, so index 13 exists. "9787111111111-12" has the dash
    // there and the number 12 behind it, and gives "9787111111111". "97871111111112" has a digit
    // there instead and gives an empty text.
    if (barcode[13] == u'-' && digits(QStringView(barcode).mid(14)))
        return isbn.toString();
    return QString();
}

// Both corrections to the copy come before the title is filled, so copy and title end up with the
// same date and ISBN. bk_uGclxId, bk_uKaiBen, bk_strCbZhouQi and bk_strReadAge are not carried
// over and keep their defaults.
PubBookRec PubBookRec::FromLibBook(LibBookRec& copy)
{
    // These are the four letters as text, not a null value, so a test with isEmpty() would take
    // them for a date.
    if (copy.bk_strPubDate == QLatin1String("NULL"))
        copy.bk_strPubDate.clear();
    // An ISBN already present wins over the barcode. Without one, barcode "9787111111111-2" gives
    // the copy "9787111111111", and a barcode that carries none leaves it empty.
    if (copy.bk_strISBN.isEmpty())
        copy.bk_strISBN = IsbnOfBarcode(copy.lbk_strTiaoma);

    PubBookRec t;
    // Still 0 when the copy is not linked to a title yet.
    t.bk_uId = copy.lbk_uPubBkId;
    t.bk_strName = copy.bk_strName;
    t.bk_strJianPin = copy.bk_strJianPin;
    t.bk_strTag = copy.bk_strTag;
    t.bk_strAuthor = copy.bk_strAuthor;
    t.bk_dPrice = copy.bk_dPrice;
    t.bk_uPublishId = copy.bk_uPressId;
    t.bk_strPubDate = copy.bk_strPubDate;
    t.bk_strKeyWord = copy.bk_strKeyWord;
    t.bk_strISBN = copy.bk_strISBN;
    t.bk_strCongBian = copy.bk_strCongBian;
    t.bk_uPubBanCi = copy.bk_uPubBanCi;
    t.bk_strGjISSN = copy.bk_strGjISSN;
    t.bk_strGnCn = copy.bk_strGnCn;
    t.bk_strZhuBanDw = copy.bk_strZhuBanDw;
    // The title keeps the language in eight bits, so only ids from 0 to 255 come through
    // unchanged.
    t.bk_cLanguage = static_cast<std::uint8_t>(copy.bk_cLanguageId);
    t.bk_strFuJian = copy.bk_strFuJian;
    t.bk_strJianJie = copy.bk_strJianJie;
    // The title gets its own add date from NowText; the copy's bk_strAddDate is not taken over.
    NowText(0, t.bk_strAddDate, 0);
    // Opens the title to MergeMissing, which does nothing while the status is 0.
    t.bk_uBkStatu = 1;
    return t;
}

// There is no column table for titles, so a column added to or renamed in the queries has to be
// followed here by hand.
PubBookRec PubBookRec::FromRemoteRow(const dbRow& r)
{
    PubBookRec t;
    t.bk_uId = r.GetInt("bk_uId");
    t.bk_strName = r.GetString("bk_strName");
    // Tag and holding type are read too: a merge must see that they are already set.
    t.bk_strTag = r.GetString("bk_strTag");
    t.bk_uGclxId = r.GetInt("bk_uGclxId");
    t.bk_strAuthor = r.GetString("bk_strAuthor");
    t.bk_dPrice = r.GetFloat("bk_dPrice");
    t.bk_uPublishId = r.GetInt("bk_uPublishId");
    t.bk_strPubDate = r.GetString("bk_strPubDate");
    t.bk_strKeyWord = r.GetString("bk_strKeyWord");
    t.bk_strISBN = r.GetString("bk_strISBN");
    // Only the prefix is tested, not the length or the digits, which is looser than IsbnOfBarcode:
    // "978-7" is kept here.
    if (!t.bk_strISBN.startsWith(QLatin1String("978")))
        t.bk_strISBN.clear();
    t.bk_strCongBian = r.GetString("bk_strCongBian");
    t.bk_uPubBanCi = r.GetInt("bk_uPubBanCi");
    t.bk_strGnCn = r.GetString("bk_strGnCn");
    t.bk_strCbZhouQi = r.GetString("bk_strCbZhouQi");
    t.bk_strZhuBanDw = r.GetString("bk_strZhuBanDw");
    t.bk_cLanguage = static_cast<std::uint8_t>(r.GetInt("bk_cLanguage"));
    t.bk_uKaiBen = r.GetInt("bk_uKaiBen");
    t.bk_strFuJian = r.GetString("bk_strFuJian");
    t.bk_strAddDate = r.GetString("bk_strAddDate");
    t.bk_strJianJie = r.GetString("bk_strJianJie");
    t.bk_strRemark = r.GetString("bk_strRemark");
    t.bk_strReadAge = r.GetString("bk_strReadAge");
    t.bk_uSupLib = r.GetInt("bk_uSupLib");
    // A query whose titles are to be merged must select this column, since MergeMissing goes by
    // it.
    t.bk_uBkStatu = r.GetInt("bk_uBkStatu");
    t.bk_hasPic = r.GetInt("bk_hasPic");
    return t;
}

namespace {
// Fills one field from the other record, without ever replacing a value that is already set, and
// tells whether it did.
template <class T>
bool TakeIfMissing(T& mine, const T& theirs)
{
    // T{} stands for missing: 0 for a number, empty for a text, and Qt treats a null and an empty
    // QString as equal. Mine 0 and theirs 5 gives 5 and true; mine 3 and theirs 5 keeps 3 and
    // gives false; 0 on both sides gives false, so no change is reported when no value arrived.
    if (mine != T{} || theirs == T{})
        return false;
    mine = theirs;
    return true;
}
} // namespace

// Values already set win, so the order in which copies are merged matters: the first one to bring
// an author decides it. Name, pinyin initials, ISBN and publication date are left alone even when
// they are empty.
bool PubBookRec::MergeMissing(const PubBookRec& o)
{
    if (bk_uBkStatu == 0)
        return false;
    bool changed = false;
    // The |= runs every call whatever came before. Joining the calls with || would stop at the
    // first field filled and leave the later ones empty.
    changed |= TakeIfMissing(bk_strTag, o.bk_strTag);
    changed |= TakeIfMissing(bk_uGclxId, o.bk_uGclxId);
    changed |= TakeIfMissing(bk_strAuthor, o.bk_strAuthor);
    // A price of 0 or less counts as missing, which TakeIfMissing cannot express: it would keep a
    // price of -1 as a set value. Here -1 and an offered 25 give 25, while an offered 0 changes
    // nothing.
    if (bk_dPrice <= 0 && o.bk_dPrice > 0) {
        bk_dPrice = o.bk_dPrice;
        changed = true;
    }
    changed |= TakeIfMissing(bk_uPublishId, o.bk_uPublishId);
    changed |= TakeIfMissing(bk_strKeyWord, o.bk_strKeyWord);
    changed |= TakeIfMissing(bk_strCongBian, o.bk_strCongBian);
    changed |= TakeIfMissing(bk_uPubBanCi, o.bk_uPubBanCi);
    changed |= TakeIfMissing(bk_strGjISSN, o.bk_strGjISSN);
    changed |= TakeIfMissing(bk_strGnCn, o.bk_strGnCn);
    changed |= TakeIfMissing(bk_strZhuBanDw, o.bk_strZhuBanDw);
    changed |= TakeIfMissing(bk_cLanguage, o.bk_cLanguage);
    changed |= TakeIfMissing(bk_uKaiBen, o.bk_uKaiBen);
    changed |= TakeIfMissing(bk_strFuJian, o.bk_strFuJian);
    changed |= TakeIfMissing(bk_strJianJie, o.bk_strJianJie);
    return changed;
}

// The dates carry kNullWhenEmpty because an empty one is normal: a loan still out has no return
// date. kLoanUnread and kLoanStamped single out the two columns that some readers skip.
const ColumnTable<BorrowRec>& LoanColumns()
{
    using R = BorrowRec;
    static const ColumnTable<R> table("bkbrow", nullptr, nullptr,
        {
            Col<&R::bkbor_uLsh>("bkbor_uLsh", kOnServer | kKeyColumn),
            Col<&R::bkbor_uCompId>("bkbor_uCompId", kOnServer | kKeyColumn | kOwnerColumn),
            Col<&R::bkbor_uLibId>("bkbor_uLibId", kOnServer | kKeyColumn),
            Col<&R::bkbor_uMemId>("bkbor_uMemId", kOnServer),
            // Written, never read back: a reader takes the member's branch from the member.
            Col<&R::bkbor_uMemLibId>("bkbor_uMemLibId", kOnServer | kLoanUnread),
            Col<&R::bkbor_strMemName>("bkbor_strMemName", kOnServer),
            Col<&R::bkbor_strMemCId>("bkbor_strMemCId", kOnServer),
            Col<&R::bkbor_uBkId>("bkbor_uBkId", kOnServer),
            Col<&R::lbk_uPubBkId>("lbk_uPubBkId", kOnServer),
            Col<&R::bkbor_strBkISBN>("bkbor_strBkISBN", kOnServer),
            Col<&R::bkbor_strBkTiaoMa>("bkbor_strBkTiaoMa", kOnServer),
            Col<&R::bkbor_strBkName>("bkbor_strBkName", kOnServer),
            Col<&R::bkbor_strBrowDate>("bkbor_strBrowDate", kOnServer | kNullWhenEmpty),
            Col<&R::bkbor_strYHuanDate>("bkbor_strYHuanDate", kOnServer | kNullWhenEmpty),
            Col<&R::bkbor_strRetDate>("bkbor_strRetDate", kOnServer | kNullWhenEmpty),
            Col<&R::bkbor_uRenewTime>("bkbor_uRenewTime", kOnServer),
            Col<&R::bkbor_uBrowOper>("bkbor_uBrowOper", kOnServer),
            Col<&R::bkbor_strRenewOper>("bkbor_strRenewOper", kOnServer),
            Col<&R::bkbor_uRetunOper>("bkbor_uRetunOper", kOnServer),
            Col<&R::bkbor_uBkStau>("bkbor_uBkStau", kOnServer),
            Col<&R::bkbor_strRemark>("bkbor_strRemark", kOnServer),
            // Written by the server's clock (now()) wherever a statement writes it.
            Col<&R::bkbor_strEditDate>("bkbor_strEditDate", kOnServer | kNullWhenEmpty | kLoanStamped),
            // What the loan lists join in.
            Col<&R::strMemPhone>("strMemPhone", kJoined),
            Col<&R::days>("days", kJoined),
            Col<&R::bk_strAuthor>("bk_strAuthor", kJoined),
            Col<&R::strShelfName>("strShelfName", kJoined),
            Col<&R::ps_strName>("ps_strName", kJoined),
        });
    return table;
}

BorrowRec BorrowRec::FromRemoteRow(const dbRow& r)
{
    // The company and the member's branch are left out, so both stay 0 in the record. The edit
    // date is read here, unlike in ReadBorrowRec.
    static const ColumnSet<BorrowRec> read = LoanColumns().Select(kOnServer, kOwnerColumn | kLoanUnread);
    BorrowRec b;
    read.Read(b, r);
    return b;
}

// Three branches come together here and may differ: the copy's, which lends, the member's own from
// the argument, and the card's, kept in uCardLibId. One must not be put in place of another.
BorrowRec BorrowRec::FromCartLine(const LibBookRec& copy, const MemberCardRec& card, int memberBranchId,
                                  int operatorId)
{
    BorrowRec b;
    b.bkbor_uCompId = copy.lbk_uCompId;
    b.bkbor_uLibId = copy.lbk_uLibId;
    b.bkbor_uMemLibId = memberBranchId;
    b.uCardLibId = card.uLibId;
    b.bkbor_uMemId = card.uMemId;
    b.bkbor_strMemName = card.strMemName;
    b.bkbor_strMemCId = card.strMemCId;
    b.uBorrowDays = card.uBorrowDays;
    b.bkbor_uBkId = copy.lbk_uId;
    b.lbk_uPubBkId = copy.lbk_uPubBkId;
    b.bkbor_strBkTiaoMa = copy.lbk_strTiaoma;
    b.bkbor_strBkISBN = copy.bk_strISBN;
    b.bkbor_strBkName = copy.bk_strName;
    // One reading of the clock serves both dates, so a loan made around midnight cannot have its
    // due date counted from another day.
    const QDateTime now = ClockNow();
    b.bkbor_strBrowDate = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Widened before multiplying: 30 days make 2,592,000 seconds, but from 24,856 days on the
    // product would overflow a 32-bit int. The time of day is dropped, so a card with 0 days gives
    // a loan due the same day.
    b.bkbor_strYHuanDate = now.addSecs(static_cast<qint64>(b.uBorrowDays) * 24 * 3600).toString(QStringLiteral("yyyy-MM-dd"));
    b.bkbor_uRenewTime = 0;
    b.bkbor_uBkStau = kBorrowLent;
    b.bkbor_uBrowOper = operatorId;
    b.bkbor_uRetunOper = 0;
    b.bkbor_uLsh = 0;
    return b;
}

// The older view uses other column names, so each field is matched by hand. Company, both
// branches, title id and ISBN are not set and stay 0 or empty.
BorrowRec BorrowRec::FromOldLocalRow(const dbRow& r)
{
    BorrowRec b;
    b.bkbor_uLsh = r.GetInt("bookbor_lsh");
    b.bkbor_uMemId = r.GetInt("bookbor_dzid");
    b.bkbor_uBkId = r.GetInt("bookbor_tsid");
    b.bkbor_strBrowDate = r.GetString("bookbor_djcrq");
    b.bkbor_strYHuanDate = r.GetString("bookbor_dyhrq");
    b.bkbor_strRetDate = r.GetString("bookbor_dhsrq");
    b.bkbor_uRenewTime = r.GetInt("bookbor_ixjcs");
    b.bkbor_uBrowOper = r.GetInt("bookbor_jcczy");
    b.bkbor_strRenewOper = r.GetString("bookbor_xjczy");
    b.bkbor_uRetunOper = r.GetInt("bookbor_ghczy");
    // The stored number is taken over without translation.
    b.bkbor_uBkStau = r.GetInt("bookbor_bookstau");
    b.bkbor_strRemark = r.GetString("bookbor_mbz");
    b.bkbor_strMemCId = r.GetString("bookbor_dzCid");
    b.bkbor_strMemName = r.GetString("bookbor_dzName");
    b.strMemBirth = r.GetString("mem_srm");
    b.strMemPhone = r.GetString("mem_lxdh");
    b.bkbor_strBkTiaoMa = r.GetString("bookbor_tsTiaoMa");
    b.bkbor_strBkName = r.GetString("bookbor_tsName");
    b.strJianPin = r.GetString("book_pym");
    b.bk_strAuthor = r.GetString("book_zz");
    b.ps_strName = r.GetString("publish_mc");
    b.strShelfName = r.GetString("shuJia_name");
    return b;
}

// Reads one row in two passes. The query behind it has to join in the names of the second pass,
// which a plain select of the loan table does not bring.
BorrowRec ReadBorrowRec(const dbRow& r)
{
    static const ColumnSet<BorrowRec> read =
        LoanColumns().Select(kOnServer, kOwnerColumn | kLoanUnread | kLoanStamped);
    // The joined columns are not flagged kOnServer, so the first set does not hold them.
    static const ColumnSet<BorrowRec> joined = LoanColumns().Select(kJoined);
    BorrowRec b;
    read.Read(b, r);
    joined.Read(b, r);
    return b;
}

// Serial, branch, title id, seller and sale date stand outside the edit set, while the refund's
// amount, date and operator are inside it. Recording a refund as an edit therefore keeps who sold
// the copy and when.
const ColumnTable<SaleRec>& SaleColumns()
{
    using R = SaleRec;
    // Holds kOnServer already, unlike the constant of the same name in CopyColumns, so the columns
    // below do not repeat it.
    constexpr unsigned kEdit = kOnServer | kSaleEdited;
    static const ColumnTable<R> table("bkSale", nullptr, nullptr,
        {
            Col<&R::bs_uId>("bs_uId", kOnServer | kKeyColumn | kSaleSerial),
            Col<&R::bs_uCompId>("bs_uCompId", kEdit | kOwnerColumn),
            Col<&R::bs_uLibId>("bs_uLibId", kOnServer | kKeyColumn),
            Col<&R::bs_uBkId>("bs_uBkId", kEdit),
            // Read too, so that a refund's rewrite of the row keeps it.
            Col<&R::bs_uPubId>("bs_uPubId", kOnServer),
            Col<&R::bs_strTiaoMa>("bs_strTiaoMa", kEdit),
            Col<&R::bs_strIsbn>("bs_strIsbn", kEdit),
            Col<&R::bs_strBkName>("bs_strBkName", kEdit),
            Col<&R::bs_strBkJianPin>("bs_strBkJianPin", kEdit),
            Col<&R::bs_uMemId>("bs_uMemId", kEdit),
            Col<&R::bs_strMemName>("bs_strMemName", kEdit),
            Col<&R::bs_strMemCId>("bs_strMemCId", kEdit),
            MoneyCol<&R::bs_dSPrice>("bs_dSPrice", kEdit),
            Col<&R::bs_uStatu>("bs_uStatu", kEdit),
            MoneyCol<&R::bs_dTuiPrice>("bs_dTuiPrice", kEdit),
            Col<&R::bs_strTuiDate>("bs_strTuiDate", kEdit),
            Col<&R::bs_uTuiOper>("bs_uTuiOper", kEdit),
            Col<&R::bs_strMemo>("bs_strMemo", kEdit),
            Col<&R::bs_uSaleOper>("bs_uSaleOper", kOnServer),
            Col<&R::bs_strSaleDate>("bs_strSaleDate", kOnServer | kNullWhenEmpty | kSaleDated),
        });
    return table;
}

SaleRec SaleRec::FromRemoteRow(const dbRow& r)
{
    // Nothing is excluded, so the company is filled too, unlike in the loan readers. The two
    // operator names have no column in the table and stay empty.
    static const ColumnSet<SaleRec> read = SaleColumns().Select(kOnServer);
    SaleRec s;
    read.Read(s, r);
    return s;
}

// ---- member carts ----

CartItem::CartItem(int action, std::unique_ptr<LibBookRec> copy, std::unique_ptr<BorrowRec> loan)
    : m_action(action), m_copy(std::move(copy)), m_loan(std::move(loan))
{
}

// The entry gets its own copy of the record, so later changes to the caller's do not reach the
// cart. The constructor is private and out of reach for make_unique, hence the plain new.
std::unique_ptr<CartItem> CartItem::MakeBorrow(const LibBookRec& copy)
{
    return std::unique_ptr<CartItem>(new CartItem(CART_BORROW, std::make_unique<LibBookRec>(copy), nullptr));
}

// Holds the same kind of record as a borrow entry. Finding Copy() set is not enough to tell the
// two apart; Action() has to be asked.
std::unique_ptr<CartItem> CartItem::MakeBuy(const LibBookRec& copy)
{
    return std::unique_ptr<CartItem>(new CartItem(CART_BUY, std::make_unique<LibBookRec>(copy), nullptr));
}

// Changes made through Loan(), such as setting the return fee, stay in the entry and do not reach
// the caller's loan.
std::unique_ptr<CartItem> CartItem::MakeReturn(const BorrowRec& loan)
{
    return std::unique_ptr<CartItem>(new CartItem(CART_RETURN, nullptr, std::make_unique<BorrowRec>(loan)));
}

// Differs from a return entry by its action number alone.
std::unique_ptr<CartItem> CartItem::MakeRenew(const BorrowRec& loan)
{
    return std::unique_ptr<CartItem>(new CartItem(CART_RENEW, nullptr, std::make_unique<BorrowRec>(loan)));
}

// Afterwards Copy() and Loan() both give null while Action() still answers as before, so whoever
// walks the cart later must test the pointer. A second call does nothing.
void CartItem::FreeRecord()
{
    m_copy.reset();
    m_loan.reset();
}

// The list owns its entries and each entry its record, so pointers taken from the cart end with
// it.
CartItems::~CartItems() = default;

CartItems::List& CartItems::Items() const
{
    // The walks of a cart never filled go over this one, which stays empty.
    static List none;
    // The empty list is shared by all carts without one, so nothing may be added through this
    // reference; push_back makes the cart's own list first. Iterators taken before the first entry
    // belong to the shared list and not to the cart.
    return m_items ? *m_items : none;
}

void CartItems::push_back(std::unique_ptr<CartItem> item)
{
    // A null entry would stop every walk of the cart.
    if (!item)
        return;
    if (!m_items)
        m_items = std::make_unique<List>();
    // The list may move its pointers when it grows, which ends iterators, but the entries stay
    // where they are. A CartItem pointer kept by a caller can still be handed to take().
    m_items->push_back(std::move(item));
}

// Ownership passes to the caller, and the other entries keep their order. After the last entry the
// list remains, empty, which empty() and size() report like no list.
std::unique_ptr<CartItem> CartItems::take(const CartItem* item)
{
    if (!m_items)
        return nullptr;
    // Compares addresses, not contents: an equal entry made separately is not found.
    const auto it = std::find_if(m_items->begin(), m_items->end(), [item](const auto& p) { return p.get() == item; });
    if (it == m_items->end())
        return nullptr;
    // Moved out before the erase, which would otherwise destroy the entry along with its slot.
    std::unique_ptr<CartItem> out = std::move(*it);
    m_items->erase(it);
    return out;
}
