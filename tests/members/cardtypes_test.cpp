// Card types: the editor's field checks, the delete guard against the real server, and the
// list page driven offscreen.
#include "members/cards/cardtypelogic.h"
#include "members/cards/dlgbkcardclsedit.h"
#include "members/cards/dlgbkcardclsmanage.h"
#include "members/memberservice.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

namespace cardtypes_test {

namespace {

using testsupport::MsgRecorder;

constexpr int kCompany = 61;
constexpr int kBranch = 62;

// The messages come in the order name, book count, months, discount, whichever of them apply. The
// last case has an empty name, 6 books, 0 months and a discount of 2, so it gives three messages
// and skips the one for the books.
TEST(CardTypeChecks, ProblemsInTheirOrder)
{
    struct Case {
        const char* name;
        int books;
        int months;
        float discount;
        QStringList expected;
    };
    const QString noName = QStringLiteral("类型名不能为空");
    const QString noBooks = QStringLiteral("可借数量不能为0");
    const QString noMonths = QStringLiteral("有效期不能为0");
    const QString badDiscount = QStringLiteral("折扣请填写0-1之间的值，0表示不打折");
    // Both ends of the discount range pass, 0 as well as 1; 1.5 and -0.1 lie just outside it on
    // either side.
    const Case cases[] = {
        {"", 0, 0, 0, {noName, noBooks, noMonths}},
        {"月卡", 6, 12, 0, {}},
        {"月卡", 6, 12, 1, {}},
        {"月卡", 6, 12, 0.8f, {}},
        {"月卡", 6, 12, 1.5f, {badDiscount}},
        {"月卡", 6, 12, -0.1f, {badDiscount}},
        {"", 6, 0, 2, {noName, noMonths, badDiscount}},
    };
    for (const Case& c : cases) {
        // Starting from the defaults and overwriting the four checked fields keeps a case from
        // failing over a field it does not name.
        CardTypeRec r = NewCardTypeDefaults(kCompany, kBranch);
        r.mt_strName = QString::fromUtf8(c.name);
        r.mt_uChiShuCount = c.books;
        r.mt_uYouXiaoQi = c.months;
        r.mt_fZheKou = c.discount;
        EXPECT_EQ(CardTypeProblems(r), c.expected) << c.name << " " << c.discount;
    }
}

TEST(CardTypeChecks, DefaultsOfANewTypeAndTheCountedMode)
{
    const CardTypeRec r = NewCardTypeDefaults(kCompany, kBranch);
    EXPECT_EQ(r.mt_uYouXiaoQi, 12);
    EXPECT_EQ(r.mt_uYajin, 200);
    EXPECT_EQ(r.mt_uChiShuCount, 6);
    EXPECT_EQ(r.mt_uRenewTimes, 2);
    EXPECT_EQ(r.mt_uChiShuDay, 5);
    EXPECT_EQ(r.mt_uHoliday, 1);
    // The defaults leave the name empty, so an untouched new type cannot be saved until the clerk
    // names it.
    EXPECT_TRUE(CardTypeProblems(CardTypeRec(r)).contains(QStringLiteral("类型名不能为空")));
    // Of the modes 0 to 3, mode 1 alone counts visits by number; the editor test below picks that
    // index to unlock the times field.
    for (int mode = 0; mode < 4; ++mode)
        EXPECT_EQ(CardTypeUsesTimes(mode), mode == 1) << mode;
}

// Starts each test with no types and no cards in branch 62, so the row counts, the ids and the
// delete guard depend on what the test itself adds.
class CardTypesFixture : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uRoleId = 1;
                            }});
        // Both deletes are limited to the test's branch. A failed ASSERT in SetUp keeps the test
        // body from running on leftover rows.
        ASSERT_EQ(Exec(StrFormat("DELETE FROM MemType WHERE mt_uLibId=%d", kBranch)), 0);
        ASSERT_EQ(Exec(StrFormat("DELETE FROM memBkCards WHERE uLibId=%d", kBranch)), 0);
    }
    // Saves on the server before caching, because the save gives the record its id and the session
    // has to hold it under that id. The returned pointer is the session's record; the local one is
    // freed on return.
    CardTypeRec* AddType(const char* name)
    {
        auto rec = std::make_unique<CardTypeRec>(NewCardTypeDefaults(kCompany, kBranch));
        rec->mt_strName = QString::fromUtf8(name);
        QString error;
        EXPECT_EQ(SaveNewCardType(*store, *rec, error), 0) << error.toStdString();
        return Session().PutCardType(*rec);
    }
    // Writes the card to the server alone and leaves the cache without it, so a delete guard that
    // looked in the cache would miss it. The caller picks an id that is still free.
    void AddCard(int id, int typeId, int status)
    {
        ASSERT_EQ(Exec(StrFormat("INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, uTypeId, uStatu) VALUES (%d, %d, %d,"
                                 " 1, %d, %d)",
                                 id, kCompany, kBranch, typeId, status)),
                  0);
    }
    int TypesStored() { return std::stoi(Scalar(StrFormat("SELECT count(*) FROM MemType WHERE mt_uLibId=%d", kBranch))); }

    MsgRecorder recorder;
};

// The second name holds a quote, which has to survive the insert unchanged as well as the
// numbering.
TEST_F(CardTypesFixture, NewTypesTakeTheNextIdOfTheBranch)
{
    CardTypeRec* first = AddType("月卡");
    CardTypeRec* second = AddType("次卡's");
    EXPECT_EQ(second->mt_uId, first->mt_uId + 1);
    EXPECT_EQ(Scalar(StrFormat("SELECT mt_strName FROM MemType WHERE mt_uLibId=%d AND mt_uId=%d", kBranch, second->mt_uId)),
              "次卡's");
}

// The same call is made for a type with a card and for one without; one row left on the server
// shows that the refusal removed nothing.
TEST_F(CardTypesFixture, DeleteIsRefusedWhileAnyCardCarriesTheType)
{
    CardTypeRec* used = AddType("月卡");
    CardTypeRec* unused = AddType("年卡");
    AddCard(1, used->mt_uId, 9); // a cancelled card still counts
    QString error;
    EXPECT_EQ(DeleteUnusedCardType(*store, *used, kBranch, error), CardTypeDeleteResult::InUse);
    EXPECT_EQ(DeleteUnusedCardType(*store, *unused, kBranch, error), CardTypeDeleteResult::Deleted);
    EXPECT_EQ(TypesStored(), 1);
}

// Adds a counted type through the editor, then tries to delete the used type and the new one,
// comparing the grid with the server after each act.
TEST_F(CardTypesFixture, PageAddsThroughTheEditorAndRefusesAUsedType)
{
    CardTypeRec* used = AddType("月卡");
    AddCard(1, used->mt_uId, 0);
    CDlgBKCardClsManage page;
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);

    // The editor as the page runs it, driven without its modal loop.
    page.SetEditorRunner([](CardTypeRec* rec, CardTypeRec*& added, QWidget* parent) {
        // The dialog lives only inside this runner, so the saved record and the result are read
        // from it before it goes out of scope.
        CDlgBKCardClsEdit dlg(rec, parent);
        dlg.NameEdit()->setText(QStringLiteral("次卡"));
        EXPECT_FALSE(dlg.TimesEdit()->isEnabled());
        // The times field is locked until the counted mode is chosen, so the mode has to be set
        // before the 20 is typed.
        dlg.ModeList()->setCurrentIndex(1);
        EXPECT_TRUE(dlg.TimesEdit()->isEnabled());
        dlg.TimesEdit()->setText(QStringLiteral("20"));
        dlg.accept();
        added = dlg.Saved();
        return dlg.result() == QDialog::Accepted;
    });
    page.OnAdd();
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(TypesStored(), 2);
    EXPECT_EQ(Scalar(StrFormat("SELECT mt_uTimes FROM MemType WHERE mt_uLibId=%d AND mt_strName='次卡'", kBranch)), "20");

    // Row 0 is the type that has a card; the type just added was appended as row 1.
    page.Grid()->SelectRow(0);
    // The answer is queued before the delete because the question comes up inside OnDelete. Two
    // messages follow: the question, then the refusal.
    recorder.Answer(IDYES);
    page.OnDelete();
    ASSERT_EQ(recorder.Shown().size(), 2u);
    EXPECT_EQ(recorder.Shown()[1].text, QStringLiteral("书卡类型“月卡”已经再用，\r\n请确保所有会员都不是该类型后再删除!"));
    EXPECT_EQ(TypesStored(), 2);
    EXPECT_EQ(page.Grid()->GetRowCount(), 2);

    // The new type has no card, so the same yes now removes it from the server, the grid and the
    // cached branch alike.
    page.Grid()->SelectRow(1);
    recorder.Clear();
    recorder.Answer(IDYES);
    page.OnDelete();
    EXPECT_EQ(TypesStored(), 1);
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(g_appCache->GetCurBranch()->cardTypes.size(), 1u);
}

// Types saved or removed elsewhere (another page's act, an import) reach the open list through
// the session, and the selected type stays selected.
TEST_F(CardTypesFixture, TheListFollowsTheSessionAndKeepsItsSelection)
{
    AddType("月卡");
    CardTypeRec* year = AddType("年卡");
    CDlgBKCardClsManage page;
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    page.Grid()->SelectRow(1);

    CardTypeRec rec = NewCardTypeDefaults(kCompany, kBranch);
    rec.mt_strName = QStringLiteral("季卡");
    bool done = false;
    // The page is not told of this save; its third row can come only through the session.
    CMemberService().SaveCardType(nullptr, rec, done);
    ASSERT_TRUE(done) << recorder.Texts().join('|').toStdString();
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_EQ(page.Grid()->GetItemText(2, 0), QStringLiteral("季卡"));
    // The selection is checked by id and not by row number, since a row can move while its type
    // stays selected.
    EXPECT_EQ(page.Rows().IdAt(page.Grid()->GetCurSelRow()), year->mt_uId);

    // A copy is changed and put back under the same id, so the session replaces the type and the
    // page redraws row 0 instead of adding a row.
    CardTypeRec renamed = *g_appCache->GetCurBranch()->cardTypes.begin()->second;
    renamed.mt_strName = QStringLiteral("半年卡");
    Session().PutCardType(renamed);
    EXPECT_EQ(page.Grid()->GetItemText(0, 0), QStringLiteral("半年卡"));
    EXPECT_EQ(page.Rows().IdAt(page.Grid()->GetCurSelRow()), year->mt_uId);

    // Removing row 0 moves the selected type up from row 1 to row 0, and the selection has to move
    // with it.
    Session().RemoveCardType(kBranch, renamed.mt_uId);
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(page.Grid()->GetItemText(0, 0), QStringLiteral("年卡"));
    EXPECT_EQ(page.Grid()->GetCurSelRow(), 0);
}

// A null record opens the editor for a new type. Its defaults of 6 books and 12 months would pass,
// so both are set to 0 to get three problems, shown as one message with a line for each.
TEST_F(CardTypesFixture, EditorKeepsOpenOnProblems)
{
    CDlgBKCardClsEdit dlg(nullptr);
    dlg.CountEdit()->setText(QStringLiteral("0"));
    dlg.MonthsEdit()->setText(QStringLiteral("0"));
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("类型名不能为空\n可借数量不能为0\n有效期不能为0")});
    EXPECT_EQ(TypesStored(), 0);
}

} // namespace

}  // namespace cardtypes_test
