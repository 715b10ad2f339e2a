// The administration pages' writes after a dialog against another desk: the other desk's step
// lands while this desk's editor is open, and both desks' steps are released together for many
// rounds. Another desk's change is never undone, and a refused desk is told.
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/records/records_home.h"
#include "data/records/records_org.h"
#include "data/records/records_staff.h"
#include "data/records/records_teacher.h"
#include "data/store/homestore.h"
#include "data/store/orgstore.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "support/race.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <functional>
#include <iostream>

namespace dialog_races_test {

namespace {

// Reset deletes and rebuilds rows under this company id alone, so rows of other companies in the
// same tables are left as they are.
constexpr int kCompany = 83;
constexpr const char* kNobody = "";

// The inherited store connection plays this desk and other plays the second one. The record
// builders are public statics so that the free helpers below and captureless lambdas can call them
// without a fixture object.
class AdminDialogRaces : public testsupport::RemoteStoreTest {
public:
    void SetUp() override
    {
        // The base set-up goes first, then the second desk gets its connection. A fatal failure
        // here keeps the test body from running, so the tests may dereference other without
        // checking it again.
        RemoteStoreTest::SetUp();
        other = Connect();
        ASSERT_TRUE(other);
    }
    // Brings the company back to one known row per table. These values must stay equal to those in
    // Branch(), Class(), Asset(), User() and Role(): a step passes such a record as what its page
    // read, and a difference would look like another desk's change. A failed assertion leaves only
    // this function, not its caller.
    void Reset()
    {
        // The company column is lb_uCompId in librarys and uCompId in the other five tables, hence
        // the choice inside the loop.
        for (const char* table : {"librarys", "objCls", "objs", "users", "roles", "t_teacher"})
            ASSERT_EQ(Exec(StrFormat("DELETE FROM %s WHERE %s=%d", table,
                                     std::string(table) == "librarys" ? "lb_uCompId" : "uCompId", kCompany)),
                      0);
        // The companys table is not among those emptied above, so REPLACE lets the second and
        // later calls overwrite the row instead of failing on a duplicate.
        ASSERT_EQ(Exec(StrFormat("REPLACE INTO companys (cmp_uCompId, cmp_strCompName) VALUES (%d, '公司%d')", kCompany,
                                 kCompany)),
                  0);
        ASSERT_EQ(Exec(StrFormat("INSERT INTO librarys (lb_uId, lb_uCompId, lb_strName, lb_strShortName, lb_strPhone)"
                                 " VALUES (901, %d, '东校区', '东', '139')",
                                 kCompany)),
                  0);
        ASSERT_EQ(Exec(StrFormat("INSERT INTO objCls (uId, uCompId, clsName) VALUES (1, %d, '教具')", kCompany)), 0);
        // The item holds its class twice, as clsId and as a copy of the name in strClsName. The
        // class rename case checks that the copy follows the class.
        ASSERT_EQ(Exec(StrFormat("INSERT INTO objs (uId, uCompId, uLibId, clsId, strClsName, objName, price) VALUES"
                                 " (1, %d, 901, 1, '教具', '白板', 120.00)",
                                 kCompany)),
                  0);
        ASSERT_EQ(Exec(StrFormat("INSERT INTO users (uId, uCompId, strName, strPhone, uRoleId) VALUES (9001, %d, 'wang',"
                                 " '138', 2)",
                                 kCompany)),
                  0);
        ASSERT_EQ(Exec(StrFormat("INSERT INTO roles (uId, uCompId, strName, strValue) VALUES (2, %d, '前台', '0110')",
                                 kCompany)),
                  0);
        // The teacher row copies the name and rights of role 2, which the role cases read back
        // next to the role itself. Its password is stored as a hash, so the password test reads
        // the column back instead of expecting a fixed text.
        ASSERT_EQ(Exec(StrFormat("INSERT INTO t_teacher (uCompId, uTeacherId, strName, uRoleId, strRoleName,"
                                 " strRoleValue, strPwd) VALUES (%d, 1, '王芳', 2, '前台', '0110', '%s')",
                                 kCompany, HashPassword(QStringLiteral("Old1")).c_str())),
                  0);
    }

    // Rounds of two desks' steps released together, each after Reset and fresh(); wrong(a, b)
    // judges a round from what each desk was told. None may be wrong.
    void RaceRounds(const std::string& race, int rounds, const std::function<void()>& fresh,
                    const std::function<bool()>& mine, const std::function<bool()>& theirs,
                    const std::function<bool(bool, bool)>& wrong)
    {
        // Wrong rounds are counted and not asserted one by one, so a failing race still runs to
        // its end and shows how often it goes wrong, for example 3 of 20.
        int wrongRounds = 0;
        for (int round = 0; round < rounds; ++round) {
            Reset();
            fresh();
            // A failed ASSERT inside Reset or fresh returns only from that function. Without this
            // check the desks would race over half-prepared rows and the verdict would mean
            // nothing.
            if (HasFatalFailure())
                return;
            // Each step returns true when its write went through. Both results are in before wrong
            // is called, so the judgement may query the tables and see the final state.
            const auto [a, b] = testsupport::RaceTogether(mine, theirs);
            if (wrong(a, b))
                ++wrongRounds;
        }
        std::cout << "[race] " << race << ": " << rounds << " rounds, " << wrongRounds << " wrong\n";
        EXPECT_EQ(wrongRounds, 0) << race;
    }

    // The records as the pages read them after Reset.
    static BranchRec Branch()
    {
        // The copy an editor opened from. Tests pass it unchanged as the record read even after
        // the other desk has altered the row, and that is what makes the editor stale.
        BranchRec b;
        b.lb_uId = 901;
        b.lb_uCompId = kCompany;
        b.lb_strName = QStringLiteral("东校区");
        b.lb_strShortName = QStringLiteral("东");
        b.lb_strPhone = QStringLiteral("139");
        return b;
    }
    static AssetClassRec Class()
    {
        AssetClassRec c;
        c.uId = 1;
        c.uCompId = kCompany;
        c.clsName = QStringLiteral("教具");
        return c;
    }
    static AssetRec Asset()
    {
        AssetRec a;
        a.uId = 1;
        a.uCompId = kCompany;
        a.uLibId = 901;
        a.clsId = 1;
        a.strClsName = QStringLiteral("教具");
        a.objName = QStringLiteral("白板");
        // Equals the 120.00 that Reset stores; the price cases change it to 99.5, which reads back
        // as 99.50.
        a.price = 120;
        return a;
    }
    static UserRec User()
    {
        UserRec u;
        u.uId = 9001;
        u.uCompId = kCompany;
        u.strName = QStringLiteral("wang");
        u.strPhone = QStringLiteral("138");
        u.uRoleId = 2;
        return u;
    }
    static RoleRec Role()
    {
        RoleRec r;
        r.uId = 2;
        r.uCompId = kCompany;
        r.strName = QStringLiteral("前台");
        r.strValue = QStringLiteral("0110");
        return r;
    }
    // Takes the record by value, so the edit touches a copy and the record as read stays intact
    // for the comparison. Callers name Rec explicitly because it cannot be deduced from a lambda
    // passed as std::function.
    template <class Rec>
    static Rec With(Rec r, const std::function<void(Rec&)>& edit)
    {
        edit(r);
        return r;
    }
    // Reads the company's row as one text, such as "东校区|139". CONCAT_WS skips NULL columns
    // together with their separator, so a NULL shortens the text, while "none" means there is no
    // row at all. LIMIT 1 has no ordering, so the result is definite only while the company has a
    // single row in that table.
    std::string Row(const char* columns, const char* table, const char* idColumn = "uCompId")
    {
        return Scalar(StrFormat("SELECT IFNULL((SELECT CONCAT_WS('|', %s) FROM %s WHERE %s=%d LIMIT 1), 'none')", columns,
                                table, idColumn, kCompany));
    }

    // The write stood (kNobody), or was refused with the text.
    void ExpectOutcome(int rc, const char* refusal)
    {
        // Only the first character of the refusal decides which outcome is expected. The text is
        // taken from store, so the judged write must have run on store, and this must be called
        // before another call there can replace the error text.
        if (*refusal) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(store->GetLastErrorText().toStdString(), refusal);
        } else {
            EXPECT_EQ(rc, 0) << store->GetLastErrorText().toStdString();
        }
    }

    // The second desk's connection, separate from store so that each desk has its own session and
    // its own last error text.
    std::unique_ptr<CDBRemote> other;
};

using B = BranchRec;
using A = AssetRec;
using U = UserRec;
using R = RoleRec;

// Passes the branch as read and as edited, so the store can tell that only the name was changed.
// The read copy is always the state after Reset, whatever the row holds by now. Returns 0 when the
// write stands.
int RenameBranch(CDBRemote& s, const char* name)
{
    return COrgStore(s).EditBranch(AdminDialogRaces::Branch(), AdminDialogRaces::With<B>(AdminDialogRaces::Branch(), [name](B& b) { b.lb_strName = name; }));
}
// The same pattern for role 2: the rights are equal in both records, so only the name counts as
// edited.
int RenameRole(CDBRemote& s, const char* name)
{
    return CStaffStore(s).EditRole(AdminDialogRaces::Role(), AdminDialogRaces::With<R>(AdminDialogRaces::Role(), [name](R& r) { r.strName = name; }));
}

TEST_F(AdminDialogRaces, TheEditorsWriteOnlyWhatTheyChangedAndOnlyOverWhatTheyRead)
{
    struct Case {
        const char* name;
        // Both steps take the connection as a parameter, so one lambda can serve either desk; the
        // loop gives meanwhile the other desk and write this one.
        std::function<int(CDBRemote&)> meanwhile, write;
        const char* refusal; // kNobody: the write stands
        std::function<std::string(AdminDialogRaces&)> row;
        const char* expected;
    };
    const auto branchRow = [](AdminDialogRaces& t) { return t.Row("lb_strName, lb_strPhone", "librarys", "lb_uCompId"); };
    const auto assetRow = [](AdminDialogRaces& t) { return t.Row("objName, price, strRemark", "objs"); };
    // Joins the role with the copy held by the teacher, so a rename or a change of rights that
    // reached only one of the tables shows up in the comparison.
    const auto roleRow = [](AdminDialogRaces& t) {
        return t.Row("strName, strValue", "roles") + "/" + t.Row("strRoleName, strRoleValue", "t_teacher");
    };
    // Changes to different fields must both survive: the other desk sets the phone to 137, this
    // one renames to 东区, and the row reads "东区|137". A change to the same field is refused and the
    // first one stays. Editing a deleted item is also refused and must not bring the row back,
    // hence "none".
    const Case cases[] = {
        {"branch's phone changed at another desk",
         [](CDBRemote& s) { return COrgStore(s).EditBranch(Branch(), With<B>(Branch(), [](B& b) { b.lb_strPhone = "137"; })); },
         [](CDBRemote& s) { return RenameBranch(s, "东区"); }, kNobody, branchRow, "东区|137"},
        {"branch renamed at another desk", [](CDBRemote& s) { return RenameBranch(s, "东校"); },
         [](CDBRemote& s) { return RenameBranch(s, "东区"); }, "分馆/校区已被其他操作修改，请刷新后重试", branchRow,
         "东校|139"},
        {"class renamed at another desk",
         [](CDBRemote& s) { return CHomeStore(s).EditAssetClass(Class(), With<AssetClassRec>(Class(), [](auto& c) { c.clsName = "器材"; })); },
         [](CDBRemote& s) { return CHomeStore(s).EditAssetClass(Class(), With<AssetClassRec>(Class(), [](auto& c) { c.clsName = "教学用具"; })); },
         "类别已被其他操作修改，请刷新后重试",
         [](AdminDialogRaces& t) { return t.Row("clsName", "objCls") + "/" + t.Row("strClsName", "objs"); }, "器材/器材"},
        {"item's price changed at another desk",
         [](CDBRemote& s) { return CHomeStore(s).EditAsset(Asset(), With<A>(Asset(), [](A& a) { a.price = 99.5f; })); },
         [](CDBRemote& s) { return CHomeStore(s).EditAsset(Asset(), With<A>(Asset(), [](A& a) { a.strRemark = "坏了一角"; })); },
         kNobody, assetRow, "白板|99.50|坏了一角"},
        {"item deleted at another desk", [](CDBRemote& s) { return CHomeStore(s).DeleteAsset(Asset()); },
         [](CDBRemote& s) { return CHomeStore(s).EditAsset(Asset(), With<A>(Asset(), [](A& a) { a.strRemark = "坏了一角"; })); },
         "物品已被其他操作修改，请刷新后重试", assetRow, "none"},
        {"account's phone changed at another desk",
         [](CDBRemote& s) { return CStaffStore(s).EditUser(User(), With<U>(User(), [](U& u) { u.strPhone = "137"; })); },
         [](CDBRemote& s) { return CStaffStore(s).EditUser(User(), With<U>(User(), [](U& u) { u.uStatu = 1; })); }, kNobody,
         [](AdminDialogRaces& t) { return t.Row("strName, strPhone, uStatu", "users"); }, "wang|137|1"},
        {"role's rights changed at another desk",
         [](CDBRemote& s) { return CStaffStore(s).EditRole(Role(), With<R>(Role(), [](R& r) { r.strValue = "1111"; })); },
         [](CDBRemote& s) { return RenameRole(s, "收银"); }, kNobody, roleRow, "收银|1111/收银|1111"},
        {"role renamed at another desk", [](CDBRemote& s) { return RenameRole(s, "接待"); },
         [](CDBRemote& s) { return RenameRole(s, "收银"); }, "角色已被其他操作修改，请刷新后重试", roleRow,
         "接待|0110/接待|0110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // The other desk's step has to succeed first, since otherwise the write would meet an
        // unchanged row and the case would test nothing.
        ASSERT_EQ(c.meanwhile(*other), 0) << other->GetLastErrorText().toStdString();
        const int rc = c.write(*store);
        // Judged before the row is read, while the error text still belongs to the write.
        ExpectOutcome(rc, c.refusal);
        EXPECT_EQ(c.row(*this), c.expected);
    }
}

TEST_F(AdminDialogRaces, TwoEditorsOfOneRecordAtOnceKeepBothChanges)
{
    struct Case {
        const char* name;
        std::function<int(CDBRemote&)> a, b;
        std::function<std::string(AdminDialogRaces&)> row;
        const char* expected;
    };
    // The two steps of a case edit different fields of one record, so the final row is the same
    // whichever lands first and one expected text is enough.
    const Case cases[] = {
        {"branch name and phone", [](CDBRemote& s) { return RenameBranch(s, "东区"); },
         [](CDBRemote& s) { return COrgStore(s).EditBranch(Branch(), With<B>(Branch(), [](B& b) { b.lb_strPhone = "137"; })); },
         [](AdminDialogRaces& t) { return t.Row("lb_strName, lb_strPhone", "librarys", "lb_uCompId"); }, "东区|137"},
        {"item price and remark",
         [](CDBRemote& s) { return CHomeStore(s).EditAsset(Asset(), With<A>(Asset(), [](A& a) { a.price = 99.5f; })); },
         [](CDBRemote& s) { return CHomeStore(s).EditAsset(Asset(), With<A>(Asset(), [](A& a) { a.strRemark = "坏了一角"; })); },
         [](AdminDialogRaces& t) { return t.Row("price, strRemark", "objs"); }, "99.50|坏了一角"},
        {"account phone and status",
         [](CDBRemote& s) { return CStaffStore(s).EditUser(User(), With<U>(User(), [](U& u) { u.strPhone = "137"; })); },
         [](CDBRemote& s) { return CStaffStore(s).EditUser(User(), With<U>(User(), [](U& u) { u.uStatu = 1; })); },
         [](AdminDialogRaces& t) { return t.Row("strPhone, uStatu", "users"); }, "137|1"},
        {"role name and rights", [](CDBRemote& s) { return RenameRole(s, "收银"); },
         [](CDBRemote& s) { return CStaffStore(s).EditRole(Role(), With<R>(Role(), [](R& r) { r.strValue = "1111"; })); },
         [](AdminDialogRaces& t) { return t.Row("strName, strValue", "roles"); }, "收银|1111"},
    };
    constexpr int kRounds = 20;
    // Each racing desk gets a connection of its own, used by one step at a time, while the fixture
    // does the resetting and the reading.
    std::unique_ptr<CDBRemote> desks[2] = {Connect(), Connect()};
    ASSERT_TRUE(desks[0] && desks[1]);
    // A refusal of either desk is wrong here, because the edits do not conflict. So is a row
    // lacking one change, as when a desk writes back the whole record it read: "东区|139" instead of
    // "东区|137".
    for (const Case& c : cases)
        RaceRounds(
            c.name, kRounds, [] {}, [&] { return c.a(*desks[0]) == 0; }, [&] { return c.b(*desks[1]) == 0; },
            [&](bool a, bool b) { return !a || !b || c.row(*this) != c.expected; });
}

// The password change writes the new password only over the one whose hash it checked the old
// password against.
TEST_F(AdminDialogRaces, APasswordChangedElsewhereSinceItWasCheckedIsNotOverwritten)
{
    // read is the stored hash against which the old password was checked, and the record carries
    // the new password in plain text. The store may write only while the column still holds that
    // hash.
    const auto change = [](CDBRemote& s, const std::string& read, const char* to) {
        TeacherRec rec;
        rec.uCompId = kCompany;
        rec.uTeacherId = 1;
        rec.strPwd = QString::fromUtf8(to);
        return CStaffStore(s).SetTeacherPassword(rec, read);
    };
    // Checks a password against the hash now in the row, which tells whose change stood without
    // knowing the hash text in advance.
    const auto accepts = [this](const char* password) {
        return VerifyPassword(QString::fromUtf8(password), Row("strPwd", "t_teacher"));
    };
    Reset();
    // Shared with the race below. Every Reset stores the hash afresh, so each round reads it again
    // before the desks are released; the two steps then only read this variable.
    std::string read = Row("strPwd", "t_teacher");
    ASSERT_EQ(change(*other, read, "Other2"), 0);
    // Both changes start from the same hash. The first replaced it, so the second finds another
    // value, returns 1 and leaves Other2 in force.
    EXPECT_EQ(change(*store, read, "Mine3"), 1);
    EXPECT_EQ(store->GetLastErrorText(), QStringLiteral("密码已被其他操作修改，请刷新后重试"));
    EXPECT_TRUE(accepts("Other2"));

    // Exactly one change may win. Equal results mean that one overwrote the other or that both
    // were refused; otherwise the winner's password must be the one the row accepts.
    RaceRounds(
        "two password changes of one account", 10, [&] { read = Row("strPwd", "t_teacher"); },
        [&] { return change(*store, read, "Mine3") == 0; }, [&] { return change(*other, read, "Other2") == 0; },
        [&](bool mine, bool theirs) { return mine == theirs || !accepts(mine ? "Mine3" : "Other2"); });
}

// A class is deleted (after its confirmation) only while no item uses it, and an item is added
// (after its form) only to a class still there: never an item under a class that is gone.
TEST_F(AdminDialogRaces, AClassAndAnItemOfItAtTwoDesksNeverLeaveAnItemWithoutItsClass)
{
    // Id 0 marks the item as new. It goes into class 2, which Reset does not create, so the test
    // inserts that class itself and no other item uses it.
    const auto addItem = [](CDBRemote& s) {
        AssetRec a = With<A>(Asset(), [](A& r) { r.uId = 0; r.clsId = 2; r.strClsName = "空类"; });
        return CHomeStore(s).AddAsset(a);
    };
    // Only the id is changed, so the record still carries the name 教具 while row 2 is called 空类.
    // The delete is expected to succeed all the same when the class is empty.
    const auto deleteClass = [](CDBRemote& s) { return CHomeStore(s).DeleteAssetClass(With<AssetClassRec>(Class(), [](auto& c) { c.uId = 2; })); };
    // Counts the company's items whose clsId has no class row. The item from Reset is in class 1,
    // which stays, so a correct outcome gives 0.
    const auto orphans = [this] {
        return Scalar(StrFormat("SELECT COUNT(*) FROM objs o WHERE o.uCompId=%d AND NOT EXISTS (SELECT 1 FROM objCls c"
                                " WHERE c.uCompId=o.uCompId AND c.uId=o.clsId)",
                                kCompany));
    };
    struct Case {
        const char* name;
        std::function<int(CDBRemote&)> meanwhile, write;
        const char* refusal;
    };
    // The same two steps in both orders: whichever comes second must be refused, with the text
    // that fits its own side.
    const Case cases[] = {
        {"item added at another desk", addItem, deleteClass, "要删除的类别下已有物品"},
        {"class deleted at another desk", deleteClass, addItem, "类别已被其他操作修改，请刷新后重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ASSERT_EQ(Exec(StrFormat("INSERT INTO objCls (uId, uCompId, clsName) VALUES (2, %d, '空类')", kCompany)), 0);
        ASSERT_EQ(c.meanwhile(*other), 0) << other->GetLastErrorText().toStdString();
        ExpectOutcome(c.write(*store), c.refusal);
        EXPECT_EQ(orphans(), "0");
    }
    // With class 2 empty at the start, one step has to go through and the other to be refused.
    // Equal results are wrong either way: both succeeding leaves an orphan, both failing turns
    // away a desk that had no rival.
    RaceRounds(
        "a class deleted while an item of it is added", 20,
        [&] {
            ASSERT_EQ(Exec(StrFormat("INSERT INTO objCls (uId, uCompId, clsName) VALUES (2, %d, '空类')", kCompany)), 0);
        },
        [&] { return deleteClass(*store) == 0; }, [&] { return addItem(*other) == 0; },
        [&](bool deleted, bool added) { return deleted == added || orphans() != "0"; });
}

// A role is deleted (after its confirmation) only while no account holds it, and a role is given
// to an account (after its form) only while it is there: never an account of a deleted role.
TEST_F(AdminDialogRaces, ARoleAndAnAccountGivenItAtTwoDesksNeverLeaveAnAccountOfADeletedRole)
{
    // Role 3 is inserted by addUnused and held by nobody at first. The record keeps the rights
    // "0110" although the row has "0", and the delete is still expected to go through.
    const R unused = With<R>(Role(), [](R& r) { r.uId = 3; r.strName = "空角色"; });
    const auto give = [](U u) {
        u.uRoleId = 3;
        u.strRoleName = "空角色";
        return u;
    };
    const auto grant = [&give](CDBRemote& s) { return CStaffStore(s).EditUser(User(), give(User())); };
    // The new account is named li, not wang, so that a refusal can come only from the missing role
    // and not from a name already taken.
    const auto addAccount = [&give](CDBRemote& s) {
        U u = give(With<U>(User(), [](U& r) { r.uId = 0; r.strName = "li"; r.strPhone = "136"; }));
        return CStaffStore(s).AddUser(u);
    };
    const auto deleteRole = [&unused](CDBRemote& s) { return CStaffStore(s).DeleteRole(unused); };
    // The page's own check before its confirmation: nobody holds the role yet.
    const auto checkedThenDeleted = [&unused](CDBRemote& s, const std::function<void()>& dialog) {
        // Starts as in use, so the role counts as free only if the query succeeds and sets it to
        // 0.
        int inUse = 1;
        if (CStaffStore(s).RoleHasUsers(kCompany, unused.uId, inUse) != 0 || inUse)
            return 1;
        // The other desk's step runs here, after the check has passed and before the delete. The
        // check is out of date by then, so DeleteRole has to find the new holder itself.
        dialog();
        return CStaffStore(s).DeleteRole(unused);
    };
    // Adds up the accounts in users and in t_teacher whose role does not exist. A role stored
    // under company 0 counts as present for this company too.
    const auto orphans = [this] {
        return Scalar(StrFormat("SELECT (SELECT COUNT(*) FROM users u WHERE u.uCompId=%d AND NOT EXISTS (SELECT 1 FROM"
                                " roles r WHERE r.uCompId IN (u.uCompId, 0) AND r.uId=u.uRoleId)) + (SELECT COUNT(*)"
                                " FROM t_teacher t WHERE t.uCompId=%d AND NOT EXISTS (SELECT 1 FROM roles r WHERE"
                                " r.uCompId IN (t.uCompId, 0) AND r.uId=t.uRoleId))",
                                kCompany, kCompany));
    };
    const auto addUnused = [this] {
        ASSERT_EQ(Exec(StrFormat("INSERT INTO roles (uId, uCompId, strName, strValue) VALUES (3, %d, '空角色', '0')",
                                 kCompany)),
                  0);
    };
    struct Case {
        const char* name;
        std::function<int(CDBRemote&)> meanwhile;
        std::function<int(CDBRemote&, const std::function<void()>&)> write; // the dialog runs inside
        const char* refusal;
    };
    const Case cases[] = {
        {"account given the role at another desk", grant, checkedThenDeleted, "在用角色不能删除,请先删除该角色的所有用户"},
        {"new account of the role at another desk", addAccount, checkedThenDeleted,
         "在用角色不能删除,请先删除该角色的所有用户"},
        {"role deleted while an account's form was open", deleteRole,
         [&grant](CDBRemote& s, const std::function<void()>& dialog) { dialog(); return grant(s); },
         "角色已被其他操作修改，请刷新后重试"},
        {"role deleted while a new account's form was open", deleteRole,
         [&addAccount](CDBRemote& s, const std::function<void()>& dialog) { dialog(); return addAccount(s); },
         "角色已被其他操作修改，请刷新后重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        addUnused();
        // Stays -1 if the write returns without running the dialog, so the check below also proves
        // that the other desk's step really took place in between.
        int meanwhile = -1;
        ExpectOutcome(c.write(*store, [&] { meanwhile = c.meanwhile(*other); }), c.refusal);
        EXPECT_EQ(meanwhile, 0) << other->GetLastErrorText().toStdString();
        EXPECT_EQ(orphans(), "0");
    }
    // The delete runs here without the page's check in front, so the refusal has to come from the
    // store alone.
    RaceRounds(
        "a role deleted while an account is given it", 20, addUnused, [&] { return deleteRole(*store) == 0; },
        [&] { return grant(*other) == 0; },
        [&](bool deleted, bool granted) { return deleted == granted || orphans() != "0"; });
}

// Of two desks adding one account name at once exactly one stores it; the other is told the name
// is taken.
TEST_F(AdminDialogRaces, TwoDesksAddingOneAccountNameStoreItOnce)
{
    // The phone 136 differs from the 138 of the existing account, so what collides with it is the
    // name.
    const auto add = [](CDBRemote& s, const char* name) {
        U u = With<U>(User(), [name](U& r) { r.uId = 0; r.strName = name; r.strPhone = "136"; });
        return CStaffStore(s).AddUser(u);
    };
    const auto accounts = [this](const char* name) {
        return Scalar(StrFormat("SELECT COUNT(*) FROM users WHERE uCompId=%d AND strName='%s'", kCompany, name));
    };
    Reset();
    // First without a race: Reset already stored wang, so the add must return MySQL's duplicate
    // key code, with a message naming the account, and leave one row.
    EXPECT_EQ(add(*store, "wang"), ER_DUP_ENTRY);
    EXPECT_EQ(store->GetLastErrorText().toStdString(), "账号wang已存在");
    EXPECT_EQ(accounts("wang"), "1");

    // Each racing step writes its own variable, and both are read only after the round has
    // finished, so no locking is needed.
    int rcMine = -1, rcTheirs = -1;
    RaceRounds(
        "two desks adding one account name", 30, [] {},
        [&] { return (rcMine = add(*store, "li")) == 0; }, [&] { return (rcTheirs = add(*other, "li")) == 0; },
        [&](bool mine, bool theirs) {
            // The code of the desk that lost. It matters only when the results differ; if they are
            // equal, the round is already wrong. A loss for another reason, such as a lock error,
            // counts as wrong too.
            const int refused = mine ? rcTheirs : rcMine;
            return mine == theirs || refused != ER_DUP_ENTRY || accounts("li") != "1";
        });
}

// A branch is deleted (after its confirmation) only as the page showed it: one another desk
// changed meanwhile stays, and of two desks deleting it and renaming it exactly one goes through.
TEST_F(AdminDialogRaces, ABranchIsDeletedOnlyAsThePageShowedIt)
{
    const auto deleteShown = [](CDBRemote& s) { return COrgStore(s).DeleteBranch(Branch()); };
    const auto branchRow = [this] { return Row("lb_strName, lb_strPhone", "librarys", "lb_uCompId"); };
    struct Case {
        const char* name;
        std::function<int(CDBRemote&)> meanwhile;
        const char* refusal;
        const char* row;
    };
    // The first case shows that an untouched branch can be deleted, so a store that refused
    // everything would not pass. Unlike an edit, which merges with a change to another field, a
    // delete is refused after any change shown here, even of the phone alone.
    const Case cases[] = {
        {"nothing changed meanwhile", [](CDBRemote&) { return 0; }, kNobody, "none"},
        {"branch renamed at another desk", [](CDBRemote& s) { return RenameBranch(s, "东校"); },
         "分馆/校区已被其他操作修改，请刷新后重试", "东校|139"},
        {"branch's phone changed at another desk",
         [](CDBRemote& s) { return COrgStore(s).EditBranch(Branch(), With<B>(Branch(), [](B& b) { b.lb_strPhone = "137"; })); },
         "分馆/校区已被其他操作修改，请刷新后重试", "东校区|137"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ASSERT_EQ(c.meanwhile(*other), 0) << other->GetLastErrorText().toStdString();
        const int rc = deleteShown(*store);
        ExpectOutcome(rc, c.refusal);
        EXPECT_EQ(branchRow(), c.row);
    }
    RaceRounds(
        "a branch deleted while another desk renames it", 20, [] {}, [&] { return deleteShown(*store) == 0; },
        [&] { return RenameBranch(*other, "东校") == 0; },
        [&](bool deleted, bool renamed) {
            // The row must match the winner: gone if the delete won, "东校|139" if the rename did. A
            // rename that comes after the delete has to be refused and must not recreate the
            // branch.
            return deleted == renamed || branchRow() != (deleted ? "none" : "东校|139");
        });
}

// An item moved (after its form) into another class only while that class is there, and the
// class deleted only while no item is in it: never an item under a class that is gone.
TEST_F(AdminDialogRaces, AnItemMovedIntoAClassDeletedMeanwhileIsNotWritten)
{
    // Moves the existing item from class 1 to class 2, changing the id and the copied class name
    // together. Unlike adding an item, this goes through EditAsset, which needs its own check that
    // the class is there.
    const auto move = [](CDBRemote& s) {
        return CHomeStore(s).EditAsset(Asset(), With<A>(Asset(), [](A& a) { a.clsId = 2; a.strClsName = "空类"; }));
    };
    const auto deleteClass = [](CDBRemote& s) { return CHomeStore(s).DeleteAssetClass(With<AssetClassRec>(Class(), [](auto& c) { c.uId = 2; })); };
    const auto orphans = [this] {
        return Scalar(StrFormat("SELECT COUNT(*) FROM objs o WHERE o.uCompId=%d AND NOT EXISTS (SELECT 1 FROM objCls c"
                                " WHERE c.uCompId=o.uCompId AND c.uId=o.clsId)",
                                kCompany));
    };
    const auto addEmptyClass = [this] {
        ASSERT_EQ(Exec(StrFormat("INSERT INTO objCls (uId, uCompId, clsName) VALUES (2, %d, '空类')", kCompany)), 0);
    };
    struct Case {
        const char* name;
        std::function<int(CDBRemote&)> meanwhile, write;
        const char* refusal;
    };
    // If the class is deleted first, the move is refused and the item stays in class 1, so there
    // is no orphan. If the move comes first, class 2 is in use and its delete is refused.
    const Case cases[] = {
        {"class deleted while the item's form was open", deleteClass, move, "类别已被其他操作修改，请刷新后重试"},
        {"item moved into the class at another desk", move, deleteClass, "要删除的类别下已有物品"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        addEmptyClass();
        ASSERT_EQ(c.meanwhile(*other), 0) << other->GetLastErrorText().toStdString();
        ExpectOutcome(c.write(*store), c.refusal);
        EXPECT_EQ(orphans(), "0");
    }
    // Class 2 is created anew for each round, as Reset removes it. Exactly one step may succeed,
    // and no item may be left pointing at a missing class.
    RaceRounds(
        "a class deleted while an item is moved into it", 20, addEmptyClass, [&] { return deleteClass(*store) == 0; },
        [&] { return move(*other) == 0; },
        [&](bool deleted, bool moved) { return deleted == moved || orphans() != "0"; });
}

} // namespace

}  // namespace dialog_races_test
