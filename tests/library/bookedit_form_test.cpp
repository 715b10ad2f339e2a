// The book editor's form: the required-field checks as a table, the ISBN rule, and the same
// messages from the form driven offscreen.
#include "library/catalogue/bookeditlogic.h"
#include "library/catalogue/dlgbookinfoedit.h"

#include "data/cfgini.h"
#include "support/app_globals.h"
#include "support/msg_recorder.h"
#include "support/session_scope.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using testsupport::MsgRecorder;

// One row for the field check: the form's values as UTF-8 text, the rules switched on, and the
// text the user should see. A shelfId of 0 stands for no shelf picked.
struct CheckCase {
    const char* name;
    BookEditRules rules;
    const char* barcode;
    const char* title;
    const char* price;
    const char* author;
    int shelfId;
    const char* category;
    const char* press;
    const char* discount;
    const char* message; // "" when the form may be saved
};

// The rows using kNone leave author, shelf, category and publisher empty and still pass, so those
// fields are demanded only by a rule. The barcode, title and discount checks hold without any
// rule.
const BookEditRules kNone{};
const BookEditRules kAll{true, true, true, true, true};

// The test below also picks rows 1, 3 and 6 by position, so add new rows at the end. Each kAll row
// that is refused has one field missing or zero, which ties its message to that field. The barcode
// with blanks is 24 characters long as typed and passes, so the limit of 20 applies after
// trimming.
const CheckCase kCheckCases[] = {
    {"barcode of 20 passes", kNone, "12345678901234567890", "书", "0", "", 0, "", "", "", ""},
    {"barcode of 21 refused", kNone, "123456789012345678901", "书", "0", "", 0, "", "", "", "条码最大长度不能超过20"},
    {"blanks around a barcode do not count", kNone, "  12345678901234567890  ", "书", "", "", 0, "", "", "", ""},
    {"title blank", kNone, "", "   ", "", "", 0, "", "", "", "亲，连书名都懒得填，你确定你不是来捣乱的^_^ ??"},
    {"price 0 without the rule", kNone, "", "书", "0", "", 0, "", "", "", ""},
    {"price 0 with the rule", kAll, "", "书", "0", "张三", 1, "A", "出版社", "", "亲，图书定价不能为0 哦，请耐心填写！"},
    {"author required", kAll, "", "书", "12.5", " ", 1, "A", "出版社", "", "作者必须填写哦"},
    {"shelf required", kAll, "", "书", "12.5", "张三", 0, "A", "出版社", "", "为方便大家工作，请耐心【选择】书架信息哦"},
    {"category required", kAll, "", "书", "12.5", "张三", 1, "", "出版社", "", "必须【选择】图书分类"},
    {"publisher required", kAll, "", "书", "12.5", "张三", 1, "A", "  ", "", "必须【选择】/【填写】出版社"},
    {"everything given", kAll, "", "书", "12.5", "张三", 1, "A", "出版社", "0.8", ""},
    {"discount of exactly 1", kNone, "", "书", "", "", 0, "", "", "1", ""},
    {"discount 1.01", kNone, "", "书", "", "", 0, "", "", "1.01", "折扣请填大于0小于1的数"},
    {"negative discount", kNone, "", "书", "", "", 0, "", "", "-0.5", ""},
};

// Fields that a row has no column for, such as series or remark, keep the defaults of BookForm.
BookForm FormOf(const CheckCase& c)
{
    BookForm f;
    f.barcode = QString::fromUtf8(c.barcode);
    f.title = QString::fromUtf8(c.title);
    f.price = QString::fromUtf8(c.price);
    f.author = QString::fromUtf8(c.author);
    // The shelf gets a name only together with an id, so a row with 0 looks like an untouched
    // picker.
    f.shelf = {c.shelfId, c.shelfId ? QStringLiteral("一号架") : QString()};
    // Category and publisher carry id 0 in every row, and "everything given" still passes: the
    // check goes by their text, not by an id.
    f.category = {0, QString::fromUtf8(c.category)};
    f.press = {0, QString::fromUtf8(c.press)};
    f.discount = QString::fromUtf8(c.discount);
    return f;
}

TEST(BookEditForm, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.name);
        // The result is empty when nothing is wrong. It is then compared as an empty string, which
        // is what a row with "" expects.
        const auto complaint = CheckBookForm(FormOf(c), c.rules);
        EXPECT_EQ(complaint ? complaint->text : QString(), QString::fromUtf8(c.message));
    }
    // The captions follow the check.
    EXPECT_EQ(CheckBookForm(FormOf(kCheckCases[1]), kNone)->caption, QStringLiteral("粗错了"));
    // Row 3 is the blank title and row 6 the missing author. The result is dereferenced unchecked,
    // so a row picked here must be one that is refused.
    EXPECT_EQ(CheckBookForm(FormOf(kCheckCases[3]), kNone)->caption, QStringLiteral("严肃点"));
    EXPECT_EQ(CheckBookForm(FormOf(kCheckCases[6]), kAll)->caption, QStringLiteral("提示"));
}

// A record's ISBN and barcode, with what the form derives from them: the ISBN field, the text used
// for a lookup, and the ISBN after saving.
struct IsbnCase {
    const char* isbn;
    const char* barcode;
    const char* isbnShown;
    const char* lookup;
    const char* stored; // what a save of the untouched form writes
};

// A 13-digit ISBN starting with 978 is shown and used for the lookup. With no ISBN, a barcode of
// that shape supplies it. Otherwise the field stays empty and the lookup falls back to the title.
// 978754425399 has 12 digits and 97875442539941 has 14, so neither counts, while a "-1" suffix
// after 13 digits is ignored.
const IsbnCase kIsbnCases[] = {
    {"9787020002207", "BK000001", "9787020002207", "9787020002207", "9787020002207"},
    {"", "9787544253994", "9787544253994", "9787544253994", "9787544253994"},
    {"", "BK000002", "", "红楼梦", ""},
    {"7-02-000220-X", "BK000003", "", "红楼梦", "7-02-000220-X"},
    {"9687020002207", "BK000004", "", "红楼梦", "9687020002207"},
    // A copy split from one title shows its ISBN; short numbers are none.
    {"", "9787544253994-1", "9787544253994", "9787544253994", "9787544253994"},
    {"", "978754425399", "", "红楼梦", ""},
    {"", "97875442539941", "", "红楼梦", ""},
};

TEST(BookEditForm, IsbnRuleAndAHiddenIsbnIsNotLostBySaving)
{
    for (const IsbnCase& c : kIsbnCases) {
        SCOPED_TRACE(c.isbn);
        LibBookRec rec;
        rec.bk_strName = QStringLiteral("红楼梦");
        rec.bk_strISBN = QString::fromUtf8(c.isbn);
        rec.lbk_strTiaoma = QString::fromUtf8(c.barcode);
        // Any nonzero link will do: if the save dropped it, the check at the end of the loop would
        // find 0.
        rec.lbk_uPubBkId = 5;
        const BookForm f = FormFromRecord(rec);
        EXPECT_EQ(f.isbn, QString::fromUtf8(c.isbnShown));
        EXPECT_EQ(f.lookupText, QString::fromUtf8(c.lookup));
        // The save goes over a copy of the original record. "7-02-000220-X" is not shown, so the
        // form's ISBN is empty, and the stored value survives only if that emptiness is not taken
        // for a deletion.
        LibBookRec saved = rec;
        FormToRecord(f, saved, false);
        EXPECT_EQ(saved.bk_strISBN, QString::fromUtf8(c.stored));
        EXPECT_EQ(saved.lbk_uPubBkId, 5); // the ISBN alone keeps the title link
    }
}

TEST(BookEditForm, ChangedTitleDropsTheLinkAndAutomaticBarcodeIsEmpty)
{
    LibBookRec rec;
    rec.bk_strName = QStringLiteral("红楼梦");
    rec.lbk_uPubBkId = 5;
    BookForm f = FormFromRecord(rec);
    // The link points to a title entry named 红楼梦. Under a new name it would join the copy to the
    // wrong title, so it has to fall back to 0.
    f.title = QStringLiteral("石头记");
    FormToRecord(f, rec, false);
    EXPECT_EQ(rec.lbk_uPubBkId, 0);

    BookForm add;
    add.title = QStringLiteral("书");
    add.barcode = QStringLiteral("B1");
    add.autoBarcode = true;
    LibBookRec fresh;
    // B1 is still in the form but does not count while autoBarcode is set. The record leaves here
    // with an empty barcode, and the number is assigned during the save.
    FormToRecord(add, fresh, true);
    EXPECT_TRUE(fresh.lbk_strTiaoma.isEmpty());
    add.autoBarcode = false;
    FormToRecord(add, fresh, true);
    EXPECT_EQ(fresh.lbk_strTiaoma, QStringLiteral("B1"));
}

// GoogleTest builds the fixture anew for each test, so the recorder starts out empty every time.
class BookEditDialog : public testsupport::AppGlobalsTest {
protected:
    MsgRecorder recorder;
};

TEST_F(BookEditDialog, SaveShowsTheFirstComplaintAndWritesNothing)
{
    struct Case {
        const char* title;
        const char* barcode;
        const char* price;
        const char* discount;
        bool priceRequired;
        const char* message;
        const char* caption;
    };
    // Each row breaks one check and passes those before it. The last has a price of 10 with the
    // price rule on, so the complaint about the discount of 1.5 is reached.
    const Case cases[] = {
        {"", "", "", "", false, "亲，连书名都懒得填，你确定你不是来捣乱的^_^ ??", "严肃点"},
        {"书", "123456789012345678901", "", "", false, "条码最大长度不能超过20", "粗错了"},
        {"书", "", "0", "", true, "亲，图书定价不能为0 哦，请耐心填写！", "严肃点"},
        {"书", "", "10", "1.5", true, "折扣请填大于0小于1的数", "提示"},
    };
    // The book list lets in only a user who may add books.
    testsupport::LogIn({.user = [](TeacherRec& u) { u.uRoleId = 1; }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Both settings are written before the dialog is built, so the dialog finds them whether
        // it reads them on opening or on saving.
        CfgWriteBookEditRequiresPrice(c.priceRequired);
        // With automatic barcodes on, the barcode field would be disabled, and the row with 21
        // digits needs a typed one.
        CfgWriteSysAutoBookId(false);
        CDlgBookInfoEdit dlg(nullptr, BookEditMode::Add);
        dlg.TitleEdit()->setText(QString::fromUtf8(c.title));
        dlg.BarcodeEdit()->setText(QString::fromUtf8(c.barcode));
        dlg.PriceEdit()->setText(QString::fromUtf8(c.price));
        dlg.DiscountEdit()->setText(QString::fromUtf8(c.discount));
        // Drops anything recorded while the dialog was built and filled, so that the count below
        // belongs to OnSave alone.
        recorder.Clear();
        dlg.OnSave();
        const auto shown = recorder.Shown();
        // Exactly one message means that checking stops at the first complaint. The assertion also
        // guards the access to shown[0].
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(shown[0].caption, QString::fromUtf8(c.caption));
    }
}

TEST_F(BookEditDialog, ModesTitlesAndTheIsbnRuleOnTheForm)
{
    LibBookRec rec;
    rec.bk_strName = QStringLiteral("红楼梦");
    // The record has no ISBN, so the 13-digit barcode must turn up in both the ISBN and the lookup
    // field.
    rec.lbk_strTiaoma = QStringLiteral("9787020002207");
    {
        CDlgBookInfoEdit view(&rec, BookEditMode::View);
        EXPECT_EQ(view.windowTitle(), QStringLiteral("查看图书信息"));
        EXPECT_FALSE(view.SaveButton()->isEnabled());
        EXPECT_EQ(view.IsbnEdit()->text(), QStringLiteral("9787020002207"));
        EXPECT_EQ(view.LookupEdit()->text(), QStringLiteral("9787020002207"));
        // The dialog is never shown, so isVisible() would be false for every widget. isHidden()
        // tells whether this one was hidden explicitly.
        EXPECT_TRUE(view.AutoBarcodeBox()->isHidden());
        // Called directly, past the disabled button: viewing must neither save nor complain.
        view.OnSave();
        EXPECT_TRUE(recorder.Shown().empty());
    }
    // The barcode is still 9787020002207, yet the ISBN field now stays empty: a barcode stands in
    // only for a missing ISBN, not for one that cannot be shown.
    rec.bk_strISBN = QStringLiteral("7-02-000220-X");
    CfgWriteSysAutoBookId(true);
    CDlgBookInfoEdit modify(&rec, BookEditMode::Modify);
    EXPECT_TRUE(CfgSysAutoBookId()); // a copy without the automatic barcode leaves the setting alone
    EXPECT_EQ(modify.windowTitle(), QStringLiteral("修改图书信息"));
    EXPECT_TRUE(modify.SaveButton()->isEnabled());
    EXPECT_EQ(modify.IsbnEdit()->text(), QString());
    EXPECT_EQ(modify.LookupEdit()->text(), QStringLiteral("红楼梦"));

    CDlgBookInfoEdit add(nullptr, BookEditMode::Add);
    EXPECT_EQ(add.windowTitle(), QStringLiteral("录入图书信息"));
    // The box starts from the setting, still true after the modify dialog was opened.
    EXPECT_TRUE(add.AutoBarcodeBox()->isChecked());
    EXPECT_FALSE(add.BarcodeEdit()->isEnabled());
    // Clearing the box takes effect at once, without a save: it enables the barcode field and
    // writes the setting.
    add.AutoBarcodeBox()->setChecked(false);
    EXPECT_TRUE(add.BarcodeEdit()->isEnabled());
    EXPECT_FALSE(CfgSysAutoBookId());
}

} // namespace
