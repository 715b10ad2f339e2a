// The book editor's save against the real server: publisher, title and copy as one change,
// a known publisher reused, automatic barcodes, and the picture upload to a local server.
#include "data/store/catalogstore.h"
#include "library/catalogue/bookeditlogic.h"
#include "library/catalogue/dlgbookinfoedit.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "shell/businessact.h"
#include "platform/appdir.h"
#include "platform/filedialog.h"
#include "platform/worker.h"
#include "shell/businessact.h"
#include "shell/session.h"
#include "support/commit_faults.h"
#include "support/local_http_server.h"
#include "support/msg_recorder.h"
#include "support/race.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/combgrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>

#include <functional>
#include <iostream>

namespace bookedit_save_test {

namespace {

using testsupport::MsgRecorder;
using testsupport::WaitUntil;

// Company, branch and operator (9) have different numbers, so a value written to the wrong column
// shows up in the checks.
constexpr int kCompany = 4;
constexpr int kBranch = 2;
// Used both to script the local server's answers and to build the editor's upload address, so the
// two cannot drift apart.
const char kUploadPath[] = "/upload/upload.php";

// Shared ground for the save tests: a store on the test server, a logged-in user with the role
// that may add books, and helpers to build a save and count rows.
class BookSave : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uTeacherId = 9;
                                u.uRoleId = 1;
                            }});
    }
    // A dialog may have started a preload or an upload. Waiting here keeps such a worker from
    // running on into the next test.
    void TearDown() override { WaitForWorkers(); }

    // Input for adding a copy with an automatic barcode. An empty press means no publisher, and
    // tests change the returned form before saving when they need something else.
    BookSaveInput NewCopy(const char* title, const char* press)
    {
        BookSaveInput in;
        in.mode = BookEditMode::Add;
        in.form.title = QString::fromUtf8(title);
        in.form.autoBarcode = true;
        in.form.series = QStringLiteral("名著丛书");
        // The id is 0, as for a typed name, so the save itself has to find the publisher or create
        // it.
        in.form.press = {0, QString::fromUtf8(press)};
        in.form.price = QStringLiteral("25.5");
        in.branchId = kBranch;
        in.companyId = kCompany;
        in.operatorId = 9;
        return in;
    }

    // Counts the whole table and returns the number as text. Tests that expect a fixed "1" or "2"
    // therefore depend on the table being empty at their start.
    std::string Count(const char* table) { return Scalar(StrFormat("select count(*) from %s", table)); }

    // Stands for an empty publisher cache, which makes the save look for the name on the server.
    RecordList<PublisherRec> noPublishers;
};

TEST_F(BookSave, WritesPublisherTitleAndCopyTogetherWithAutomaticBarcodes)
{
    BookSaveResult first = SaveBookCopy(*store, NewCopy("红楼梦", "人民文学出版社"), noPublishers);
    ASSERT_EQ(first.rc, 0) << first.error.toStdString();
    // Has to be an assertion: the pointer is dereferenced in the queries below.
    ASSERT_TRUE(first.newPublisher);
    const LibBookRec& a = first.record;
    // The barcode is made from the copy's own id, padded to six digits: id 7 gives BK000007. It
    // can be known only once the row has an id.
    EXPECT_EQ(a.lbk_strTiaoma, QString::asprintf("BK%06d", a.lbk_uId));
    EXPECT_NE(a.lbk_uPubBkId, 0);
    // One query reads the links, title initials, operator, company and price from a single row.
    // With title 1 and publisher 1 it gives "1|1|HLM|9|4|25.5".
    EXPECT_EQ(Scalar(StrFormat("select concat(lbk_uPubBkId,'|',bk_uPressId,'|',bk_strJianPin,'|',lbk_uAddOperId,'|',"
                               "lbk_uCompId,'|',bk_dPrice) from libBook where lbk_uLibId=%d and lbk_uId=%d",
                               kBranch, a.lbk_uId)),
              StrFormat("%d|%d|HLM|9|%d|25.5", a.lbk_uPubBkId, first.newPublisher->ps_uId, kCompany));
    EXPECT_EQ(Scalar(StrFormat("select bk_strName from pubBook where bk_uId=%d", a.lbk_uPubBkId)), "红楼梦");
    EXPECT_EQ(Scalar(StrFormat("select ps_strJianPin from press where ps_uId=%d", first.newPublisher->ps_uId)), "RMWXCBS");

    // A second copy: same title and series, its own barcode, the publisher now known.
    RecordList<PublisherRec> known;
    // Moves ownership into the list, as the desk's cache would hold it. first.newPublisher is
    // empty from here on, while the reference a stays valid because the record itself is not
    // moved.
    known.push_back(std::move(first.newPublisher));
    BookSaveResult second = SaveBookCopy(*store, NewCopy("红楼梦", "人民文学出版社"), known);
    ASSERT_EQ(second.rc, 0) << second.error.toStdString();
    EXPECT_FALSE(second.newPublisher);
    // The title is matched and reused, so both copies share one entry. Only the copy's id and
    // barcode are new.
    EXPECT_EQ(second.record.lbk_uPubBkId, a.lbk_uPubBkId);
    EXPECT_EQ(second.record.lbk_uId, a.lbk_uId + 1);
    EXPECT_NE(second.record.lbk_strTiaoma, a.lbk_strTiaoma);
    EXPECT_EQ(second.record.bk_strCongBian, a.bk_strCongBian);
    EXPECT_EQ(Count("press"), "1");
    EXPECT_EQ(Count("pubBook"), "1");
    EXPECT_EQ(Count("libBook"), "2");
}

TEST_F(BookSave, AFailingCopyLeavesNeitherPublisherNorTitle)
{
    // Counts from before the save, to be compared with those after it, whatever the tables held.
    const std::string presses = Count("press"), titles = Count("pubBook"), copies = Count("libBook");
    BookSaveInput in = NewCopy("水浒传", "新出版社");
    // The copy needs the ids of its publisher and title, so those two come first and have to be
    // undone when the copy is refused.
    in.form.issn = QString(40, QLatin1Char('9')); // longer than the copy's column
    const BookSaveResult r = SaveBookCopy(*store, in, noPublishers);
    EXPECT_NE(r.rc, 0);
    EXPECT_EQ(r.caption, QStringLiteral("添加图书失败"));
    // A publisher handed back here would carry an id that the server no longer has.
    EXPECT_FALSE(r.newPublisher);
    EXPECT_EQ(Count("press"), presses);
    EXPECT_EQ(Count("pubBook"), titles);
    EXPECT_EQ(Count("libBook"), copies);

    // A failing update leaves the stored copy as it was.
    BookSaveResult added = SaveBookCopy(*store, NewCopy("水浒传", ""), noPublishers);
    // Saved without a publisher, so the count of presses taken above still applies after the
    // failing update.
    ASSERT_EQ(added.rc, 0) << added.error.toStdString();
    BookSaveInput change;
    change.mode = BookEditMode::Modify;
    change.record = added.record;
    change.form = FormFromRecord(added.record);
    change.form.title = QStringLiteral("忠义水浒传");
    // The new title and the new publisher would each need a row of their own. That gives the
    // failing update something to undo besides the copy.
    change.form.press = {0, QStringLiteral("又一出版社")};
    change.form.issn = QString(40, QLatin1Char('9'));
    change.branchId = kBranch;
    const BookSaveResult failed = SaveBookCopy(*store, change, noPublishers);
    EXPECT_NE(failed.rc, 0);
    EXPECT_EQ(failed.error, QStringLiteral("更新失败"));
    EXPECT_EQ(Count("press"), presses);
    EXPECT_EQ(Count("pubBook"), "1");
    EXPECT_EQ(Scalar(StrFormat("select bk_strName from libBook where lbk_uId=%d", added.record.lbk_uId)), "水浒传");
}

// With the barcode typed and kept for the next copy, the second save of it is refused whole.
TEST_F(BookSave, ABarcodeSavedOnceIsRefusedForTheNextCopy)
{
    BookSaveInput in = NewCopy("红楼梦", "");
    in.form.autoBarcode = false;
    in.form.barcode = QStringLiteral("2000001");
    const BookSaveResult first = SaveBookCopy(*store, in, noPublishers);
    ASSERT_EQ(first.rc, 0) << first.error.toStdString();
    // Only the title changes. The barcode stays 2000001, so the refusal can come from nothing
    // else.
    in.form.title = QStringLiteral("三国演义");
    const BookSaveResult second = SaveBookCopy(*store, in, noPublishers);
    EXPECT_NE(second.rc, 0);
    EXPECT_EQ(second.error, QStringLiteral("条码重复"));
    EXPECT_EQ(second.caption, QStringLiteral("添加图书失败"));
    // Joins the barcode and title of every copy in the table, so the single pair shows both that
    // the first copy is unchanged and that no second one exists.
    EXPECT_EQ(Scalar("select group_concat(concat(lbk_strTiaoma, ':', bk_strName)) from libBook"), "2000001:红楼梦");
    EXPECT_EQ(Count("pubBook"), "1") << "the second copy's title goes with it";
}

// A save whose commit meets a killed connection or a cut line writes its publisher, title and
// copy once, and the desk is told it succeeded with the copy the server holds.
TEST_F(BookSave, ASaveWhoseCommitIsLostOrCutWritesOnceAndIsToldDone)
{
    // Stands between the desk and the server, so that a connection can be broken at the commit.
    auto proxy = testsupport::ProxyForStores(db->Settings());
    ASSERT_TRUE(proxy);
    // Declared outside the two callbacks because the first one builds the act and the second one
    // runs and inspects it.
    std::unique_ptr<CBookSaveAct> act;
    std::string title, press;
    testsupport::RunUnderEachCommitFault(
        *proxy, 3,
        [&](int n) {
            // Each run has its own title and publisher, so the counts below see that run alone: 2
            // would mean a repeated insert, 0 a lost one.
            title = StrFormat("书名%d", n);
            press = StrFormat("出版社%d", n);
            act = std::make_unique<CBookSaveAct>(NewCopy(title.c_str(), press.c_str()), BookEditRules{});
        },
        [&](int) {
            // Success must be reported even though the answer to the commit may never have
            // arrived.
            const ActResult result = CActRunner().Run(*act);
            EXPECT_TRUE(result.Ok()) << result.message.text.toStdString();
            EXPECT_EQ(Scalar("select count(*) from libBook where bk_strName='" + title + "'"), "1");
            EXPECT_EQ(Scalar("select count(*) from pubBook where bk_strName='" + title + "'"), "1");
            EXPECT_EQ(Scalar("select count(*) from press where ps_strName='" + press + "'"), "1");
            // Looks the copy up by the id given to the desk, which shows that this id belongs to
            // the row that was really stored.
            EXPECT_EQ(Scalar(StrFormat("select bk_strName from libBook where lbk_uLibId=%d and lbk_uId=%d", kBranch,
                                       act->Saved().record.lbk_uId)),
                      title);
        });
    // Makes sure that the faults struck. Without any cuts, the checks above would pass on ordinary
    // saves.
    EXPECT_EQ(proxy->Cuts(), 12);
}

TEST_F(BookSave, AKnownPublisherIsNotInsertedAgain)
{
    PublisherRec stored;
    stored.ps_strName = QStringLiteral("中华书局");
    // Adding the publisher also fills in stored.ps_uId, which both comparisons below use.
    ASSERT_EQ(CCatalogStore(*store).AddPress(stored), 0);
    // Not in the cache: found on the server by its exact name, typed with blanks around it.
    const BookSaveResult r = SaveBookCopy(*store, NewCopy("史记", " 中华书局 "), noPublishers);
    ASSERT_EQ(r.rc, 0) << r.error.toStdString();
    EXPECT_FALSE(r.newPublisher);
    EXPECT_EQ(r.record.bk_uPressId, stored.ps_uId);
    EXPECT_EQ(Count("press"), "1");
    // In the cache: taken from there.
    RecordList<PublisherRec> cached;
    // The list owns its records, so it gets a copy, and stored remains usable for the comparison.
    cached.push_back(std::make_unique<PublisherRec>(stored));
    const BookSaveResult again = SaveBookCopy(*store, NewCopy("汉书", "中华书局"), cached);
    ASSERT_EQ(again.rc, 0);
    EXPECT_EQ(again.record.bk_uPressId, stored.ps_uId);
    EXPECT_EQ(Count("press"), "1");
}

// ---- the cover and its upload ----

class CoverUpload : public BookSave {
protected:
    // Sets up a picture file to choose and a file dialog that returns it without asking. The file
    // is closed when f goes out of scope, so its content is complete before a test picks it.
    void SetUp() override
    {
        BookSave::SetUp();
        ASSERT_TRUE(http.Started());
        picture = g_appDir + QStringLiteral("chosen.jpg");
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The blank after \xE0 also ends the escape, which would otherwise take in any hex digits
        // that follow.
        f.write("\xFF\xD8\xFF\xE0 not much of a picture");
        // The replaced handler is kept for TearDown. The new one captures this, so it must not
        // stay installed once the fixture is gone.
        previous = SetFileDialogHandler([this](const FileDialogRequest&) { return picture; });
    }
    void TearDown() override
    {
        // The workers are waited for first, and only then is the earlier handler put back.
        BookSave::TearDown();
        SetFileDialogHandler(previous);
    }

    // An editor for new copies that uploads to the local server. Records it has saved are handed
    // to added, which owns them and tells a test whether and how often a save went through.
    std::unique_ptr<CDlgBookInfoEdit> Editor()
    {
        auto dlg = std::make_unique<CDlgBookInfoEdit>(nullptr, BookEditMode::Add);
        dlg->m_strUploadUrl = QString::fromStdString(http.Url(kUploadPath));
        // Keeps the editor open after a save, so that a test can go on to save a second copy with
        // it.
        dlg->CloseAfterSaveBox()->setChecked(false);
        dlg->onAdded = [this](std::unique_ptr<LibBookRec> rec) { added.push_back(std::move(rec)); };
        return dlg;
    }
    bool UploadFailureShown() const
    {
        // Searches by caption because the recorder may hold other messages as well.
        for (const auto& m : recorder.Shown())
            if (m.caption == QStringLiteral("封面上传失败"))
                return true;
        return false;
    }

    LocalHttpServer http;
    MsgRecorder recorder;
    QString picture;
    FileDialogHandler previous;
    std::vector<std::unique_ptr<LibBookRec>> added;
};

TEST_F(CoverUpload, ANewCoverGoesUpOnceAndAnUnchangedOneStaysHome)
{
    http.Script(kUploadPath, {LocalHttpServer::Answer(200, "ok")});
    auto dlg = Editor();
    dlg->TitleEdit()->setText(QStringLiteral("小王子"));
    dlg->OnChooseCover();
    dlg->OnSave();
    // The copy is there as soon as OnSave returns, whereas the upload runs on a worker and has to
    // be waited for. On failure, the recorded messages are printed to tell why nothing was added.
    ASSERT_EQ(added.size(), 1u) << (recorder.Texts().join(u'|').toStdString());
    const int title = added[0]->lbk_uPubBkId;
    ASSERT_TRUE(WaitUntil([&] { return http.Count(kUploadPath) == 1; }));
    const std::string body = http.Requests().back().body;
    // In a multipart body, a blank line separates a field's header from its value. This finds
    // para2 with exactly the title's id, so id 1 is not mistaken for 12.
    EXPECT_NE(body.find("name=\"para2\"\r\n\r\n" + std::to_string(title) + "\r\n"), std::string::npos);
    // The chosen file has also been copied into the picture folder under the title's id, which is
    // why the next copy of the title finds it there.
    EXPECT_TRUE(QFile::exists(BookPictureFolder() + QString::number(title) + QStringLiteral(".jpg")));
    // Both the copy and its title must be flagged as having a picture, hence "11".
    EXPECT_EQ(Scalar(StrFormat("select concat(lbk_hasPic, bk_hasPic) from libBook join pubBook on bk_uId=lbk_uPubBkId"
                               " where lbk_uId=%d", added[0]->lbk_uId)),
              "11");

    // The next copy of the same title: the cover is there already and did not change.
    dlg->TitleEdit()->setText(QStringLiteral("小王子"));
    dlg->OnSave();
    ASSERT_EQ(added.size(), 2u);
    // Lets a started upload finish and its result be delivered before counting. Checked right
    // after OnSave, the count could be 1 merely because a second request was still on its way.
    WaitForWorkers();
    QCoreApplication::processEvents();
    EXPECT_EQ(http.Count(kUploadPath), 1);
    EXPECT_FALSE(UploadFailureShown());
}

TEST_F(CoverUpload, AFailedUploadIsReportedAndTheCopyStaysSaved)
{
    http.Script(kUploadPath, {LocalHttpServer::Answer(500, "no")});
    auto dlg = Editor();
    dlg->TitleEdit()->setText(QStringLiteral("围城"));
    dlg->OnChooseCover();
    dlg->OnSave();
    ASSERT_EQ(added.size(), 1u);
    // The failure reaches the window later than the save, so the test polls for the message.
    ASSERT_TRUE(WaitUntil([&] { return UploadFailureShown(); }));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from libBook where lbk_uId=%d and bk_strName='围城'", added[0]->lbk_uId)),
              "1");
}

TEST_F(CoverUpload, TheResultOfAnUploadIsDroppedWhenTheEditorClosedFirst)
{
    // The answer is a failure, so a result that was not dropped would show up as a message.
    http.Script(kUploadPath, {LocalHttpServer::Answer(500, "no")});
    {
        auto dlg = Editor();
        dlg->TitleEdit()->setText(QStringLiteral("边城"));
        dlg->OnChooseCover();
        dlg->OnSave();
    }
    // Closing the editor does not call back the upload: the request still arrives, and only its
    // result is discarded.
    ASSERT_TRUE(WaitUntil([&] { return http.Count(kUploadPath) == 1; }));
    // The order matters: first the worker ends, then whatever it queued for the window is
    // processed. Only after both does a missing message prove anything.
    WaitForWorkers();
    QCoreApplication::processEvents();
    EXPECT_FALSE(UploadFailureShown());
    EXPECT_EQ(added.size(), 1u);
}

TEST_F(CoverUpload, PlanSendsOnlyAFileThatChangedOrIsNewToTheTitle)
{
    LibBookRec saved;
    saved.lbk_uPubBkId = 77;
    // The cover's file name depends on the title, so the chosen picture and the stored cover are
    // different paths until the copy is made.
    const QString cover = saved.CoverFileName(BookPictureFolder());
    // Relies on there being no picture for title 77 in the folder yet, so this check has to come
    // before the copy below.
    EXPECT_FALSE(PlanCover(saved, QString(), false, false).upload); // no file anywhere
    EXPECT_FALSE(PlanCover(LibBookRec{}, picture, true, false).upload); // no title
    // The picture shown is not the cover file, so it has to be both copied and sent, even though
    // the title already has a picture.
    const CoverPlan fresh = PlanCover(saved, picture, true, true);
    EXPECT_TRUE(fresh.copyShown);
    EXPECT_TRUE(fresh.upload);
    // Really puts the cover in place. The next two plans refer to that file and differ only in
    // whether the title had a picture.
    ASSERT_TRUE(ApplyCoverCopy(fresh, picture));
    EXPECT_FALSE(PlanCover(saved, cover, false, true).upload); // shown is the cover, unchanged
    EXPECT_TRUE(PlanCover(saved, cover, false, false).upload);  // the title had no picture yet
    // Without an address nothing is sent.
    EXPECT_FALSE(RunCoverUpload({77, cover, QString()}));
}

} // namespace

namespace {

// The preload reads only the lists still empty, files them into the cache on the window
// thread, and the form shows the copy's values in the filled pickers.
TEST_F(BookSave, PreloadFillsOnlyEmptyListsAndTheFormShowsTheCopysChoices)
{
    PublisherRec press;
    press.ps_strName = QStringLiteral("三联书店");
    // The store fills in the new id, here and for the records added below, and the copy refers to
    // those ids.
    ASSERT_EQ(CCatalogStore(*store).AddPress(press), 0);
    VariantRec edition;
    edition.var_uLibId = kBranch;
    edition.var_uClsId = kVarEdition;
    edition.var_strName = QStringLiteral("第二版");
    ASSERT_EQ(CCatalogStore(*store).AddVariant(edition), 0);
    VariantRec attachment;
    attachment.var_uLibId = kBranch;
    attachment.var_uClsId = kVarAttachment;
    attachment.var_strName = QStringLiteral("光盘");
    ASSERT_EQ(CCatalogStore(*store).AddVariant(attachment), 0);
    ShelfRec shelf;
    shelf.uLibId = kBranch;
    shelf.uCompId = kCompany;
    shelf.strName = QStringLiteral("一号架");
    ASSERT_EQ(CCatalogStore(*store).AddShelf(shelf), 0);
    // Categories are already cached: the preload leaves them alone.
    BranchCache* branch = g_appCache->FindBranch(kBranch);
    // This category exists only in the cache, not on the server, so a preload that read the list
    // again would lose it.
    auto cached = std::make_unique<BookClsRec>();
    cached->bkCls_strId = QStringLiteral("I");
    cached->bkCls_strName = QStringLiteral("文学");
    RecordList<BookClsRec> categories;
    categories.push_back(std::move(cached));
    // Must happen before the dialog is built, because opening the dialog starts the preload.
    Session().FillCategories(kBranch, std::move(categories));

    LibBookRec rec;
    rec.lbk_uLibId = kBranch;
    rec.bk_strName = QStringLiteral("围城");
    rec.bk_uPressId = press.ps_uId;
    rec.bk_uPubBanCi = edition.var_uId;
    // The attachment is kept in the record as text, while the edition above is kept as an id. Both
    // must still select their entry in the picker.
    rec.bk_strFuJian = QStringLiteral("光盘");
    rec.lbk_uShuJiaId = shelf.uId;
    rec.strShelfName = shelf.strName;
    rec.lbk_strBkClsId = QStringLiteral("I");
    rec.bk_cLanguageId = 4;
    CDlgBookInfoEdit dlg(&rec, BookEditMode::Modify);
    // Shelves appearing in the cache show that the preload has delivered. The two calls after this
    // let the remaining work finish before the pickers are read.
    ASSERT_TRUE(WaitUntil([&] { return !branch->shelves.empty(); }));
    WaitForWorkers();
    QCoreApplication::processEvents();

    // Publishers are cached once for the whole program, categories and shelves for each branch.
    EXPECT_EQ(g_appCache->publishers.size(), 1u);
    EXPECT_EQ(branch->categories.size(), 1u);
    EXPECT_EQ(dlg.VariantList(kVarEdition)->currentText(), QStringLiteral("第二版"));
    EXPECT_EQ(dlg.VariantList(kVarAttachment)->currentText(), QStringLiteral("光盘"));
    EXPECT_EQ(dlg.PressPicker()->GetText(), QStringLiteral("三联书店"));
    const BookForm form = dlg.CurrentForm();
    EXPECT_EQ(form.press.id, press.ps_uId);
    EXPECT_EQ(form.shelf.id, shelf.uId);
    // For a category, the text is its short code and the readable name is a separate field. The
    // record stores the code.
    EXPECT_EQ(form.category.text, QStringLiteral("I"));
    EXPECT_EQ(form.categoryName, QStringLiteral("文学"));
    EXPECT_EQ(form.variants[kVarEdition].id, edition.var_uId);
    // A list the server has no entries for keeps the copy's value.
    EXPECT_EQ(form.variants[kVarLanguage].id, 4);
}

// ---- another desk while the editor is open ----

class BookEditRaces : public BookSave {
protected:
    void SetUp() override
    {
        BookSave::SetUp();
        // A failed assertion in the base SetUp only returns from that function, so this one has to
        // stop by itself before using the server.
        if (HasFatalFailure())
            return;
        other = Connect();
        ASSERT_TRUE(other);
    }
    // A stored copy, as the page that opens the editor holds it.
    LibBookRec Stored()
    {
        // Every call stores a new copy of the same title with a barcode of its own, so rounds do
        // not disturb each other. Its row starts as "0|25.5|旧".
        BookSaveInput in = NewCopy("西游记", "");
        in.form.remark = QStringLiteral("旧");
        BookSaveResult added = SaveBookCopy(*store, in, noPublishers);
        // ASSERT_EQ cannot be used in a function that returns a value, so a failure is recorded
        // here and the test goes on.
        EXPECT_EQ(added.rc, 0) << added.error.toStdString();
        return added.record;
    }
    // The editor's save of the copy as the page read it, with the form changed by edit.
    static BookSaveInput Edit(const LibBookRec& read, const std::function<void(BookForm&)>& edit)
    {
        BookSaveInput in;
        in.mode = BookEditMode::Modify;
        // The record stays as it was read and only the form is edited. Their difference is what
        // the save has to write, and the record tells what it expects to find.
        in.record = read;
        in.form = FormFromRecord(read);
        edit(in.form);
        in.branchId = kBranch;
        in.companyId = kCompany;
        in.operatorId = 9;
        return in;
    }
    // The save as the editor runs it: the act through a runner, which opens the desk's own
    // connection as the page's does.
    static ActResult Save(BookSaveInput in)
    {
        CBookSaveAct act(std::move(in), BookEditRules{});
        // Each save opens its own connection, so two of them can run at the same time without
        // sharing one. If opening fails, the runner gets a null pointer.
        CActRunner runner(nullptr, [] {
            auto desk = std::make_unique<CDBRemote>(db->Settings());
            return desk->Open() == 0 ? std::move(desk) : nullptr;
        });
        return runner.Run(act);
    }
    // A checkout at another desk: the copy lent, its loan open.
    static int Lend(CDBRemote& desk, const LibBookRec& copy)
    {
        // The condition on status 0 lets only a copy that is on the shelf be lent. The update
        // touches the same row that the editor saves.
        const int rc = desk.ExecuteUtf8(StrFormat("update libBook set lbk_uBkStatu=3, lbk_uBrowTimes=lbk_uBrowTimes+1"
                                                  " where lbk_uLibId=%d and lbk_uId=%d and lbk_uBkStatu=0",
                                                  copy.lbk_uLibId, copy.lbk_uId));
        if (rc != 0)
            return rc;
        // The loan always gets the number 1, so a test that lends repeatedly clears the table in
        // between.
        return desk.ExecuteUtf8(StrFormat("insert into bkbrow (bkbor_uLsh, bkbor_uLibId, bkbor_uBkId, bkbor_uBkStau)"
                                          " values (1, %d, %d, 3)",
                                          copy.lbk_uLibId, copy.lbk_uId));
    }
    // Status, price and remark of the copy, as in "3|30|旧" for a lent one. concat_ws skips NULL,
    // so a missing remark would shorten the text instead of emptying it.
    std::string Row(const LibBookRec& copy)
    {
        return Scalar(StrFormat("select concat_ws('|', lbk_uBkStatu, bk_dPrice, lbk_strRemark) from libBook where"
                                " lbk_uLibId=%d and lbk_uId=%d",
                                copy.lbk_uLibId, copy.lbk_uId));
    }

public:
    // The other desk's connection.
    std::unique_ptr<CDBRemote> other;
};

// Returns a change to the form for use with Edit. Only the pointer is captured, so the text has to
// outlive the returned function, as a literal does.
auto Price(const char* price)
{
    return [price](BookForm& f) { f.price = QString::fromUtf8(price); };
}
auto Remark(const char* remark)
{
    return [remark](BookForm& f) { f.remark = QString::fromUtf8(remark); };
}

TEST_F(BookEditRaces, AnEditorSavesOnlyWhatItChangedAndOnlyOverWhatItRead)
{
    // One conflict: what happens elsewhere after the copy was read, the change made here, whether
    // it may be saved, and the row that must result.
    struct Case {
        const char* name;
        // The other desk's step while this desk's editor is open.
        std::function<int(BookEditRaces&, const LibBookRec&)> meanwhile;
        std::function<void(BookForm&)> edit;
        bool saved;
        const char* row;
    };
    // Different fields merge: the loan's status or the other editor's remark stays, and the price
    // becomes 30. When both change the price, the later save is refused and 28 stays. The lambdas
    // reach the other connection through a BookEditRaces reference, which is why that member is
    // public.
    const Case cases[] = {
        {"lent meanwhile", [](BookEditRaces& t, const LibBookRec& c) { return Lend(*t.other, c); }, Price("30"), true,
         "3|30|旧"},
        {"remark changed at the other editor",
         [](BookEditRaces&, const LibBookRec& c) { return Save(Edit(c, Remark("缺页"))).rc; }, Price("30"),
         true, "0|30|缺页"},
        {"price changed at the other editor",
         [](BookEditRaces&, const LibBookRec& c) { return Save(Edit(c, Price("28"))).rc; }, Price("30"),
         false, "0|28|旧"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LibBookRec read = Stored();
        // Runs after the copy was read, so the record used for the save below is out of date on
        // purpose.
        ASSERT_EQ(c.meanwhile(*this, read), 0);
        const ActResult r = Save(Edit(read, c.edit));
        EXPECT_EQ(r.Ok(), c.saved) << r.message.text.toStdString();
        if (!c.saved) {
            EXPECT_EQ(r.message.text, QStringLiteral("图书已被其他操作修改，请刷新后重试"));
        }
        // Checked for a refused save too, which must leave the other desk's values untouched.
        EXPECT_EQ(Row(read), c.row);
    }
}

TEST_F(BookEditRaces, TwoEditorsAndALoanAtOnceLoseNothing)
{
    // The order in which two threads meet differs from run to run, so each race is repeated and
    // the bad rounds are counted instead of stopping at the first.
    constexpr int kRounds = 30;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        const LibBookRec read = Stored();
        // The price at one editor, the remark at the other: both stand.
        const auto [a, b] = testsupport::RaceTogether([&] { return Save(Edit(read, Price("30"))).Ok(); },
                                                      [&] { return Save(Edit(read, Remark("缺页"))).Ok(); });
        // Both saves must report success and both changes must be in the row. An editor writing
        // back everything it had read would restore the old price or remark.
        if (!a || !b || Row(read) != "0|30|缺页")
            ++wrong;
    }
    std::cout << "[race] two editors of one copy: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);

    wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        const LibBookRec read = Stored();
        // Removes the loan of the round before, which has the same fixed number as the one Lend is
        // about to insert.
        ASSERT_EQ(Exec("delete from bkbrow"), 0);
        // An editor's save and a checkout: the copy stays lent and keeps the new price.
        const auto [saved, lent] = testsupport::RaceTogether(
            [&] { return Save(Edit(read, Price("30"))).Ok(); }, [&] { return Lend(*other, read) == 0; });
        // Whichever side comes first, the result must be the same: status 3 from the loan, price
        // 30 from the editor, and the remark as it was.
        if (!saved || !lent || Row(read) != "3|30|旧")
            ++wrong;
    }
    std::cout << "[race] book editor against a loan: " << kRounds << " rounds, " << wrong << " wrong\n";
    EXPECT_EQ(wrong, 0);
}

} // namespace

}  // namespace bookedit_save_test
