// The web look-up: the services' answers parsed without a window, the form's fill, and the
// editor asking two real local servers at once, one of them slow.
#include "library/catalogue/booklookup.h"
#include "library/catalogue/dlgbookinfoedit.h"

#include "data/remotesettings.h"
#include "platform/worker.h"
#include "support/app_globals.h"
#include "support/local_http_server.h"
#include "support/msg_recorder.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>

namespace {

using testsupport::MsgRecorder;
using testsupport::WaitUntil;

// The first book carries what has to be cleaned: highlight tags in the title, a time after the
// date, and a summary with escaped markup. The second lacks author, press, date and picture and
// has an integer price, to show that absent fields come out empty.
const char* const kBookshopBody = R"({"dataCount": 2, "books": [
  {"name": "<span class='word-red'>红楼</span>梦", "authorName": "曹雪芹", "pressName": "人民文学出版社",
   "publishedDate": "1996-12-01 00:00:00", "desc": "&lt;br&gt;经典&amp;nbsp;名著&hellip;&gt;", "isbn": "9787020002207",
   "price": 59.7, "imgUrl": "hlm.jpg"},
  {"name": "红楼梦（下）", "price": 30, "isbn": "9787020002208"}]})";

// The market's prices are texts, one of them blank and one padded with spaces. %PIC% is a
// placeholder that ScriptBoth replaces with the local server's address.
const char* const kMarketBody = R"({"data": {"itemList": [
  {"itemname": "红楼梦 旧书", "author": "曹雪芹", "press": "人民文学", "pubdate": "1982-03", "isbn": "9787020002207",
   "price": "  ", "smallimgurl": "%PIC%"},
  {"itemname": "红楼梦 二手", "price": " 12.5 "}]}})";

TEST(BookLookupAnswers, TheBookshopsBooksAreCleanedAndAZeroCountIsNone)
{
    const auto books = ParseBookshopAnswer(kBookshopBody, QStringLiteral("http://img"));
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].title, QStringLiteral("红楼梦"));
    EXPECT_EQ(books[0].pubDate, QStringLiteral("1996-12-01"));
    // The entities are decoded and what they stood for is dropped: the line break tag, the
    // non-breaking space, the ellipsis and the stray closing bracket all vanish, which leaves only
    // the words.
    EXPECT_EQ(books[0].summary, QStringLiteral("经典名著"));
    EXPECT_EQ(books[0].press, QStringLiteral("人民文学出版社"));
    EXPECT_DOUBLE_EQ(books[0].price, 59.7);
    // The address is the image base, then /s/, then the name from imgUrl.
    EXPECT_EQ(books[0].picUrl, QStringLiteral("http://img/s/hlm.jpg"));
    EXPECT_DOUBLE_EQ(books[1].price, 30); // an integer price
    EXPECT_EQ(books[1].author, QString());
    EXPECT_EQ(books[1].picUrl, QString()); // no picture name, no address
    // A count of 0 wins over a list that does hold a book, and a missing count is treated the same
    // way. A count without a list, a text that is not JSON and an empty body also give no books
    // instead of an error.
    const char* const none[] = {
        R"({"dataCount": 0, "books": [{"name": "x"}]})", R"({"books": [{"name": "x"}]})", R"({"dataCount": 1})",
        "not json", "",
    };
    for (const char* body : none)
        EXPECT_TRUE(ParseBookshopAnswer(body, QString()).empty()) << body;
}

TEST(BookLookupAnswers, TheMarketsPricesAreTextsAndABlankOneIsZero)
{
    const auto books = ParseMarketAnswer(kMarketBody);
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].title, QStringLiteral("红楼梦 旧书"));
    EXPECT_DOUBLE_EQ(books[0].price, 0);
    // Column 4 of the row texts is the price, written with two decimals even when it is zero.
    EXPECT_EQ(LookupResultTexts(books[0], 1)[4], QStringLiteral("0.00"));
    EXPECT_DOUBLE_EQ(books[1].price, 12.5);
    // Covers each level at which the answer may lack its list: no itemList, no data, an array at
    // the root, and an empty body.
    for (const char* body : {R"({"data": {}})", R"({"other": 1})", "[1]", ""})
        EXPECT_TRUE(ParseMarketAnswer(body).empty()) << body;
}

TEST(BookLookupAnswers, TypedTextsArePercentEncodedForBothServices)
{
    // The spaces around the text are cut before encoding. 红 is the UTF-8 bytes e7 ba a2, and each
    // byte becomes one escape in lower case.
    EXPECT_EQ(BookshopSearchUrl(QStringLiteral("https://shop"), QStringLiteral(" 红 ")),
              QStringLiteral("https://shop/search/ajax?categoryType=1&keywords=%e7%ba%a2"));
    // A typed "&" cannot add a parameter to the market's request.
    const QString market = MarketSearchUrl(QStringLiteral("http://m"), QStringLiteral("a&type=9"));
    // Here every byte is escaped, plain letters too: a becomes %61 and & becomes %26, so the whole
    // text stays inside the key parameter.
    EXPECT_TRUE(market.startsWith(QStringLiteral("http://m/product_result/?key=%61%26%74%79%70%65%3d%39&status=0&")));
}

// Shows how the two switches combine: filling only the empty fields counts solely when modifying,
// while in add mode the result replaces everything.
TEST(BookLookupForm, OnlyEmptyFieldsAreFilledWhenAskedAndNotInAddMode)
{
    BookLookupResult r;
    r.title = QStringLiteral("新书名");
    r.author = QStringLiteral("新作者");
    r.isbn = QStringLiteral("978");
    r.price = 25;
    // A form with a title, keywords and a price of 0. Author and ISBN stay empty, so they are
    // filled in every case below.
    BookForm filled;
    filled.title = QStringLiteral("旧书名");
    filled.keywords = QStringLiteral("旧关键词");
    filled.price = QStringLiteral("0");
    struct Case {
        const char* name;
        bool onlyEmpty, addMode;
        const char *title, *author, *keywords, *price;
    };
    // The result has no keywords, so replacing clears the old ones while filling only empty fields
    // keeps them. The price becomes 25.00 even in the second case, because a price of 0 counts as
    // empty.
    const Case cases[] = {
        {"replace all", false, false, "新书名", "新作者", "", "25.00"},
        {"only empty, modify", true, false, "旧书名", "新作者", "旧关键词", "25.00"},
        {"only empty, add mode replaces", true, true, "新书名", "新作者", "", "25.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookForm f = filled;
        ApplyLookupToForm(f, r, c.onlyEmpty, c.addMode);
        EXPECT_EQ(f.title, QString::fromUtf8(c.title));
        EXPECT_EQ(f.author, QString::fromUtf8(c.author));
        EXPECT_EQ(f.keywords, QString::fromUtf8(c.keywords));
        EXPECT_EQ(f.price, QString::fromUtf8(c.price));
        EXPECT_EQ(f.isbn, QStringLiteral("978"));
    }
    BookForm priced = filled;
    // A price other than zero counts as given and is kept.
    priced.price = QStringLiteral("9.5");
    ApplyLookupToForm(priced, r, true, false);
    EXPECT_EQ(priced.price, QStringLiteral("9.5"));
}

// The first service to claim wins. It may claim again and still gets true, while the other one is
// turned away from then on.
TEST(BookLookupRace, OnlyOneServiceTakesTheSearch)
{
    LookupRace race;
    EXPECT_TRUE(race.Claim(kLookupMarket));
    EXPECT_TRUE(race.Claim(kLookupMarket));
    EXPECT_FALSE(race.Claim(kLookupBookshop));
}

// Fixture with two real local servers in the roles of the bookshop and the market. A test scripts
// their answers, holds one back to decide which is faster, and then watches the editor.
class BookLookupEditor : public testsupport::AppGlobalsTest {
protected:
    void SetUp() override
    {
        // Keeps a proxy set in the environment from taking the requests meant for the local
        // servers; the last argument replaces a value already present.
        setenv("no_proxy", "127.0.0.1", 1);
        ASSERT_TRUE(shop.Started() && market.Started());
        ASSERT_TRUE(SetWebServiceAddress(QString::fromLatin1(kBookshopUrlKey), Base(shop)));
        ASSERT_TRUE(SetWebServiceAddress(QString::fromLatin1(kBookshopImageUrlKey), Base(shop) + "/img"));
        ASSERT_TRUE(SetWebServiceAddress(QString::fromLatin1(kMarketUrlKey), Base(market)));
    }
    void TearDown() override
    {
        // The servers are released before the wait: a test that stopped early may leave an answer
        // on hold, and a worker still waiting for it would keep WaitForWorkers from finishing.
        shop.Release();
        market.Release();
        WaitForWorkers();
    }
    static QString Base(const LocalHttpServer& s) { return QString::fromStdString(s.Url("")); }
    // Cuts the server's root off a full address and leaves path and query, the form in which
    // answers are scripted and requests are counted. The address must begin with that root, as
    // only its length is used.
    static std::string Target(const QString& url, const LocalHttpServer& s)
    {
        return url.toStdString().substr(s.Url("").size());
    }
    // Scripts the search answers of both servers and the pictures they refer to. The search
    // targets come from the same URL builders the tests above check, so the text passed here must
    // be the one typed into the editor.
    void ScriptBoth(const QString& text, const std::string& shopBody, const std::string& marketBody)
    {
        shop.Script(Target(BookshopSearchUrl(Base(shop), text), shop), {{200, shopBody}});
        std::string m = marketBody;
        const std::string pic = market.Url("/pic/1.jpg");
        // 5 is the length of the placeholder. A body without it, such as the empty market list,
        // goes out unchanged.
        if (const auto at = m.find("%PIC%"); at != std::string::npos)
            m.replace(at, 5, pic);
        market.Script(Target(MarketSearchUrl(Base(market), text), market), {{200, m}});
        market.Script("/pic/1.jpg", {{200, "JPEGDATA"}});
        // /img comes from the image address set in SetUp, /s/hlm.jpg from the bookshop's first
        // book.
        shop.Script("/img/s/hlm.jpg", {{200, "SHOPJPEG"}});
    }
    int Requests(const LocalHttpServer& s, const char* prefix)
    {
        int n = 0;
        // rfind from position 0 matches at the start only, so this is a prefix test; its true or
        // false is added as 1 or 0.
        for (const auto& r : s.Requests())
            n += r.target.rfind(prefix, 0) == 0;
        return n;
    }
    // Keeps only the message that nothing was found, so other boxes the editor may show do not
    // disturb the tests that count it.
    QStringList LookupMessages() const
    {
        QStringList out;
        for (const QString& t : recorder.Texts())
            if (t == QStringLiteral("没找到该图书，请手动录入"))
                out << t;
        return out;
    }

    LocalHttpServer shop;
    LocalHttpServer market;
    MsgRecorder recorder;
};

TEST_F(BookLookupEditor, TheFastBookshopFillsTheFormAndTheSlowMarketStops)
{
    const QString text = QStringLiteral("红楼梦");
    ScriptBoth(text, kBookshopBody, kMarketBody);
    // Held before the search starts, so the bookshop is certain to answer first.
    market.Hold();
    CDlgBookInfoEdit dlg(nullptr, BookEditMode::Add);
    dlg.LookupEdit()->setText(text);
    dlg.LookupButton()->click();
    EXPECT_EQ(dlg.LookupButton()->text(), QStringLiteral("正在搜索…"));
    EXPECT_FALSE(dlg.LookupButton()->isEnabled());
    EXPECT_TRUE(dlg.CancelButton()->isEnabled()); // a slow service never keeps the form open
    // The search ends with the winner's answer although the market has not replied yet.
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Searching(); }));
    EXPECT_EQ(dlg.TitleEdit()->text(), QStringLiteral("红楼梦"));
    EXPECT_EQ(dlg.AuthorEdit()->text(), QStringLiteral("曹雪芹"));
    EXPECT_EQ(dlg.PubDateEdit()->text(), QStringLiteral("1996-12-01"));
    EXPECT_EQ(dlg.PriceEdit()->text(), QStringLiteral("59.70"));
    // Both books are listed, and the first one has already been applied to the form.
    EXPECT_EQ(dlg.ResultGrid()->GetRowCount(), 2);
    EXPECT_EQ(dlg.LookupButton()->text(), QStringLiteral("搜索"));
    EXPECT_TRUE(dlg.LookupEdit()->text().isEmpty());
    // The bookshop's picture is fetched when its book is applied, off the window thread.
    ASSERT_TRUE(WaitUntil([&] { return !dlg.ShownPicture().isEmpty(); }));
    EXPECT_TRUE(dlg.ShownPicture().startsWith(BookThumbnailFolder()));
    // The market answers late: it lost the search and adds nothing.
    ASSERT_TRUE(WaitUntil([&] { return market.Count(Target(MarketSearchUrl(Base(market), text), market)) >= 1; }));
    market.Release();
    WaitForWorkers();
    QCoreApplication::sendPostedEvents(); // what the searches posted before they ended
    EXPECT_EQ(dlg.ResultGrid()->GetRowCount(), 2);
    // The loser does not even fetch its thumbnails.
    EXPECT_EQ(Requests(market, "/pic/"), 0);
    EXPECT_TRUE(LookupMessages().isEmpty());
    // Picking the second row fills the form from it.
    dlg.ResultGrid()->SelectRow(1);
    EXPECT_EQ(dlg.TitleEdit()->text(), QStringLiteral("红楼梦（下）"));
    // The second book has no author. In add mode each field is replaced, so the first book's
    // author does not linger.
    EXPECT_EQ(dlg.AuthorEdit()->text(), QString());
}

TEST_F(BookLookupEditor, TheFastMarketTakesTheSearchWithItsThumbnails)
{
    const QString text = QStringLiteral("9787020002207");
    ScriptBoth(text, kBookshopBody, kMarketBody);
    shop.Hold();
    // An existing copy with a title and a publisher but no author, so one search shows both what
    // is kept and what is filled.
    LibBookRec rec;
    rec.bk_strName = QStringLiteral("已有书名");
    rec.lbk_uPubBkId = 3;
    rec.bk_uPressId = 5;
    rec.ps_strName = QStringLiteral("旧社");
    CDlgBookInfoEdit dlg(&rec, BookEditMode::Modify);
    dlg.FillEmptyOnlyBox()->setChecked(true);
    dlg.LookupEdit()->setText(text);
    dlg.OnSearch();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Searching(); }));
    ASSERT_EQ(dlg.ResultGrid()->GetRowCount(), 2);
    EXPECT_EQ(dlg.ResultGrid()->GetItemText(0, 4), QStringLiteral("0.00"));
    EXPECT_EQ(dlg.TitleEdit()->text(), QStringLiteral("已有书名")); // only empty fields are filled
    EXPECT_EQ(dlg.AuthorEdit()->text(), QStringLiteral("曹雪芹"));
    ASSERT_EQ(dlg.Results().size(), 2u);
    // The market's thumbnails are files on disk by the time the search ends, and the first one is
    // shown at once.
    EXPECT_TRUE(QFileInfo::exists(dlg.Results()[0]->thumbFile));
    EXPECT_EQ(dlg.ShownPicture(), dlg.Results()[0]->thumbFile);
    EXPECT_EQ(dlg.CurrentForm().press.id, 5); // a publisher given stays
    // Replacing every field: the publisher shown is the one the save takes.
    dlg.FillEmptyOnlyBox()->setChecked(false);
    dlg.ResultGrid()->SelectRow(0);
    EXPECT_EQ(dlg.TitleEdit()->text(), QStringLiteral("红楼梦 旧书"));
    // The service knows the publisher by name only. The old id 5 has to go along with the old
    // name, or a save would keep the former publisher under the new text.
    EXPECT_EQ(dlg.CurrentForm().press.id, 0);
    EXPECT_EQ(dlg.CurrentForm().press.text, QStringLiteral("人民文学"));
    shop.Release();
    WaitForWorkers();
    QCoreApplication::sendPostedEvents(); // what the searches posted before they ended
    EXPECT_EQ(dlg.ResultGrid()->GetRowCount(), 2);
    EXPECT_TRUE(LookupMessages().isEmpty());
}

// Both ways of finding nothing end alike: one message, an empty grid and a form that can still be
// filled in by hand and saved.
TEST_F(BookLookupEditor, NothingFoundOrABlankTextEndsWithTheMessage)
{
    const QString text = QStringLiteral("无此书");
    ScriptBoth(text, R"({"dataCount": 0, "books": [{"name": "x"}]})", R"({"data": {"itemList": []}})");
    CDlgBookInfoEdit dlg(nullptr, BookEditMode::Add);
    for (const QString& typed : {text, QStringLiteral("   ")}) {
        SCOPED_TRACE(typed.toStdString());
        // Cleared in each round, so exactly one message is expected per search and not a growing
        // list.
        recorder.Clear();
        dlg.LookupEdit()->setText(typed);
        dlg.OnSearch();
        ASSERT_TRUE(WaitUntil([&] { return !dlg.Searching(); }));
        EXPECT_EQ(LookupMessages(), QStringList{QStringLiteral("没找到该图书，请手动录入")});
        EXPECT_EQ(dlg.ResultGrid()->GetRowCount(), 0);
        EXPECT_TRUE(dlg.SaveButton()->isEnabled());
    }
    // The count covers both rounds, so the single request belongs to the first text.
    EXPECT_EQ(Requests(shop, "/search/"), 1); // the blank text asked nobody
}

TEST_F(BookLookupEditor, AnAnswerArrivingAfterTheEditorClosedIsDropped)
{
    const QString text = QStringLiteral("红楼梦");
    ScriptBoth(text, kBookshopBody, kMarketBody);
    shop.Hold();
    market.Hold();
    {
        // The inner scope destroys the editor while both answers are still on hold.
        CDlgBookInfoEdit dlg(nullptr, BookEditMode::Add);
        dlg.LookupEdit()->setText(text);
        dlg.OnSearch();
        // Both requests must have arrived before the editor goes away; only then are there answers
        // that come too late.
        ASSERT_TRUE(WaitUntil([&] { return shop.Requests().size() >= 1 && market.Requests().size() >= 1; }));
    }
    shop.Release();
    market.Release();
    // Waiting for the workers and then delivering their posted events gives a late answer every
    // chance to reach the closed editor before the checks.
    WaitForWorkers();
    QCoreApplication::sendPostedEvents(); // what the searches posted before they ended
    EXPECT_TRUE(LookupMessages().isEmpty());
    EXPECT_EQ(Requests(market, "/pic/"), 0); // the stopped search fetched no picture
}

} // namespace

namespace {

TEST_F(BookLookupEditor, ADeadServiceEndsItsSearchAndTheOtherStillAnswers)
{
    const QString text = QStringLiteral("红楼梦");
    ScriptBoth(text, kBookshopBody, kMarketBody);
    // Supplies a local port for an address at which no service answers.
    ClosedPort dead;
    ASSERT_TRUE(SetWebServiceAddress(QString::fromLatin1(kMarketUrlKey), QStringLiteral("http://127.0.0.1:%1").arg(dead.Port())));
    CDlgBookInfoEdit dlg(nullptr, BookEditMode::Add);
    dlg.LookupEdit()->setText(text);
    dlg.OnSearch();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Searching(); }));
    // The two rows are the bookshop's: the failure of one service neither ends the search early
    // nor raises the message.
    EXPECT_EQ(dlg.ResultGrid()->GetRowCount(), 2);
    // Without its address a service finds nothing; the other one's answer still counts.
    ASSERT_TRUE(SetWebServiceAddress(QString::fromLatin1(kBookshopUrlKey), QString()));
    // Typed again because a successful search empties the field.
    dlg.LookupEdit()->setText(text);
    dlg.OnSearch();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.Searching(); }));
    // Now neither service has a result. The two rows of the first search are gone, and the message
    // appears once for both searches together, as the first one found books.
    EXPECT_EQ(dlg.ResultGrid()->GetRowCount(), 0);
    EXPECT_EQ(LookupMessages(), QStringList{QStringLiteral("没找到该图书，请手动录入")});
}

} // namespace
