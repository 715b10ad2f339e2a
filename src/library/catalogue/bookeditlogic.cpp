/*
 * Carries a book copy between its record and the editor's form, checks the form, and saves it.
 * CBookSaveAct ties the save together: Check runs CheckBookForm, Write runs SaveBookCopy in one
 * transaction, and Apply hands a newly added publisher to the session. SaveBookCopy builds the
 * record with FormToRecord, settles the publisher and the title link, and only then writes the
 * copy, since the copy refers to both. The cover is handled apart from the transaction: PlanCover
 * decides from the saved record, ApplyCoverCopy changes the local file, and StartCoverUpload sends
 * it from a worker.
 */
#include "library/catalogue/bookeditlogic.h"

#include "data/money.h"

#include "data/store/bookstore.h"
#include "data/store/catalogstore.h"
#include "shell/session.h"

#include "data/cfgini.h"
#include "data/text/pinyin.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "data/store/librarystore.h"
#include "platform/appdir.h"
#include "platform/worker.h"
#include "ui/httpclient.h"
#include "ui/msgtexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Counted after trimming, as the barcode is also stored trimmed.
constexpr int kBarcodeMax = 20;
const QString kSerious = QStringLiteral("严肃点");

double Number(const QString& text)
{
    return LeadingDouble(WideToUtf8(text.trimmed()).c_str());
}

// The typed price: to the cent where it is an amount; any other text by the C library's rule.
float PriceOf(const QString& text)
{
    Money price;
    if (Money::FromTyped(text, price) == TypedMoney::Amount)
        return price.ToRecord();
    return static_cast<float>(Number(text));
}

QString PriceText(double price)
{
    return QString::fromStdString(StrFormat("%.2f", price));
}

QString DiscountText(float discount)
{
    // QString::number gives six significant digits by default, which hides the float's rounding:
    // 0.85 widened to a double is 0.8500000238, yet it shows as 0.85.
    return QString::number(static_cast<double>(discount));
}

// The name must match exactly, case included. Empty slots in the list are skipped, and the record
// returned still belongs to the list.
const PublisherRec* KnownPublisher(const std::vector<std::unique_ptr<PublisherRec>>& list, const QString& name)
{
    for (const auto& p : list)
        if (p && p->ps_strName == name)
            return p.get();
    return nullptr;
}

} // namespace

QString BookEditTitle(BookEditMode mode)
{
    switch (mode) {
    case BookEditMode::Add:
        return QStringLiteral("录入图书信息");
    case BookEditMode::Modify:
        return QStringLiteral("修改图书信息");
    case BookEditMode::View:
        // View leaves the switch for the last return, which also serves a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("查看图书信息");
}

QString ReadAgeText(int index)
{
    static const char16_t* const kTexts[kReadAgeCount] = {u"0-2岁", u"3-6岁", u"7-9岁", u"10岁以上"};
    // An index outside 0..3 gives an empty text instead of reading past the table; index 1 gives
    // the second group, 3-6.
    return index >= 0 && index < kReadAgeCount ? QString::fromUtf16(kTexts[index]) : QString();
}

BookForm FormFromRecord(const LibBookRec& r)
{
    BookForm f;
    f.barcode = r.lbk_strTiaoma;
    f.title = r.bk_strName;
    f.keywords = r.bk_strKeyWord;
    f.author = r.bk_strAuthor;
    f.series = r.bk_strCongBian;
    f.pubDate = r.bk_strPubDate;
    f.issn = r.bk_strGjISSN;
    f.cn = r.bk_strGnCn;
    f.sponsor = r.bk_strZhuBanDw;
    f.price = PriceText(r.bk_dPrice);
    f.discount = DiscountText(r.lbk_fZheKou);
    // A stored group of 4 or more shows as group 0, and saving the form then writes 0 to the
    // record.
    f.readAge = r.bk_cReadAge < kReadAgeCount ? r.bk_cReadAge : 0;
    f.remark = r.lbk_strRemark;
    f.summary = r.bk_strJianJie;
    QString isbn = r.bk_strISBN;
    // An ISBN worked out from the barcode is treated like a stored one from here on, so saving the
    // form also writes it into the record.
    if (isbn.isEmpty())
        isbn = IsbnOfBarcode(r.lbk_strTiaoma);
    // An ISBN beginning with 978 goes to the visible field and the look-up text. One beginning
    // with 7 goes to hiddenIsbn, and the title is what will be looked up.
    if (isbn.startsWith(QLatin1String("97"))) {
        f.isbn = isbn;
        f.lookupText = isbn;
    } else {
        f.hiddenIsbn = isbn;
        f.lookupText = r.bk_strName;
    }
    // A category is identified by its text code, so the id stays 0; the attachment below likewise
    // carries only text. FormToRecord reads back just the text of both.
    f.category = {0, r.lbk_strBkClsId};
    f.categoryName = r.bkCls_strName;
    f.press = {r.bk_uPressId, r.ps_strName};
    f.shelf = {r.lbk_uShuJiaId, r.strShelfName};
    f.variants[kVarHoldingType] = {r.bk_uGclxId, r.strGclxName};
    f.variants[kVarPeriodicity] = {r.bk_cCbZhouQi, r.strCbZhouQiName};
    f.variants[kVarLanguage] = {r.bk_cLanguageId, r.strLanguageName};
    f.variants[kVarAttachment] = {0, r.bk_strFuJian};
    f.variants[kVarFormat] = {r.bk_cKaiBen, r.strKaiBenName};
    f.variants[kVarEdition] = {r.bk_uPubBanCi, r.strPubBanCiName};
    return f;
}

BookEditRules BookEditRules::FromCfg()
{
    // The values fill the members by position, so their order must follow the declaration: shelf,
    // category, author, press, price.
    return {CfgBookEditRequiresShelf(), CfgBookEditRequiresCategory(), CfgBookEditRequiresAuthor(),
            CfgBookEditRequiresPress(), CfgBookEditRequiresPrice()};
}

// The first failing test ends the check, so the order of the tests decides which message the clerk
// sees when several fields are wrong.
std::optional<BookFormComplaint> CheckBookForm(const BookForm& f, const BookEditRules& rules)
{
    if (f.barcode.trimmed().size() > kBarcodeMax)
        return BookFormComplaint{QStringLiteral("条码最大长度不能超过20"), QStringLiteral("粗错了")};
    if (f.title.trimmed().isEmpty())
        return BookFormComplaint{QStringLiteral("亲，连书名都懒得填，你确定你不是来捣乱的^_^ ??"), kSerious};
    // Only asked for when the price is required. Without the rule an empty or zero price gets past
    // this test.
    if (rules.price && Number(f.price) <= 0)
        return BookFormComplaint{QStringLiteral("亲，图书定价不能为0 哦，请耐心填写！"), kSerious};
    // A price is never rounded to a cent the clerk did not type.
    Money price;
    // Text that is no number at all passes here, and PriceOf later stores what Number makes of it.
    // Every other form that is not an exact amount is refused, with a message that fits the kind.
    if (const TypedMoney typed = Money::FromTyped(f.price, price);
        typed != TypedMoney::Amount && typed != TypedMoney::NotANumber)
        return BookFormComplaint{TypedMoneyRefusal(typed, QStringLiteral("定价"), f.price), kTipCaption};
    if (rules.author && f.author.trimmed().isEmpty())
        return BookFormComplaint{QStringLiteral("作者必须填写哦"), kTipCaption};
    // Judged by the id, since FormToRecord drops a shelf text that has no id.
    if (rules.shelf && f.shelf.id == 0)
        return BookFormComplaint{QStringLiteral("为方便大家工作，请耐心【选择】书架信息哦"), kTipCaption};
    if (rules.category && f.category.text.isEmpty())
        return BookFormComplaint{QStringLiteral("必须【选择】图书分类"), kTipCaption};
    // Either a chosen publisher or a typed name will do, because SaveBookCopy can find or add a
    // publisher by name.
    if (rules.press && f.press.id == 0 && f.press.text.trimmed().isEmpty())
        return BookFormComplaint{QStringLiteral("必须【选择】/【填写】出版社"), kTipCaption};
    if (Number(f.discount) > 1)
        return BookFormComplaint{QStringLiteral("折扣请填大于0小于1的数"), kTipCaption};
    return std::nullopt;
}

void FormToRecord(const BookForm& f, LibBookRec& r, bool addMode)
{
    if (addMode)
        r.lbk_uId = 0;
    // autoBarcode counts in add mode only; a modified copy always takes the barcode from the form.
    r.lbk_strTiaoma = addMode && f.autoBarcode ? QString() : f.barcode.trimmed();
    // Compared before the record's title is overwritten and without trimming, so even an added
    // space counts as a change. The zero link makes SaveBookCopy link the title again.
    if (f.title != r.bk_strName) {
        r.bk_strName = f.title;
        r.lbk_uPubBkId = 0;
    }
    r.bk_uGclxId = f.variants[kVarHoldingType].id;
    r.strGclxName = f.variants[kVarHoldingType].text;
    r.lbk_strBkClsId = f.category.text;
    r.bkCls_strName = f.categoryName;
    r.bk_strKeyWord = f.keywords;
    r.bk_strAuthor = f.author;
    // A stored ISBN the form keeps out of sight is not lost by saving the form.
    r.bk_strISBN = f.isbn.trimmed().isEmpty() ? f.hiddenIsbn : f.isbn.trimmed();
    r.bk_strCongBian = f.series;
    r.bk_uPubBanCi = f.variants[kVarEdition].id;
    r.strPubBanCiName = f.variants[kVarEdition].text;
    r.bk_strPubDate = f.pubDate;
    r.bk_strGjISSN = f.issn;
    r.bk_strGnCn = f.cn;
    r.bk_cCbZhouQi = static_cast<std::uint8_t>(f.variants[kVarPeriodicity].id);
    r.strCbZhouQiName = f.variants[kVarPeriodicity].text;
    r.bk_strZhuBanDw = f.sponsor;
    r.lbk_fZheKou = static_cast<float>(Number(f.discount));
    r.bk_cLanguageId = f.variants[kVarLanguage].id;
    r.strLanguageName = f.variants[kVarLanguage].text;
    r.bk_cKaiBen = f.variants[kVarFormat].id;
    r.strKaiBenName = f.variants[kVarFormat].text;
    r.bk_strFuJian = f.variants[kVarAttachment].text;
    r.bk_dPrice = PriceOf(f.price);
    // The range is tested before the narrowing cast, as a value such as 256 would otherwise turn
    // into 0 and -1 into 255.
    r.bk_cReadAge = static_cast<std::uint8_t>(f.readAge >= 0 && f.readAge < kReadAgeCount ? f.readAge : 0);
    r.lbk_strRemark = f.remark;
    r.bk_strJianJie = f.summary;
    r.lbk_uShuJiaId = f.shelf.id;
    // Without a shelf id the name is cleared too, so the record never names a shelf it does not
    // point to.
    r.strShelfName = f.shelf.id != 0 ? f.shelf.text : QString();
}

BookSaveResult SaveBookCopy(CDBRemote& store, const BookSaveInput& in,
                            const std::vector<std::unique_ptr<PublisherRec>>& knownPublishers)
{
    BookSaveResult out;
    const bool add = in.mode == BookEditMode::Add;
    LibBookRec rec;
    std::unique_ptr<PublisherRec> added;
    bool hadPicture = false;
    // Keeps the message for the caller and makes sure the code is not 0, so that a step reported
    // as failed cannot be taken for a success by RunTransaction.
    const auto fail = [&](int rc, const QString& text, const QString& caption) {
        out.error = text;
        out.caption = caption;
        return rc != 0 ? rc : 1;
    };
    // Run again whole after a deadlock: every attempt starts from the input.
    const int rc = RunTransaction(store, [&]() -> int {
        // Ids and links set by an attempt that was rolled back must not leak into the next one, so
        // the record and the added publisher both start afresh.
        rec = add ? LibBookRec{} : in.record;
        added.reset();
        if (add) {
            rec.lbk_uLibId = in.branchId;
            rec.lbk_uAddOperId = in.operatorId;
        }
        FormToRecord(in.form, rec, add);
        // Has to follow FormToRecord, which puts the form's title into the record.
        rec.bk_strJianPin = PinyinInitials(rec.bk_strName);

        const QString pressName = in.form.press.text.trimmed();
        // Cleared first, then filled in one of two ways: a chosen id is used as it is, a typed
        // name is resolved to an id. With neither, the copy is left without a publisher.
        rec.bk_uPressId = 0;
        rec.ps_strName.clear();
        if (in.form.press.id != 0) {
            rec.bk_uPressId = in.form.press.id;
            rec.ps_strName = in.form.press.text;
        } else if (!pressName.isEmpty()) {
            int id = 0;
            // The list in memory is tried first and spares a query; the server is asked only for a
            // name missing there.
            if (const PublisherRec* known = KnownPublisher(knownPublishers, pressName)) {
                id = known->ps_uId;
            } else if (const int found = CLibraryStore(store).FindPressByName(pressName, id); found != 0) {
                return fail(found, store.GetLastErrorText(), QStringLiteral("出版社插入失败"));
            }
            // Still 0 when neither the list nor the server has the name, so the publisher is added
            // within this transaction and disappears again if a later step fails.
            if (id == 0) {
                added = std::make_unique<PublisherRec>();
                added->ps_strName = pressName;
                added->ps_strJianPin = PinyinInitials(pressName);
                if (const int r = CCatalogStore(store).AddPress(*added); r != 0)
                    return fail(r, store.GetLastErrorText(), QStringLiteral("出版社插入失败"));
                id = added->ps_uId;
            }
            rec.bk_uPressId = id;
            rec.ps_strName = pressName;
        }

        // 0 for a new copy and after a changed title. It has to be settled before the copy is
        // written, since the copy is stored with this link.
        if (rec.lbk_uPubBkId == 0) {
            if (const int r = CBookStore(store).LinkPubBook(rec); r != 0)
                return fail(r, store.GetLastErrorText(), QStringLiteral("提示"));
        }
        // Read after linking, which may change the title, and before the flag is raised below. If
        // it was 0 and a cover is shown, the record says 1 while titleHadPicture stays false,
        // which lets PlanCover send the file.
        hadPicture = rec.lbk_hasPic != 0;
        if (in.hasCover)
            rec.lbk_hasPic = 1;

        if (!add) {
            // Both the copy as the page held it and the new one are passed. Only the message about
            // a change made elsewhere is shown as it came; any other error becomes the general
            // text.
            if (const int r = CBookStore(store).UpdateEditedBookCopy(in.record, rec); r != 0) {
                const QString stale = ChangedElsewhereText(QStringLiteral("图书"));
                return fail(r, store.GetLastErrorText() == stale ? stale : QStringLiteral("更新失败"),
                            QStringLiteral("提示"));
            }
            return 0;
        }
        // Set for a new copy only; a modified one keeps the company already in its record.
        rec.lbk_uCompId = in.companyId;
        if (const int r = CBookStore(store).AddBookCopy(rec); r != 0)
            return fail(r, store.GetLastErrorText(), QStringLiteral("添加图书失败"));
        return 0;
    });
    out.rc = rc;
    if (rc != 0) {
        // No message means that fail never ran, so the error arose outside the steps above and the
        // store's own text is used.
        if (out.error.isEmpty()) {
            out.error = store.GetLastErrorText();
            out.caption = add ? QStringLiteral("添加图书失败") : QStringLiteral("提示");
        }
        return out;
    }
    // Handed over only on success: after a failure the result holds an empty record and no
    // publisher.
    out.record = std::move(rec);
    out.newPublisher = std::move(added);
    out.titleHadPicture = hadPicture;
    return out;
}

QString BookPictureFolder()
{
    // The closing slash is part of the result, because the functions below append names to it
    // directly.
    return QDir(g_appDir).filePath(QStringLiteral("pic")) + QLatin1Char('/');
}

QString BookThumbnailFolder()
{
    return BookPictureFolder() + QStringLiteral("tmp/");
}

QString BookTempPictureFile()
{
    return BookPictureFolder() + QStringLiteral("TMP_PIC.JPG");
}

CoverPlan PlanCover(const LibBookRec& saved, const QString& shownPicture, bool changed, bool hadPicture)
{
    CoverPlan plan;
    plan.coverFile = saved.CoverFileName(BookPictureFolder());
    // Without a cover file name nothing is planned: no copy and no upload.
    if (plan.coverFile.isEmpty())
        return plan;
    const bool shownExists = !shownPicture.isEmpty() && QFileInfo::exists(shownPicture);
    // Absolute paths are compared so that a cover already in its place is not copied onto itself.
    // ApplyCoverCopy removes the target first, which would then destroy the source.
    plan.copyShown =
        shownExists && QFileInfo(shownPicture).absoluteFilePath() != QFileInfo(plan.coverFile).absoluteFilePath();
    const bool haveFile = plan.copyShown || QFileInfo::exists(plan.coverFile);
    // An unchanged picture goes up only if the title had none. With changed false and hadPicture
    // true nothing is sent, even though the file exists.
    plan.upload = haveFile && (changed || !hadPicture);
    return plan;
}

bool ApplyCoverCopy(const CoverPlan& plan, const QString& shownPicture)
{
    if (!plan.copyShown)
        return true;
    QDir().mkpath(QFileInfo(plan.coverFile).absolutePath());
    // QFile::copy does not overwrite, so the old cover has to be removed first. If it cannot be,
    // it stays and the copy is reported as failed.
    if (QFile::exists(plan.coverFile) && !QFile::remove(plan.coverFile))
        return false;
    return QFile::copy(shownPicture, plan.coverFile);
}

QString CoverUploadUrl()
{
    return PictureUploadUrl(PictureServerAddress(), QString::fromLatin1(kPictureUploadPath));
}

bool RunCoverUpload(const CoverUploadJob& job)
{
    if (job.url.isEmpty() || job.titleId == 0)
        return false;
    return UploadPictureToUrl(job.url, job.filePath, QString::number(job.titleId), true);
}

void StartCoverUpload(WindowHandle window, CoverUploadJob job)
{
    // The job is moved into the worker, so nothing of the caller's is touched later. A result is
    // posted after a failed upload too, with ok false and the title id it belongs to.
    StartWorker([window, job = std::move(job)] {
        const CoverUploadResult result{job.titleId, RunCoverUpload(job)};
        PostUm(window, UM_LOAD_DONE, static_cast<quintptr>(kCoverUploadStage), 0, result);
    });
}

ActMessage CBookSaveAct::Check(const CSession& /*session*/)
{
    if (const auto complaint = CheckBookForm(m_input.form, m_rules))
        return {complaint->text, complaint->caption, MB_OK};
    return {};
}

int CBookSaveAct::Write(CDBRemote& store, QString& failure)
{
    // Without a cache the list is empty, and a typed publisher is then looked up on the server.
    // The whole result stays in m_saved for Apply and Saved.
    static const RecordList<PublisherRec> kNone;
    m_saved = SaveBookCopy(store, m_input, Session().HasCache() ? Session().Cache().publishers : kNone);
    failure = m_saved.error;
    return m_saved.rc;
}

// When the session returns no record, m_publisher points into m_saved, so that pointer is good
// only while this act lives and Write is not run again.
void CBookSaveAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    // Without a cache the record made by the save is the one the page shows.
    if (m_saved.newPublisher)
        if (!(m_publisher = session.AddPublisher(*m_saved.newPublisher)))
            m_publisher = m_saved.newPublisher.get();
}
