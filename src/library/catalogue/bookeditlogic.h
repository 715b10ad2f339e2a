#pragma once
// What the book record editor decides without a window: the form's fields and their copy
// from and into a copy record, the required-field checks, the save of publisher, title and
// copy as one change, and where the cover picture goes.

#include "data/records/records_catalog.h"
#include "data/records/records_library.h"
#include "platform/messages.h"
#include "shell/businessact.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class CDBRemote;

enum class BookEditMode { Add, Modify, View };

// The window title of the editor in that mode.
QString BookEditTitle(BookEditMode mode);

// The age groups of "适读年龄:", by bk_cReadAge.
inline constexpr int kReadAgeCount = 4;
QString ReadAgeText(int index);

// One choice of a picker or drop list; id 0 and empty text when none.
struct BookChoice {
    int id = 0;
    QString text;
};

// The form as the user sees it.
struct BookForm {
    QString barcode;
    bool autoBarcode = false; // add mode: the server numbers the barcode
    QString title;
    QString isbn;
    QString hiddenIsbn; // a stored ISBN the form does not show (not beginning with "97")
    QString lookupText; // "ISBN或书名:"
    QString series;
    QString author;
    QString pubDate;
    QString keywords;
    BookChoice category; // text code in text, name in categoryName
    QString categoryName;
    int readAge = 0;
    BookChoice press; // id 0 with text: a name typed, not chosen
    BookChoice shelf;
    QString price;
    QString discount;
    QString summary;
    QString remark;
    QString issn;
    QString cn;
    QString sponsor;
    std::array<BookChoice, 6> variants; // by dictionary kind; kind 3 (attachment) counts by text
};

// The form of a copy. Without an ISBN the ISBN its barcode carries is shown as the ISBN;
// an ISBN not beginning with "97" stays out of the ISBN edit (kept in hiddenIsbn) and the
// look-up text is the title, else the look-up text is the ISBN.
BookForm FormFromRecord(const LibBookRec& rec);

// The fields required by cfg.ini [bookedit].
struct BookEditRules {
    bool shelf = false;
    bool category = false;
    bool author = false;
    bool press = false;
    bool price = false;
    static BookEditRules FromCfg();
};

struct BookFormComplaint {
    QString text;
    QString caption;
};

// The first problem that keeps the form from being saved, or none.
std::optional<BookFormComplaint> CheckBookForm(const BookForm& form, const BookEditRules& rules);

// The form's fields into the record (the publisher is the save's business). In add mode the
// copy id is 0 and an automatic barcode is empty. A changed title drops the title link.
void FormToRecord(const BookForm& form, LibBookRec& rec, bool addMode);

struct BookSaveInput {
    BookEditMode mode = BookEditMode::Add;
    BookForm form;
    LibBookRec record; // modify: the copy as the page holds it
    int branchId = 0;
    int companyId = 0;
    int operatorId = 0;
    bool hasCover = false; // a cover picture file is shown and exists
};

struct BookSaveResult {
    int rc = 0;
    QString error;   // the message, when rc is not 0
    QString caption;
    LibBookRec record;                          // the copy as saved
    std::unique_ptr<PublisherRec> newPublisher; // added by this save: it joins the cache
    bool titleHadPicture = false;               // the picture flag of the linked title, before this save
};

// Writes the typed publisher (unless one of that name is known, in knownPublishers or on the
// server), links the title and adds or updates the copy, in one transaction: all of it or
// nothing. The input is not changed.
BookSaveResult SaveBookCopy(CDBRemote& store, const BookSaveInput& input,
                            const std::vector<std::unique_ptr<PublisherRec>>& knownPublishers);

// The save of the book editor as a business act: the form's check, then SaveBookCopy against
// the session's publishers; after the commit a publisher the save added joins the session.
class CBookSaveAct : public CBusinessAct {
public:
    CBookSaveAct(BookSaveInput input, const BookEditRules& rules)
        : CBusinessAct(input.mode == BookEditMode::Add ? ActKind::BookSaveAdd : ActKind::BookSaveModify),
          m_input(std::move(input)), m_rules(rules)
    {
    }

    void Records(ActRecords& records) const override
    {
        records.Branch(m_input.companyId, m_input.branchId);
        if (m_input.mode != BookEditMode::Add)
            records.Company(m_input.record.lbk_uCompId);
    }
    ActMessage Check(const CSession& session) override;
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;

    const BookSaveResult& Saved() const { return m_saved; }
    // The publisher the save added, as the session holds it (null when none was added).
    PublisherRec* AddedPublisher() const { return m_publisher; }

private:
    BookSaveInput m_input;
    BookEditRules m_rules;
    BookSaveResult m_saved;
    PublisherRec* m_publisher = nullptr;
};

// The picture folder of the program and its file names.
QString BookPictureFolder();           // g_appDir + "pic/"
QString BookThumbnailFolder();         // g_appDir + "pic/tmp/"
QString BookTempPictureFile();         // "TMP_PIC.JPG" of the picture folder

// What happens to the cover after a save.
struct CoverPlan {
    QString coverFile;    // the title's cover file, empty without a title
    bool copyShown = false; // the shown picture replaces the cover file
    bool upload = false;
};
// shownPicture: the file the form shows (may be empty); changed: the user put a new picture in;
// hadPicture: the copy's picture flag before the save. The cover goes up when it changed, or
// when the title had none and one exists now, and only when there is a file to send.
CoverPlan PlanCover(const LibBookRec& saved, const QString& shownPicture, bool changed, bool hadPicture);
// Copies the shown picture over the cover file; false when it could not.
bool ApplyCoverCopy(const CoverPlan& plan, const QString& shownPicture);

// The cover upload address from remote.ini [web] PicServer; empty when unset.
QString CoverUploadUrl();

// The cover upload, on a worker with its own copies of what it needs.
struct CoverUploadJob {
    int titleId = 0;
    QString filePath;
    QString url;
};
struct CoverUploadResult {
    int titleId = 0;
    bool ok = false;
};
// Sends the cover now (worker thread); false when the address is unset or the server did not
// take it.
bool RunCoverUpload(const CoverUploadJob& job);

// The stage under which the upload's end comes back (UM_LOAD_DONE; the preload uses 0..9).
inline constexpr int kCoverUploadStage = 100;
// Runs the upload on a worker; its result comes back to the window as UM_LOAD_DONE
// kCoverUploadStage with a CoverUploadResult payload, dropped when the window is gone.
void StartCoverUpload(WindowHandle window, CoverUploadJob job);
