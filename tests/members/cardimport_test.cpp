// The card pages' imports: rows turned into card types and into members with their cards,
// stored one transaction a row against the real server, with each row's result in the book.
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "members/cards/cardcancel.h"
#include "members/cards/cardimports.h"
#include "members/cards/cardtypelogic.h"
#include "members/cards/dlgbkcardclsmanage.h"
#include "members/cards/dlgbkcardmanage.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "platform/filedialog.h"
#include "platform/workbook.h"
#include "support/commit_faults.h"
#include "support/msg_recorder.h"
#include "support/race.h"
#include "support/test_server.h"
#include "ui/excelreader.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>

namespace cardimport_test {

namespace {

// The SQL texts further down spell these ids out as 71 and 72, so changing a constant here means
// changing those queries as well.
constexpr int kCompany = 71;
constexpr int kBranch = 72;
constexpr int kOtherBranch = 73;
// Heading of the column the import writes into the book; Results looks the cells up by this name.
const QString kResult = QStringLiteral("导入结果");

// Empty parts are kept, so "a||b" gives three cells with an empty middle one, and a trailing bar
// stands for an empty last cell.
QStringList Split(const char* cells)
{
    return QString::fromUtf8(cells).split(QLatin1Char('|'));
}

// Builds a row in memory, with no workbook behind it. It fills the texts and leaves the numbers
// map empty, so a test that needs a numeric cell must add it itself.
WbImportRow RowOf(const char* header, const char* cells)
{
    WbImportRow row;
    row.row = 1;
    const QStringList names = Split(header), values = Split(cells);
    // value(i) gives an empty text past the end, so a row with fewer cells than the header reads
    // as having blanks there.
    for (int i = 0; i < names.size(); ++i)
        row.texts[names[i]] = values.value(i);
    return row;
}

// Conversion does not stop at the first bad cell: it collects its complaints in a list, and the
// cases compare that list joined with bars, so their order counts too.
TEST(CardImportRows, CardTypeConversionAndItsProblems)
{
    const CardImportContext ctx{kCompany, kBranch, 5, QStringLiteral("管理员")};
    const char* header = "名称|收费模式|押金|有效期|持书数量|费用|超期罚金";
    struct Case {
        const char* cells;
        const char* problems;
    };
    // The second case is clean although untidy: the name is trimmed, 12.9 months become 12, ".25"
    // reads as 0.25 and a blank fine is accepted. In the fourth, "1,5" with a comma is no number,
    // and the refused -1 also draws the complaint about a zero count. Complaints about numbers
    // come before those about zeros.
    const Case cases[] = {
        {"年卡|包月|100|12|6|0.5|2", ""},
        {" 次卡 |次卡|0|12.9|6|.25|", ""},
        {"|包月|100|12|6||", "类型名不能为空"},
        {"季卡|包月|abc|3|-1|1,5|", "押金不是有效的数字|持书数量不是有效的数字|费用不是有效的数字|可借数量不能为0"},
        {"季卡|包月|100|0|6|x|", "费用不是有效的数字|有效期不能为0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        QStringList problems;
        // A record comes back even for a refused row, with company, branch and operator taken from
        // the context, so the caller has to look at the problems before storing it.
        const CardTypeRec r = CardTypeFromImportRow(RowOf(header, c.cells), ctx, problems);
        EXPECT_EQ(problems.join(QLatin1Char('|')), QString::fromUtf8(c.problems));
        EXPECT_EQ(r.mt_uCompId, kCompany);
        EXPECT_EQ(r.mt_uLibId, kBranch);
        EXPECT_EQ(r.uOperId, 5);
    }
    QStringList problems;
    CardTypeRec counted = CardTypeFromImportRow(RowOf(header, cases[1].cells), ctx, problems);
    EXPECT_EQ(counted.mt_strName, QStringLiteral("次卡"));
    // 次卡 converts to mode 1; the import test below reads 包月 back from the server as 0.
    EXPECT_EQ(counted.mt_uShouFeiMode, 1);
    EXPECT_EQ(counted.mt_uYouXiaoQi, 12);
    EXPECT_FLOAT_EQ(counted.mt_dFeiYong, 0.25f);
    EXPECT_EQ(counted.mt_uHoliday, 1) << "the editor's default where the book has no column";

    // A number cell keeps its fraction in a decimal column.
    WbImportRow row = RowOf(header, "年卡|包月|100|12|6|0|0");
    // The text of this cell stays "0", so a result of 0.5 can come from the numeric value alone:
    // where a cell has both, the number wins.
    row.numbers[QStringLiteral("费用")] = 0.5;
    EXPECT_FLOAT_EQ(CardTypeFromImportRow(row, ctx, problems).mt_dFeiYong, 0.5f);
    // A name longer than its column is refused in words, not by the server.
    WbImportRow longName = RowOf(header, "年卡|包月|100|12|6|0.5|2");
    // 51 characters, one past the limit of 50.
    longName.texts[QStringLiteral("名称")] = QString(51, QChar(u'卡'));
    // Emptied so that the comparison below sees the problems of this row alone.
    problems.clear();
    CardTypeFromImportRow(longName, ctx, problems);
    EXPECT_EQ(problems, QStringList{QStringLiteral("名称的长度不能超过50个字")});
}

// One row describes a member and a card together. The conversion puts the card's side into the
// member record too: the start date in mem_strAddDate, the expiry in the Rare() part and the
// card's state in mem_uStatu.
TEST(CardImportRows, CardRowAsItsMember)
{
    const CardImportContext ctx{kCompany, kBranch, 5, QStringLiteral("管理员")};
    const char* header = "卡号|姓名|性别|生日|起始日期|到期日期|状态";
    struct Case {
        const char* cells;
        // 男 is 0, 女 is 1 and a blank cell is 2.
        int sex;
        // 正常 is 0, 挂失 1, 停用 2 and 注销 9. A word outside these, as in the K5 row, falls back to 0
        // without a complaint.
        int status;
        // The start date as stored, in the form 2024-01-05; empty when the cell is blank or
        // refused.
        const char* start;
        const char* problems;
    };
    // Dashes without padding, the Chinese form and dots with a time of day all come out as
    // 2024-01-05, the time dropped. 2024-02-30 has the right shape but is no day of the calendar,
    // and 05-01-2024 has its year last; both are refused, each under its own column's name.
    const Case cases[] = {
        {"K1|张三|男|2010-02-03|2024-1-5|2025/01/05|正常", 0, 0, "2024-01-05", ""},
        {"K2|李四|女||2024年1月5日||挂失", 1, 1, "2024-01-05", ""},
        {"K3|王五|||2024.1.5 08:30||停用", 2, 2, "2024-01-05", ""},
        {"K4|赵六||||2025-01-05|注销", 2, 9, "", ""},
        {"K5|孙七||||2025-01-05|别的", 2, 0, "", ""},
        {"K6||||2024-02-30|05-01-2024|正常", 2, 0, "", "姓名不能为空|起始日期格式错误|到期日期格式错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        QStringList problems;
        const MemberRec m = MemberFromCardImportRow(RowOf(header, c.cells), ctx, problems);
        EXPECT_EQ(problems.join(QLatin1Char('|')), QString::fromUtf8(c.problems));
        EXPECT_EQ(m.mem_uSex, c.sex);
        EXPECT_EQ(m.mem_uStatu, c.status);
        EXPECT_EQ(m.mem_strAddDate, QString::fromUtf8(c.start));
        EXPECT_EQ(m.mem_uLibId, kBranch);
    }
    QStringList problems;
    const MemberRec m = MemberFromCardImportRow(RowOf(header, cases[0].cells), ctx, problems);
    EXPECT_EQ(m.mem_strCardId, QStringLiteral("K1"));
    // The initials are derived from the name, as the book has no column for them: 张三 gives ZS.
    EXPECT_EQ(m.mem_strJianPin, QStringLiteral("ZS"));
    EXPECT_EQ(m.mem_strBirth, QStringLiteral("2010-02-03"));
    EXPECT_EQ(m.Rare().mem_strExpDate, QStringLiteral("2025-01-05"));

    // Texts longer than their columns, each named once (member and card hold the same texts).
    WbImportRow longTexts = RowOf(header, cases[0].cells);
    // Each text is one character over its limit: 31 for 30, 51 for 50 and 501 for 500. The header
    // above has no 备注 column, so setting that text adds it to the row.
    longTexts.texts[QStringLiteral("卡号")] = QString(31, QChar(u'9'));
    longTexts.texts[QStringLiteral("姓名")] = QString(51, QChar(u'名'));
    longTexts.texts[QStringLiteral("备注")] = QString(501, QChar(u'x'));
    problems.clear();
    MemberFromCardImportRow(longTexts, ctx, problems);
    EXPECT_EQ(problems.join(QLatin1Char('|')),
              QStringLiteral("卡号的长度不能超过30个字|姓名的长度不能超过50个字|备注的长度不能超过500个字"));
}

// Tests on the real server, each starting from empty tables with operator 5 logged in at branch
// 72. Books live in a temporary directory, and a test that replaces the file dialog keeps the
// earlier handler in previousDialog for TearDown.
class CardImportFixture : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base comes first, as the deletes below run over the connection it provides. A failed
        // ASSERT in here makes GoogleTest skip the test body.
        RemoteStoreTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                // This id and name come back in the stored rows: 5 as the operator
                                // of members and deposits, 管理员 as the one who added the card.
                                u.uRoleId = 1;
                                u.uTeacherId = 5;
                                u.strName = QStringLiteral("管理员");
                            }});
        // Rows left by an earlier test would turn up as duplicates and upset the counts, some of
        // which run over a whole table.
        for (const char* table : {"MemType", "memBkCards", "member", "yajin", "liushui"})
            ASSERT_EQ(Exec(StrFormat("DELETE FROM %s", table)), 0);
    }
    // A test's own handler may hold references to that test's locals, so it must not stay
    // installed once the body has ended.
    void TearDown() override { SetFileDialogHandler(previousDialog); }

    // Writes a book of one sheet and returns its path. The ending of the name picks the format:
    // ".xls" gives the old one, anything else xlsx. The check is an EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    QString WriteBook(const QString& name, const char* header, const std::vector<const char*>& rows)
    {
        std::vector<QStringList> cells;
        for (const char* r : rows)
            cells.push_back(Split(r));
        const QString path = dir.filePath(name);
        QString error;
        const WbFormat format = name.endsWith(QLatin1String(".xls")) ? WbFormat::Xls : WbFormat::Xlsx;
        EXPECT_TRUE(WriteTableAs(format, path, QStringLiteral("Sheet1"), Split(header), cells, false, error))
            << error.toStdString();
        return path;
    }
    // The result column of every data row.
    static QStringList Results(const QString& path)
    {
        // Opens the file afresh, so the results are what was saved to disk and not what the
        // importer holds in memory. Row 0 is the header, hence the loop from 1.
        CExcelReader book;
        EXPECT_TRUE(book.Open(path)) << book.m_strError.toStdString();
        QStringList out;
        for (int r = 1; r < book.m_nRows; ++r)
            out << book.GetCellText(r, kResult);
        return out;
    }
    // Runs the import of the book on this thread; the result column afterwards.
    static QStringList Import(WorkbookRowImporter& importer, const QString& path)
    {
        // Imported is the status of a run that got through the book, even when some rows were
        // refused; a row's own failure shows in its result cell. Finish is left to the tests,
        // which call it before looking at the cache.
        const WorkbookImportResult result = ImportWorkbook(path, importer);
        EXPECT_EQ(result.status, WorkbookImportResult::Imported) << result.error.toStdString();
        return Results(path);
    }
    // Stores a type straight through the store, as a starting point for the imports. The 30 times
    // given here reappear as the uLeftTimes of cards made from the type, and the returned record
    // supplies the id their uTypeId is compared with.
    CardTypeRec AddType(const char* name, int branch, int deposit)
    {
        CardTypeRec rec = NewCardTypeDefaults(kCompany, branch);
        rec.mt_strName = QString::fromUtf8(name);
        rec.mt_uYajin = deposit;
        rec.mt_uTimes = 30;
        QString error;
        EXPECT_EQ(SaveNewCardType(*store, rec, error), 0) << error.toStdString();
        return rec;
    }
    // The count comes back as text, so tests compare it with "3" and not 3. Pass "1" as the
    // condition to count the whole table.
    std::string Count(const char* table, const char* where)
    {
        return Scalar(StrFormat("SELECT count(*) FROM %s WHERE %s", table, where));
    }

    QTemporaryDir dir;
    testsupport::MsgRecorder recorder;
    FileDialogHandler previousDialog;
};

// The columns stand in another order than in the conversion test, with 说明 as one the import has no
// use for; cells are found by heading, not by position.
const char* const kTypeHeader = "押金|名称|说明|有效期|持书数量|收费模式|费用|次数";

TEST_F(CardImportFixture, CardTypesByColumnNameWithDuplicatesAndBadNumbers)
{
    AddType("月卡", kBranch, 100);
    AddType("周卡", kOtherBranch, 100);
    // 月卡 is refused because the branch already has it, and the second 年卡 because the row two above
    // has just stored one. 周卡 exists too, but in the other branch, so it goes in. A refused row
    // does not hold up the rows after it.
    const QString path = WriteBook(QStringLiteral("types.xlsx"), kTypeHeader,
                                   {
                                       "150|年卡|多余的列|12|6|包月|0.5|",
                                       "0|次卡||12|5|次卡||20",
                                       "100|月卡||12|6|||",
                                       "150|年卡||12|6|||",
                                       "abc|季卡||3|6|||",
                                       "100|||12|6|||",
                                       "100|周卡||1|6|||",
                                   });
    CardTypeImporter importer(CurrentCardImportContext());
    EXPECT_EQ(Import(importer, path), (QStringList{"导入成功", "导入成功", "重复", "重复", "押金不是有效的数字", "类型名不能为空",
                                          "导入成功"}));
    // 月卡 from the setup plus the three imported: 年卡, 次卡 and 周卡.
    EXPECT_EQ(Count("MemType", "mt_uLibId=72"), "4");
    // The fee comes back as 0.50 because the decimal column gives two places.
    EXPECT_EQ(Scalar("SELECT concat(mt_uYajin,'/',mt_uYouXiaoQi,'/',mt_uChiShuCount,'/',mt_uShouFeiMode,'/',mt_dFeiYong,"
                     "'/',mt_uCompId) FROM MemType WHERE mt_uLibId=72 AND mt_strName='年卡'"),
              "150/12/6/0/0.50/71");
    EXPECT_EQ(Scalar("SELECT concat(mt_uShouFeiMode,'/',mt_uTimes) FROM MemType WHERE mt_uLibId=72 AND mt_strName='次卡'"),
              "1/20");

    // Finish hands the stored types to the branch cache. It holds three and not four, since 月卡 was
    // written to the server without passing through this importer; the last entry is the row
    // stored last.
    importer.Finish();
    const auto& cached = g_appCache->GetCurBranch()->cardTypes;
    ASSERT_EQ(cached.size(), 3u);
    EXPECT_EQ(cached.rbegin()->second->mt_strName, QStringLiteral("周卡"));
}

TEST_F(CardImportFixture, AStopLeavesTheFinishedRowsStoredAndTheBookSaved)
{
    const QString path = WriteBook(QStringLiteral("stop.xlsx"), kTypeHeader,
                                   {"100|甲卡||12|6|||", "100|乙卡||12|6|||", "100|丙卡||12|6|||"});
    std::atomic<int> stop{0};
    // Raises the stop flag from inside the first row, after the row has been stored. That makes
    // the moment of the stop exact, with no timing between threads.
    struct Stopping : CardTypeImporter {
        using CardTypeImporter::CardTypeImporter;
        QString ImportRow(const WbImportRow& row) override
        {
            const QString result = CardTypeImporter::ImportRow(row);
            *flag = 1;
            return result;
        }
        std::atomic<int>* flag = nullptr;
    } importer(CurrentCardImportContext());
    // Must be set before the import starts, since ImportRow writes through this pointer.
    importer.flag = &stop;
    const WorkbookImportResult result = ImportWorkbook(path, importer, &stop);
    EXPECT_TRUE(result.stopped);
    // The row under way when the stop came still gets its result; the two not reached keep blank
    // cells, which tells them apart from refused rows.
    EXPECT_EQ(Results(path), (QStringList{"导入成功", "", ""}));
    EXPECT_EQ(Scalar("SELECT group_concat(mt_strName) FROM MemType WHERE mt_uLibId=72"), "甲卡");
}

TEST_F(CardImportFixture, TheTypesPageImportsThroughItsButtonAndShowsTheNewTypes)
{
    const QString path =
        WriteBook(QStringLiteral("page.xls"), kTypeHeader, {"100|甲卡||12|6|||", "100|乙卡||12|6|||"});
    // Answers the page's file dialog with the book, so no window waits for a user. The path is
    // copied into the handler.
    previousDialog = SetFileDialogHandler([path](const FileDialogRequest&) { return path; });
    CDlgBKCardClsManage page;
    ASSERT_EQ(page.Grid()->GetRowCount(), 0);
    // The button is found by its caption, so renaming it would leave nothing clicked and fail the
    // row count below. The checks follow at once because click() runs the page's slot before it
    // returns.
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("导入"))
            b->click();
    EXPECT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("导入完成，导入结果，请查看导入文件的最后一列")});
}

const char* const kCardHeader = "卡号|姓名|性别|类型|电话|起始日期|到期日期|状态|备注";

TEST_F(CardImportFixture, CardsWithTheirMembersAndDepositsButNoMoney)
{
    const CardTypeRec type = AddType("月卡", kBranch, 100);
    AddType("金卡", kOtherBranch, 100);
    // A closed card, status 9, still blocks its number for the import: the K001 row below gets 重复.
    // The server's own rule is looser and lets a closed card's number be used again, as the race
    // test shows.
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uCompId, uLibId, strMemCId, uStatu) VALUES (1, 71, 72, 'K001', 9)"), 0);
    // K101 names a type that exists in the other branch only, so it counts as a wrong type. K102
    // comes in already cancelled. K103 has no name, and K104 has a month 13. The last row has no
    // card number, which is allowed: it is given one.
    const QString path = WriteBook(QStringLiteral("cards.xlsx"), kCardHeader,
                                   {
                                       "K100|张三|男|月卡|13800000000|2024-01-05|2025-01-05|挂失|老会员",
                                       "K101|李四|女|金卡|13800000001||||",
                                       "K001|王五|男|月卡|13800000002||||",
                                       "K102|赵六|女|月卡|13800000003|2024-1-5||注销|",
                                       "K103||男|月卡|13800000004||||",
                                       "K104|孙七|男|月卡||2024-13-01|||",
                                       "|周八|男|月卡|13800000005||||",
                                   });
    CardImporter importer(CurrentCardImportContext());
    EXPECT_EQ(Import(importer, path), (QStringList{"导入成功", "书卡类型错误", "重复", "导入成功", "姓名不能为空", "起始日期格式错误",
                                          "导入成功"}));

    EXPECT_EQ(Count("member", "mem_uLibId=72"), "3");
    EXPECT_EQ(Scalar("SELECT concat(mem_strName,'/',mem_strPhone,'/',mem_uSex,'/',mem_uCompId,'/',mem_uAddOper) FROM member"
                     " WHERE mem_strCardId='K100'"),
              "张三/13800000000/0/71/5");
    // The join runs over member id and branch, so a row comes back only if the card really points
    // at its member. The 1 is 挂失, and the 30 the times of the type.
    EXPECT_EQ(Scalar(StrFormat("SELECT concat(c.uTypeId,'/',c.strTpName,'/',c.uStatu,'/',c.strAddDate,'/',c.strExpDate,'/',"
                               "c.strRemark,'/',c.uLeftTimes,'/',c.strAddOper) FROM memBkCards c JOIN member m ON"
                               " m.mem_uId=c.uMemId AND m.mem_uLibId=c.uLibId WHERE c.uLibId=72 AND c.strMemCId='K100'")),
              StrFormat("%d/月卡/1/2024-01-05/2025-01-05/老会员/30/管理员", type.mt_uId));
    // A start without an expiry runs the type's months; a cancelled card holds no deposit.
    EXPECT_EQ(Scalar("SELECT concat(uStatu,'/',strExpDate) FROM memBkCards WHERE strMemCId='K102'"), "9/2025-01-05");
    // Both deposits are 0 although the type asks for 100, because the import takes no money. The
    // card without a number got HY and its member's id padded to eight digits, so id 7 would give
    // HY00000007; the expected text is built from the id the server gave.
    EXPECT_EQ(Scalar("SELECT group_concat(concat(yj_strMemCid,'/',yj_uYaJin,'/',yj_uStatu,'/',yj_uGetOperId) ORDER BY"
                     " yj_uId) FROM yajin WHERE yj_uLibId=72"),
              "K100/0/0/5,HY" + Scalar("SELECT lpad(mem_uId, 8, '0') FROM member WHERE mem_strName='周八'") +
                  "/0/0/5");
    EXPECT_EQ(Count("liushui", "1"), "0");

    // Three members are cached, the one with the cancelled card among them, but two cards. The
    // first card in the map is K100, the first row stored.
    importer.Finish();
    BranchCache* branch = g_appCache->GetCurBranch();
    EXPECT_EQ(branch->members.size(), 3u);
    ASSERT_EQ(branch->cards.size(), 2u) << "the cancelled card is not cached";
    const MemberCardRec& card = *branch->cards.begin()->second;
    EXPECT_EQ(card.strMemCId, QStringLiteral("K100"));
    EXPECT_EQ(card.uStatu, kCardLost);
    const MemberRec* member = g_appCache->FindCachedMemberOfCard(card);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->mem_strName, QStringLiteral("张三"));
    EXPECT_TRUE(member->Rare().mem_strPwd.isEmpty());
}

// Two desks importing a row of one number at once, many rounds: the row's check and writes as the
// import's act runs them. One stores its member and card; the other finds the number taken.
TEST_F(CardImportFixture, TwoDesksImportingOneNumberAtOnceStoreItOnce)
{
    const CardTypeRec type = AddType("月卡", kBranch, 0);
    // Two connections, as the two transactions must be open side by side, one on each.
    auto a = Connect();
    auto b = Connect();
    ASSERT_TRUE(a && b);
    // True when the transaction was committed. A result other than 0 from a step ends the act, and
    // RefuseWith turns a taken number into such a result. The card is made from the member record
    // once that is stored.
    auto importRow = [&](CDBRemote& desk, const QString& number) {
        return RunTransaction(desk, [&] {
                   qint64 count = 0;
                   if (const int r = CMemberStore(desk).CountCardNumberUses(kBranch, number, count); r != 0)
                       return r;
                   if (count > 0)
                       return desk.RefuseWith(QStringLiteral("重复"));
                   MemberRec m;
                   m.mem_uCompId = kCompany;
                   m.mem_uLibId = kBranch;
                   m.mem_strCardId = number;
                   m.mem_strName = QStringLiteral("抢号");
                   if (const int r = CMemberStore(desk).AddNewMember(m); r != 0)
                       return r;
                   MemberCardRec card = MemberCardRec::FromMemberAndType(m, type);
                   card.uCompId = kCompany;
                   return CCardStore(desk).AddCard(card);
               }) == 0;
    };
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        // A fresh number for each round, so a refusal can come only from the other desk and not
        // from an earlier round.
        const QString number = QStringLiteral("R%1").arg(round);
        const auto [first, second] = testsupport::RaceTogether([&] { return importRow(*a, number); },
                                                               [&] { return importRow(*b, number); });
        // Exactly one must win: two successes would mean the number was stored twice, two failures
        // that the desks threw each other out. The counts below also show that the loser left no
        // member behind without a card.
        EXPECT_NE(first, second);
        const std::string where = StrFormat("strMemCId='R%d'", round);
        EXPECT_EQ(Count("memBkCards", where.c_str()), "1");
        EXPECT_EQ(Count("member", StrFormat("mem_strCardId='R%d'", round).c_str()), "1");
    }
    // The server refuses a second live card of a number, whichever statement writes it; a closed
    // card leaves its number free.
    const auto id = [&](const char* number) {
        return Scalar(StrFormat("SELECT uId FROM memBkCards WHERE uLibId=%d AND strMemCId='%s'", kBranch, number));
    };
    // A plain INSERT goes round the count in importRow, so this refusal is the server's own. As
    // nothing is stored, id 900 is still free for the same statement further down.
    EXPECT_NE(Exec(StrFormat("INSERT INTO memBkCards (uId, uCompId, uLibId, strMemCId) VALUES (900, %d, %d, 'R0')",
                             kCompany, kBranch)),
              0);
    // Closes the R0 card. The id is looked up by number, which works while there is a single R0
    // row, so this has to come before the second insert.
    ASSERT_EQ(Exec(StrFormat("UPDATE memBkCards SET uStatu=9 WHERE uId=%s AND uLibId=%d", id("R0").c_str(), kBranch)), 0);
    EXPECT_EQ(Exec(StrFormat("INSERT INTO memBkCards (uId, uCompId, uLibId, strMemCId) VALUES (900, %d, %d, 'R0')",
                             kCompany, kBranch)),
              0);
}

// The card list's "导入" adds members and cards: it needs both rights, and it takes no money,
// so the cancellation of an imported card has no deposit to pay back.
TEST_F(CardImportFixture, TheCardListImportNeedsBothRightsAndPaysNoDepositBack)
{
    // The type asks for a deposit of 100, so the 0 found at the end comes from the import and not
    // from the type.
    AddType("月卡", kBranch, 100);
    const QString path = WriteBook(QStringLiteral("list.xlsx"), kCardHeader, {"K300|张三|男|月卡|13800000000||||"});
    // Counts the file dialogs. It stays 0 through the refused clicks, which shows that the rights
    // are checked before a file is asked for.
    int asked = 0;
    previousDialog = SetFileDialogHandler([&](const FileDialogRequest&) {
        ++asked;
        return path;
    });
    CDlgBKCardManage page;
    auto clickImport = [&] {
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("导入"))
                b->click();
    };
    // The number is the position in the rights string that is set to '0'. The other 119 stay '1',
    // so the refusal can be laid to that one right.
    const struct {
        const char* what;
        int missing;
    } refused[] = {{"without the right to add members", 18}, {"without the right to add cards", 30}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        testsupport::LogIn({.user = [&](TeacherRec& u) {
                                u.uRoleId = 2;
                                u.strRoleValue = QString(120, QLatin1Char('1'));
                                u.strRoleValue[c.missing] = QLatin1Char('0');
                            }});
        recorder.Clear();
        clickImport();
        EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("你没有权限进行此操作")});
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(Count("member", "1"), "0");
    }
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue = QString(120, QLatin1Char('1')); }});
    recorder.Clear();
    clickImport();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Results(path), QStringList{QStringLiteral("导入成功")});
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);

    const MemberCardRec& card = *g_appCache->GetCurBranch()->cards.begin()->second;
    // The import does store a deposit row for the card, with an amount of 0. The ASSERT guards the
    // uses of the pointer below.
    const std::unique_ptr<DepositRec> deposit = CMoneyStore(*store).GetCardDeposit(kCompany, kBranch, card.uMemId, card.strMemCId);
    ASSERT_TRUE(deposit);
    EXPECT_EQ(deposit->yj_uYaJin, 0);
    EXPECT_EQ(CardCancelDepositView(deposit.get()).refundStart, 0);
    // Asks for the type's full 100 back; a text that is not empty is the reason for refusing.
    EXPECT_FALSE(CardRefundRefusal(deposit.get(), 100).isEmpty()) << "no deposit was paid";
}

// The worker's connection killed at a row's commit with the server out of reach: that row fails,
// the rows before it stand and say so in the book. The import run again over the same book
// stores the failed row and none of the others a second time.
TEST_F(CardImportFixture, ARunAgainAfterAKilledConnectionStoresEachRowOnce)
{
    AddType("月卡", kBranch, 100);
    auto proxy = testsupport::ProxyForStores(db->Settings());
    ASSERT_TRUE(proxy);
    // Neither row has a card number, so a check for taken numbers could not keep 周八 from being
    // stored again by the second run.
    const QString path = WriteBook(QStringLiteral("again.xlsx"), kCardHeader,
                                   {"|周八|男|月卡|13800000005||||", "|吴九|女|月卡|13800000006||||"});
    struct Faulting : CardImporter {
        using CardImporter::CardImporter;
        QString ImportRow(const WbImportRow& row) override
        {
            // The header is row 0, so this is the second data row, 吴九. Arming the fault here and
            // not before the import lets 周八 through untouched.
            if (row.row == 2) {
                proxy->SetAway(testsupport::CutProxy::Away::NotListening);
                testsupport::ArmCommitFault(testsupport::CommitFault::KillBefore, *proxy);
            }
            return CardImporter::ImportRow(row);
        }
        testsupport::CutProxy* proxy = nullptr;
    } first(CurrentCardImportContext());
    // Needed before Import, as the second row uses the proxy through this pointer.
    first.proxy = proxy.get();
    const QStringList results = Import(first, path);
    EXPECT_EQ(results.value(0), QStringLiteral("导入成功"));
    EXPECT_NE(results.value(1), QStringLiteral("导入成功"));
    first.Finish();
    // Lets connections through again; without this the second run could not reach the server.
    proxy->SetAway(testsupport::CutProxy::Away::No);
    // One cut shows that the armed fault did fire, so the row failed for the reason meant here.
    EXPECT_EQ(proxy->Cuts(), 1);
    EXPECT_EQ(Count("member", "mem_strName='吴九'"), "0");

    CardImporter again(CurrentCardImportContext());
    EXPECT_EQ(Import(again, path), (QStringList{"导入成功", "导入成功"}));
    EXPECT_EQ(Count("member", "mem_strName='周八'"), "1");
    EXPECT_EQ(Count("memBkCards", "strMemName='周八'"), "1");
    EXPECT_EQ(Count("yajin", "yj_strMemName='周八'"), "1");
    EXPECT_EQ(Count("member", "mem_strName='吴九'"), "1");
    again.Finish();
    // The cache has taken in both runs: two members and two cards, with 周八 not doubled by the
    // second Finish.
    EXPECT_EQ(g_appCache->GetCurBranch()->members.size(), 2u);
    EXPECT_EQ(g_appCache->GetCurBranch()->cards.size(), 2u);
}

TEST_F(CardImportFixture, ARowThatFailsMidwayLeavesNothingOfItself)
{
    AddType("月卡", kBranch, 100);
    // Makes the server refuse the row's deposit, so the writes for its member and card have to be
    // undone along with it.
    ASSERT_EQ(Exec("CREATE TRIGGER refuse_deposit BEFORE INSERT ON yajin FOR EACH ROW"
                   " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'deposit refused'"),
              0);
    const QString path =
        WriteBook(QStringLiteral("fail.xlsx"), kCardHeader, {"K200|张三|男|月卡|13800000000||||"});
    CardImporter importer(CurrentCardImportContext());
    const QStringList results = Import(importer, path);
    // The server's own message reaches the result cell, where the user can read why the row
    // failed.
    EXPECT_TRUE(results.value(0).contains(QStringLiteral("deposit refused"))) << results.join('|').toStdString();
    EXPECT_EQ(Count("member", "1"), "0");
    EXPECT_EQ(Count("memBkCards", "1"), "0");
    // Finish after a failed row must add nothing: a member undone on the server may not appear in
    // the cache.
    importer.Finish();
    EXPECT_TRUE(g_appCache->GetCurBranch()->members.empty());
}

} // namespace

}  // namespace cardimport_test
