// The attendance query page ("上课记录") on 100,000 check-ins of a branch (and as many of another): the page's query of
// a student in one class (40 rows), of a student in all his classes (200 rows) and of a class
// with every student (2,000 rows). Timed: from the query until the detail grid holds every row
// and the page has painted, against a raw side that opens a connection the same way, runs the
// same statement through the C API (every cell decoded), and fills a plain table widget with
// the same seven texts per row (the pinyin initials made the same way), painted too. Left out:
// the student picker's and the summary grid's loads (made when the page opens and when the
// student is chosen), the export and the deletion.
#include "benchstores.h"
#include "paintwatch.h"
#include "pairbench.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "platform/worker.h"
#include "school/reports/dlgquerydaka.h"
#include "support/app_globals.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"

#include <mysql.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTableWidget>

#include <cstdio>
#include <memory>

namespace {

using pairbench::Die;

constexpr int kMember = 7;
constexpr int kClass = 3;
volatile long g_sink = 0;

void Exec(CDBRemote& s, const std::string& sql)
{
    if (s.ExecuteUtf8(sql) != 0)
        Die(s.GetLastErrorText().toStdString());
}


void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// 100,000 check-ins of branch 1 and as many of branch 2: in branch 1 student 7 has 40 in class
// 3 and 160 in classes 1, 2, 4 and 5; class 3 has 2,000 in all.
void Load(CDBRemote& s)
{
    Exec(s, "SET SESSION max_recursive_iterations = 10000000");
    Exec(s, "INSERT INTO t_daka (uId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName, fHours, uTeacher,"
            " strTeacher, daKaDate, strRemark) SELECT seq, 1 + seq % 2, IF(seq <= 400, 1 + seq DIV 2 % 5, IF(seq <= 4320, 3, 6 + seq % 40)),"
            " CONCAT('班级', seq % 50), IF(seq <= 400, 7, 100 + seq % 5000), CONCAT('HY', seq % 5000), CONCAT('学生王', seq % 5000),"
            " 1.5, 1, '张老师', DATE_FORMAT('2026-01-01' + INTERVAL (seq % 600) HOUR, '%Y-%m-%d %H:%i:%s'), '' FROM"
            " seq_1_to_200000");
    Exec(s, "INSERT INTO t_clsmem (uCompId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName, uStatu, uTotalKeShi,"
            " uCostTimes) SELECT 1, 1, seq, CONCAT('班级', seq), 7, 'HY7', '学生王7', 0, 40, 8 FROM seq_1_to_5");
    if (!s.QueryResult("ANALYZE TABLE t_daka, t_clsmem", 1))
        Die(s.GetLastErrorText().toStdString());
}

struct RawGrid {
    QWidget window;
    QTableWidget* table = new QTableWidget(&window);
    RawGrid()
    {
        (new QHBoxLayout(&window))->addWidget(table);
        table->setColumnCount(7);
        table->setHorizontalHeaderLabels({QStringLiteral("学员证号"), QStringLiteral("学员姓名"), QStringLiteral("简拼"),
                                          QStringLiteral("打卡班级"), QStringLiteral("授课教师"),
                                          QStringLiteral("打卡时间"), QStringLiteral("备注")});
        window.resize(900, 600);
        window.show();
    }
    // The rows of the statement, as the page shows them.
    int Fill(const RemoteSettings& settings, const std::string& sql)
    {
        CDBRemote store(settings);
        if (store.Open() != 0)
            Die("cannot connect");
        MYSQL_RES* res = pairbench::RawQuery(store.Handle(), sql);
        const unsigned columns = mysql_num_fields(res);
        const MYSQL_FIELD* fields = mysql_fetch_fields(res);
        auto column = [&](const char* name) {
            for (unsigned i = 0; i < columns; ++i)
                if (std::string(fields[i].name) == name)
                    return i;
            Die(std::string("no column ") + name);
        };
        const unsigned shown[] = {column("strMemCId"), column("strMemName"), column("strMemName"), column("strClsName"),
                                  column("strTeacher"), column("daKaDate"), column("strRemark")};
        table->setRowCount(0);
        const int rows = static_cast<int>(mysql_num_rows(res));
        table->setRowCount(rows);
        int r = 0;
        while (MYSQL_ROW cells = mysql_fetch_row(res)) {
            const unsigned long* lengths = mysql_fetch_lengths(res);
            std::vector<QString> texts(columns);
            for (unsigned i = 0; i < columns; ++i)
                if (cells[i])
                    texts[i] = QString::fromUtf8(cells[i], static_cast<qsizetype>(lengths[i]));
            for (int k = 0; k < 7; ++k)
                table->setItem(r, k, new QTableWidgetItem(k == 2 ? PinyinInitials(texts[shown[k]]) : texts[shown[k]]));
            ++r;
        }
        mysql_free_result(res);
        Settle();
        return r;
    }
};

struct Case {
    const char* name;
    bool member;
    bool cls;
    int rows;
};

void Measure(const RemoteSettings& settings, const Case& c)
{
    CDlgQueryDaKa page;
    page.resize(900, 600);
    page.show();
    page.MemberPicker()->SetText(QStringLiteral("学员王7"));
    page.ChooseMember(kMember);
    pairbench::WaitFor([&] { return page.Running() == 0 && page.SummaryGrid()->GetRowCount() == 5; });
    if (c.cls)
        for (int row = 0; row < page.SummaryGrid()->GetRowCount(); ++row)
            if (static_cast<int>(page.SummaryGrid()->GetRowData(row)) == kClass)
                page.OnSummaryClick(row);
    if (!c.member)
        page.MemberPicker()->SetText(QString());
    auto query = [&] {
        page.Query();
        pairbench::WaitFor([&] { return page.Running() == 0 && page.DetailGrid()->GetRowCount() == c.rows; });
        Settle();
    };
    query();
    RawGrid raw;
    const std::string sql = CSchoolStore::AttendanceQuerySql(1, c.member ? kMember : 0, c.cls ? kClass : 0);
    if (raw.Fill(settings, sql) != c.rows)
        Die("the raw side read other rows");
    pairbench::Run(StrFormat("attendance query, %s (%d rows)", c.name, c.rows), 31,
                   [&] { g_sink = g_sink + raw.Fill(settings, sql); }, query);
    WaitForWorkers();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::AppGlobals globals;
    pairbench::BenchStores st; // its program folder points the page's store at the bench's database
    g_appCache->companyId = 1;
    g_appCache->curBranchId = 1;
    g_appCache->branches[1] = std::make_unique<BranchCache>(1);
    auto member = std::make_unique<MemberRec>();
    member->mem_uId = kMember;
    member->mem_uLibId = 1;
    member->mem_strName = QStringLiteral("学员王7");
    g_appCache->branches[1]->members[kMember] = std::move(member);
    g_curUser.uTeacherId = 1;
    g_curUser.uRoleId = 1;
    std::printf("load before the data: %s\n", pairbench::LoadNow().c_str());
    Load(st.admin);
    const RemoteSettings settings = st.db->Settings();
    for (const Case& c : {Case{"a student in a class", true, true, 40}, Case{"a student", true, false, 200},
                          Case{"a class", false, true, 2000}})
        Measure(settings, c);
    std::printf("goal: every ratio within 1.5\n");
    return 0;
}
