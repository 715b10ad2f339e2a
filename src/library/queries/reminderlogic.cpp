/*
 * Loads the reminder lists of a branch and describes their tabs. The tab number ties everything
 * together: it selects the label, the export title, the columns and, in LoadReminderList, the
 * store query and the row layout, so a change to one tab must be carried through each of these.
 * Thresholds, branch and time come in as arguments, which lets a caller read the settings once and
 * load the tabs one after another. Each record adds one entry to rows and one to red, and the two
 * must stay equally long.
 */
#include "library/queries/reminderlogic.h"

#include "data/cfgini.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "data/records/records_members.h"
#include "data/records/records_school.h"
#include "data/store/librarystore.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"

#include <memory>

namespace {

// The record's own text wins; the numeric code is translated only when that text is empty.
QString SexOf(int sex, const QString& text)
{
    return text.isEmpty() ? SexText(sex) : text;
}

} // namespace

ReminderThresholds ReminderThresholdsFromCfg()
{
    // Every field is overwritten below, so the defaults in the struct matter only to code that
    // fills one by hand.
    ReminderThresholds t;
    t.book = CfgWarningBookForReminders();
    t.mem = CfgWarningMemForReminders();
    t.ciKa = CfgWarningCiKaForReminders();
    t.birth = CfgWarningBirthForReminders();
    t.kuCun = CfgWarningBkKuCunForReminders();
    t.keShiLeft = CfgWarningKeShiLeftForReminders();
    return t;
}

QString ReminderTabLabel(int tab)
{
    static const char16_t* const labels[] = {u"图书到期提醒", u"书卡到期提醒", u"会员生日提醒", u"图书库存提醒",
                                              u"课程续费提醒"};
    // The range check comes before the array access: tab -1 or 5 gives an empty string instead of
    // reading outside the table.
    return tab >= 0 && tab < kReminderTabCount ? QString::fromUtf16(labels[tab]) : QString();
}

QString ReminderExportTitle(int tab)
{
    static const char16_t* const titles[] = {u"到期图书", u"书卡到期", u"生日提醒", u"库存提醒", u"课程续费提醒"};
    return tab >= 0 && tab < kReminderTabCount ? QString::fromUtf16(titles[tab]) : QString();
}

std::vector<ReminderColumn> ReminderColumns(int tab)
{
    // Takes the headers as UTF-8 bytes and converts them, which keeps the tables below short.
    auto cols = [](std::initializer_list<std::pair<const char*, int>> list) {
        std::vector<ReminderColumn> out;
        for (const auto& [name, width] : list)
            out.push_back({QString::fromUtf8(name), width});
        return out;
    };
    switch (tab) {
    case 0:
        return cols({{"会员卡号", 100}, {"会员姓名", 70}, {"联系电话", 100}, {"自编条码", 100}, {"图书名称", 100},
                     {"借书日期", 100}, {"应还日期", 100}, {"超期天数", 80}});
    case 1:
        return cols({{"会员卡号", 100}, {"会员名称", 60}, {"联系电话", 80}, {"性别", 40}, {"会员类型", 60},
                     {"注册日期", 100}, {"到期日期", 80}, {"剩余次数", 80}});
    case 2:
        return cols({{"会员卡号", 100}, {"会员名称", 80}, {"联系电话", 100}, {"性别", 60}, {"出生日期", 80},
                     {"注册日期", 100}});
    case 3:
        return cols({{"图书名称", 150}, {"作者", 100}, {"定价", 50}, {"ISBN", 60}, {"剩余册数", 50}});
    case 4:
        return cols({{"学员编号", 60}, {"学员姓名", 60}, {"班级名称", 150}, {"授课老师", 60}, {"总课时数", 60},
                     {"已消课时", 100}, {"剩余课时", 100}});
    default: return {};
    }
}

int LoadReminderList(CDBRemote& store, int tab, int branchId, const ReminderThresholds& t, const QDateTime& now,
                     ReminderList& out)
{
    // The day is taken from the same moment as the red marking below, so a load that runs across
    // midnight does not mix two days.
    const QDate today = now.date();
    int rc = 0;
    switch (tab) {
    case 0: {
        std::vector<std::unique_ptr<BorrowRec>> list;
        // The code is not checked here but once after the switch, where a failure discards
        // whatever was added.
        rc = CLibraryStore(store).ListOverdueLoans(branchId, t.book, today, list);
        const QString nowText = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (const auto& b : list) {
            out.rows.push_back({b->bkbor_strMemCId, b->bkbor_strMemName, b->strMemPhone, b->bkbor_strBkTiaoMa,
                                b->bkbor_strBkName, b->bkbor_strBrowDate, b->bkbor_strYHuanDate, b->days});
            // Compares text, which matches the order in time because the format is zero-padded
            // from year to second. At "2024-05-10 09:30:00" a due date of "2024-05-10 00:00:00" is
            // red and "2024-05-11 00:00:00" is not. This holds only while due dates are stored
            // year first with the same separators.
            out.red.push_back(b->bkbor_strYHuanDate < nowText);
        }
        break;
    }
    case 1: {
        std::vector<std::unique_ptr<MemberCardRec>> list;
        rc = CLibraryStore(store).ListExpiringCards(branchId, t.mem, t.ciKa, today, list);
        for (const auto& c : list) {
            out.rows.push_back({QString(c->strMemCId), QString(c->strMemName), QString(c->strMemPhone),
                                SexOf(c->uMemSex, c->strSex), QString(c->strTpName), QString(c->strAddDate),
                                QString(c->strExpDate), c->uLeftTimes});
            // Being listed is enough for red here; the expiry date is not compared again.
            out.red.push_back(true);
        }
        break;
    }
    case 2: {
        std::vector<std::unique_ptr<MemberRec>> list;
        rc = CLibraryStore(store).ListBirthdayMembers(branchId, t.birth, today, list);
        for (const auto& m : list) {
            out.rows.push_back({QString(m->mem_strCardId), QString(m->mem_strName), QString(m->mem_strPhone),
                                SexOf(m->mem_uSex, m->strSex), QString(m->mem_strBirth), QString(m->mem_strAddDate)});
            out.red.push_back(false);
        }
        break;
    }
    case 3: {
        std::vector<std::unique_ptr<LibBookRec>> list;
        rc = CLibraryStore(store).ListLowStockBooks(branchId, t.kuCun, list);
        for (const auto& b : list) {
            // The price becomes display text, while the number of copies goes in as the record
            // holds it.
            out.rows.push_back({b->bk_strName, b->bk_strAuthor, MoneyTextW(b->bk_dPrice), b->bk_strISBN, b->lNum});
            out.red.push_back(false);
        }
        break;
    }
    case 4: {
        std::vector<std::unique_ptr<ClassMemberRec>> list;
        rc = CSchoolStore(store).ListLowHoursClassMembers(list, branchId, t.keShiLeft);
        for (const auto& m : list) {
            // The hours left are worked out here and not read from the record: 48 in total with 45
            // used shows 3.
            out.rows.push_back({m->strMemCId, m->strMemName, m->strClsName, m->strTeacher, m->uTotalKeShi, m->uCostTimes,
                                m->uTotalKeShi - m->uCostTimes});
            out.red.push_back(false);
        }
        break;
    }
    // An unknown tab adds nothing and returns 0, the same result as a tab with no reminders.
    default: break;
    }
    // Both vectors are emptied together, including anything the caller had in them before. On
    // success the rows are appended, so the list passed in should be empty.
    if (rc != 0) {
        out.rows.clear();
        out.red.clear();
    }
    return rc;
}
