#pragma once
// The desks' branch and cards, a clock set by the test, and loans, copies and sales written
// straight into the suite's database for the query pages to find.

#include "desk_fixture.h"

#include "library/queries/periodmenu.h"
#include "platform/clock.h"
#include "ui/filterbargrid.h"

#include <QStringList>

#include <string>

namespace querytest {

class QueryFixture : public desktest::DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        SetNow(QDateTime(QDate(2026, 6, 30), QTime(10, 15, 30)));
    }
    void TearDown() override
    {
        SetPeriodRangeAsker({});
        SetClockSource({});
        DeskFixture::TearDown();
    }

    void SetNow(const QDateTime& now)
    {
        SetClockSource([now] { return now; });
    }

    // The free range the period menu's date dialog answers with.
    static void AnswerRange(const QDate& first, const QDate& last)
    {
        SetPeriodRangeAsker([first, last](QWidget*, QDate& f, QDate& l) {
            f = first;
            l = last;
            return true;
        });
    }

    void Run(const std::string& sql) { ASSERT_EQ(Exec(sql), 0) << sql; }

    // A loan of `copy` to `member` in `branch`, borrowed at `date`.
    void Loan(int branch, int serial, int member, int copy, int pubId, int status, const std::string& date,
              const std::string& due = "2026-01-01")
    {
        Run("INSERT INTO bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
            " bkbor_strMemCId, bkbor_strMemName, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkTiaoMa, bkbor_strBkISBN,"
            " bkbor_strBkName, bkbor_uBkStau, bkbor_strBrowDate, bkbor_strYHuanDate, bkbor_strRetDate) VALUES (" +
            std::to_string(serial) + ", 1, " + std::to_string(branch) + ", " + std::to_string(branch) + ", " +
            std::to_string(member) + ", 'HY" + std::to_string(member) + "', '会员" + std::to_string(member) + "', " +
            std::to_string(copy) + ", " + std::to_string(pubId) + ", 'T" + std::to_string(branch) + "-" +
            std::to_string(copy) + "', 'ISBN" + std::to_string(pubId) + "', '书" + std::to_string(pubId) + "', " +
            std::to_string(status) + ", '" + date + "', '" + due + "', " +
            (status == 0 ? "'" + date + "'" : std::string("NULL")) + ")");
    }

    // A copy of `branch` (copy ids are a serial per branch).
    void Copy(int branch, int id, int pubId, double price, int browTimes = 0, int status = 0)
    {
        Run("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uPubBkId, bk_dPrice,"
            " lbk_uBkStatu, lbk_uBrowTimes, bk_strName, bk_strISBN, bk_strAuthor, bk_strAddDate) VALUES (" +
            std::to_string(id) + ", 1, " + std::to_string(branch) + ", 'T" + std::to_string(branch) + "-" +
            std::to_string(id) + "', " + std::to_string(pubId) + ", " + std::to_string(price) + ", " +
            std::to_string(status) + ", " + std::to_string(browTimes) + ", '书" + std::to_string(pubId) +
            "', 'ISBN" + std::to_string(pubId) + "', '作者', '2026-01-02')");
    }

    testsupport::MsgRecorder recorder;

    // The texts of one column over the grid's rows, in row order.
    static QStringList Column(const CFilterBarGridCtrl& grid, int column)
    {
        QStringList out;
        for (int r = 0; r < grid.GetRowCount(); ++r)
            out << grid.GetItemText(r, column);
        return out;
    }
};

} // namespace querytest
