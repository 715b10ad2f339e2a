#pragma once
// The web look-up of the book record editor: two book services (an online bookshop and a
// used-book market) are asked at once by ISBN or title; the first service to deliver a book
// takes the search and the other stops. Requests, answers and the fill of the form are plain
// functions; the searches run on workers and post their books to the editor.

#include "library/catalogue/bookeditlogic.h"
#include "platform/messages.h"

#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// remote.ini [web] keys of the services' base addresses; none has a built-in value.
inline constexpr const char* kBookshopUrlKey = "BookshopUrl";
inline constexpr const char* kBookshopImageUrlKey = "BookshopImageUrl";
inline constexpr const char* kMarketUrlKey = "MarketUrl";

enum LookupService : int { kLookupBookshop = 0, kLookupMarket = 1 };

// One book found by a service.
struct BookLookupResult {
    QString title;
    QString author;
    QString press;
    QString pubDate;
    QString summary;
    QString isbn;
    double price = 0;
    QString picUrl;    // the cover picture's address
    QString thumbFile; // the downloaded picture, empty until it came
};

struct BookLookupAddresses {
    QString bookshop;      // the bookshop's base address
    QString bookshopImage; // the base address of its pictures
    QString market;
    static BookLookupAddresses FromSettings();
};

// The request addresses; the text is trimmed and every byte of its UTF-8 form percent-encoded.
QString BookshopSearchUrl(const QString& base, const QString& text);
QString MarketSearchUrl(const QString& base, const QString& text);

// The books of an answer, in order; none for an answer that does not parse or lacks the
// members the service always sends (a bookshop "dataCount" of 0 or less counts as none).
std::vector<BookLookupResult> ParseBookshopAnswer(const std::string& body, const QString& imageBase);
std::vector<BookLookupResult> ParseMarketAnswer(const std::string& body);

// The grid's cells: number, ISBN, title, author, price "%.2f", publisher, summary.
QStringList LookupResultTexts(const BookLookupResult& r, int number);

// Fills the form's look-up fields (title, author, publisher text, summary, keywords, ISBN,
// publication date; the price when it is 0 or less) from the result: every one when onlyEmpty
// is off or in add mode, else only the empty ones. The services deliver no keywords.
void ApplyLookupToForm(BookForm& form, const BookLookupResult& r, bool onlyEmpty, bool addMode);

// A new file name for a thumbnail in the folder: stamp, tick and a counter, ".jpg".
QString NewThumbnailFile(const QString& folder);
// Downloads the result's picture into the folder; true when its thumbnail file is set.
bool DownloadThumbnail(const QString& folder, BookLookupResult& r);

// One look-up as its two searches share it.
struct LookupRace {
    std::atomic<int> winner{-1};     // -1 none yet, else the service that took the search
    std::atomic<bool> stopped{false}; // a newer look-up began, or the editor closed
    // True when the service holds the search (claimed now or before).
    bool Claim(int service);
};

// Posted to the editor: UM_LOOKUP_RESULT with a LookupBook payload for each book, then
// UM_LOOKUP_END (wParam = the service) with a LookupEnd payload from a search that ran to its
// end. A search that lost the race or was stopped posts nothing more.
struct LookupBook {
    int serial = 0;
    std::shared_ptr<BookLookupResult> book;
};
struct LookupEnd {
    int serial = 0;
    int service = 0;
};
struct LookupJob {
    WindowHandle window = WindowHandle::None;
    int serial = 0;
    QString text;
    QString thumbFolder;
    BookLookupAddresses addresses;
    std::shared_ptr<LookupRace> race;
};
// The searches themselves (worker threads).
void RunBookshopSearch(const LookupJob& job);
void RunMarketSearch(const LookupJob& job);
// Starts both searches on workers.
void StartBookLookup(const LookupJob& job);

// The asynchronous download of a picture for a result applied without one: UM_LOAD_DONE with
// kThumbnailStage and a LookupThumbnail payload.
inline constexpr int kThumbnailStage = 101;
struct LookupThumbnail {
    int serial = 0;
    const BookLookupResult* target = nullptr; // compared only, never followed by the worker
    QString file;                             // empty when the download failed
};
void StartThumbnailDownload(WindowHandle window, int serial, const BookLookupResult* target, QString url,
                            QString folder);
