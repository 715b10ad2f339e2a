/*
 * Looks a book up at two web services at once, each on its own worker, and posts what it finds to
 * a window. Each worker fetches an answer, parses it into BookLookupResult values and passes them
 * one by one to Deliver. The two share a LookupRace: the first service with a book to deliver
 * claims it, and the other then stops without posting anything more. A service that runs through
 * its list, even an empty one, posts an end message. ApplyLookupToForm then copies a chosen book
 * into the editor's form.
 */
#include "library/catalogue/booklookup.h"

#include "data/remotesettings.h"
#include "data/text/textutil.h"
#include "data/webfetch.h"
#include "platform/clock.h"
#include "platform/worker.h"

#include <QDateTime>
#include <QDir>

#include <rapidjson/document.h>

namespace {

// A JSON number of any kind, or 0.
double JsonNumber(const rapidjson::Value& obj, const char* name)
{
    const auto m = obj.FindMember(name);
    return m != obj.MemberEnd() && m->value.IsNumber() ? m->value.GetDouble() : 0.0;
}

QString Text(const rapidjson::Value& obj, const char* name)
{
    QString out;
    return GetJsonText(out, obj, name, 1);
}

QString WithoutFragments(QString text, std::initializer_list<const char*> fragments)
{
    // The fragments are removed in the order given, each wherever it occurs, so longer ones must
    // stand before the shorter ones they contain.
    for (const char* f : fragments)
        text.remove(QString::fromLatin1(f));
    return text;
}

std::string Fetch(const QString& url)
{
    // size goes in as the limit and is read afterwards as the length of the body. A failed fetch
    // gives an empty string, from which the parsers make an empty list.
    int size = kBookLookupLimit;
    std::unique_ptr<char[]> body = HttpGetBuffer(url, size);
    return body ? std::string(body.get(), static_cast<std::size_t>(size)) : std::string();
}

void PostEnd(const LookupJob& job, int service)
{
    PostUm(job.window, UM_LOOKUP_END, static_cast<quintptr>(service), 0, LookupEnd{job.serial, service});
}

// Posts the book unless the search was lost or stopped; false when it should end now.
bool Deliver(const LookupJob& job, int service, BookLookupResult book)
{
    // The stop is tested first, so a stopped search does not claim the race.
    if (job.race->stopped || !job.race->Claim(service))
        return false;
    // Only the market's pictures are fetched before posting. The download can take a while, so the
    // stop is tested again after it; if the download fails, the book is posted without a
    // thumbnail.
    if (service == kLookupMarket) {
        DownloadThumbnail(job.thumbFolder, book);
        if (job.race->stopped)
            return false;
    }
    PostUm(job.window, UM_LOOKUP_RESULT, 0, 0, LookupBook{job.serial, std::make_shared<BookLookupResult>(std::move(book))});
    return true;
}

} // namespace

BookLookupAddresses BookLookupAddresses::FromSettings()
{
    return {WebServiceAddress(QString::fromLatin1(kBookshopUrlKey)),
            WebServiceAddress(QString::fromLatin1(kBookshopImageUrlKey)),
            WebServiceAddress(QString::fromLatin1(kMarketUrlKey))};
}

QString BookshopSearchUrl(const QString& base, const QString& text)
{
    // Trimmed and encoded, so that spaces or an "&" within the typed text stay part of the
    // keyword.
    QString encoded;
    UrlEncode(text.trimmed(), encoded);
    return base + QStringLiteral("/search/ajax?categoryType=1&keywords=") + encoded;
}

QString MarketSearchUrl(const QString& base, const QString& text)
{
    // The market took the text as typed; it is encoded all the same, so that no typed "&" or
    // "#" can change the request.
    QString encoded;
    UrlEncode(text.trimmed(), encoded);
    return base + QStringLiteral("/product_result/?key=") + encoded +
           QStringLiteral("&status=0&_stpmt=eyJzZWFyY2hfdHlwZSI6Imhpc3RvcnkifQ==&pagenum=1&ajaxdata=1&type=1&_=1599951711379");
}

std::vector<BookLookupResult> ParseBookshopAnswer(const std::string& body, const QString& imageBase)
{
    std::vector<BookLookupResult> out;
    rapidjson::Document doc;
    // An empty body is a parse error too, so a failed fetch ends here with no books.
    if (doc.Parse(body.c_str(), body.size()).HasParseError() || !doc.IsObject())
        return out;
    const auto count = doc.FindMember("dataCount");
    // A missing, non-numeric or zero count means no books, whatever else the answer holds.
    if (count == doc.MemberEnd() || !count->value.IsNumber() || count->value.GetDouble() <= 0)
        return out;
    const auto books = doc.FindMember("books");
    if (books == doc.MemberEnd() || !books->value.IsArray())
        return out;
    for (const auto& b : books->value.GetArray()) {
        if (!b.IsObject())
            continue;
        BookLookupResult r;
        r.title = WithoutFragments(Text(b, "name"), {"<span class='word-red'>", "</span>"});
        r.author = Text(b, "authorName");
        r.press = Text(b, "pressName");
        // Keeps the date and drops a time after it: "2020-05-01 00:00:00" becomes "2020-05-01".
        r.pubDate = Text(b, "publishedDate").left(10);
        // The description holds escaped markup. "&lt;br&gt;" has to go before "&lt;" does, or a
        // bare "br" would remain. "&lt;br /&gt;" goes in pieces: first "&lt;", then "br /", then
        // "&gt;".
        r.summary = WithoutFragments(
            Text(b, "desc"),
            {"&lt;span id=&quot;content-all&quot;&gt;&lt;/span&gt;", "&lt;br&gt;", "&amp;nbsp;", "&rdquo;", "&ldquo;",
             "&middot;", "&hellip;", "&lt;", "&mdash;", "&amp;middot;", "br /", "&gt;"});
        r.isbn = Text(b, "isbn");
        r.price = JsonNumber(b, "price");
        // Without a picture name the address would name no picture at all.
        const QString img = Text(b, "imgUrl");
        if (!img.isEmpty() && !imageBase.isEmpty())
            r.picUrl = imageBase + QStringLiteral("/s/") + img;
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<BookLookupResult> ParseMarketAnswer(const std::string& body)
{
    std::vector<BookLookupResult> out;
    rapidjson::Document doc;
    if (body.empty() || doc.Parse(body.c_str(), body.size()).HasParseError() || !doc.IsObject())
        return out;
    const auto data = doc.FindMember("data");
    if (data == doc.MemberEnd() || !data->value.IsObject())
        return out;
    const auto items = data->value.FindMember("itemList");
    if (items == data->value.MemberEnd() || !items->value.IsArray())
        return out;
    for (const auto& it : items->value.GetArray()) {
        if (!it.IsObject())
            continue;
        BookLookupResult r;
        r.title = Text(it, "itemname");
        r.author = Text(it, "author");
        r.press = Text(it, "press");
        r.pubDate = Text(it, "pubdate");
        r.isbn = Text(it, "isbn");
        // The price is read as text here, where the bookshop's is a JSON number; "28.50" becomes
        // 28.5 and an empty text 0.
        const QString price = Text(it, "price").trimmed();
        r.price = price.isEmpty() ? 0.0 : LeadingDouble(price.toUtf8().constData());
        GetJsonText(r.picUrl, it, "smallimgurl", 0);
        out.push_back(std::move(r));
    }
    return out;
}

QStringList LookupResultTexts(const BookLookupResult& r, int number)
{
    return {QString::number(number), r.isbn, r.title, r.author, MoneyTextW(r.price), r.press, r.summary};
}

void ApplyLookupToForm(BookForm& form, const BookLookupResult& r, bool onlyEmpty, bool addMode)
{
    // Add mode overrides onlyEmpty. When modifying with onlyEmpty set, a filled title stays and a
    // blank author is taken from the book; otherwise every field is replaced, even by an empty
    // value.
    const bool all = !onlyEmpty || addMode;
    const auto take = [all](QString& field, const QString& value) {
        if (all || field.trimmed().isEmpty())
            field = value;
    };
    take(form.title, r.title);
    take(form.author, r.author);
    take(form.press.text, r.press);
    take(form.summary, r.summary);
    // The book brings no keywords, so replacing all fields clears the old ones, which belonged to
    // another book.
    take(form.keywords, QString());
    take(form.isbn, r.isbn);
    take(form.pubDate, r.pubDate);
    // A price of "0.00" or one that is not a number counts as empty, so it is replaced even when
    // only empty fields are filled.
    if (all || form.price.trimmed().toDouble() <= 0)
        form.price = MoneyTextW(r.price);
}

QString NewThumbnailFile(const QString& folder)
{
    // The stamp alone repeats within a second; the counter keeps two pictures of one look-up apart.
    static std::atomic<int> counter{0};
    QString stamp;
    // The folder is put in front as it is, so it must end with a separator. The counter is atomic
    // because several workers may ask for a name at once.
    return QStringLiteral("%1%2%3_%4.jpg")
        .arg(folder, NowStamp(stamp))
        .arg(ClockNow().time().msec())
        .arg(++counter);
}

bool DownloadThumbnail(const QString& folder, BookLookupResult& r)
{
    if (r.picUrl.isEmpty())
        return false;
    QDir().mkpath(folder);
    const QString file = NewThumbnailFile(folder);
    if (!DownloadFile(r.picUrl, file))
        return false;
    // Set only after a complete download, so an empty thumbFile means there is no picture to show.
    r.thumbFile = file;
    return true;
}

bool LookupRace::Claim(int service)
{
    // -1 stands for no winner. The first caller swaps its number in; when the swap fails, none
    // receives the current winner, so the winning service gets true for each further book and the
    // other gets false.
    int none = -1;
    return winner.compare_exchange_strong(none, service) || none == service;
}

void RunBookshopSearch(const LookupJob& job)
{
    // With no text or no address the end is still posted, so the window is not left waiting for
    // this service.
    if (job.text.trimmed().isEmpty() || job.addresses.bookshop.isEmpty())
        return PostEnd(job, kLookupBookshop);
    const std::string body = Fetch(BookshopSearchUrl(job.addresses.bookshop, job.text));
    for (BookLookupResult& book : ParseBookshopAnswer(body, job.addresses.bookshopImage))
        if (!Deliver(job, kLookupBookshop, std::move(book)))
            return;
    PostEnd(job, kLookupBookshop);
}

void RunMarketSearch(const LookupJob& job)
{
    if (job.text.trimmed().isEmpty() || job.addresses.market.isEmpty())
        return PostEnd(job, kLookupMarket);
    const std::string body = Fetch(MarketSearchUrl(job.addresses.market, job.text));
    for (BookLookupResult& book : ParseMarketAnswer(body))
        if (!Deliver(job, kLookupMarket, std::move(book)))
            return;
    PostEnd(job, kLookupMarket);
}

void StartBookLookup(const LookupJob& job)
{
    // Each worker has its own copy of the job, but both reach the same race through it, which is
    // what makes the claim work between them.
    StartWorker([job] { RunBookshopSearch(job); });
    StartWorker([job] { RunMarketSearch(job); });
}

void StartThumbnailDownload(WindowHandle window, int serial, const BookLookupResult* target, QString url,
                            QString folder)
{
    // target is only passed through and never followed here, so the worker does not depend on that
    // book still existing. The message is posted after a failed download too, with an empty file
    // name.
    StartWorker([=] {
        BookLookupResult r;
        r.picUrl = url;
        DownloadThumbnail(folder, r);
        PostUm(window, UM_LOAD_DONE, static_cast<quintptr>(kThumbnailStage), 0, LookupThumbnail{serial, target, r.thumbFile});
    });
}
