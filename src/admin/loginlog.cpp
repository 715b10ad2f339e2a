/*
 * Queries the login records of a company for a range of days and lists them in a grid. OnQuery
 * checks the user's right and the range, QueryLoginLog fetches the records and turns them into
 * display rows, and the grid gets one line for each. Nothing is loaded until the query button is
 * pressed, and each query that passes the right check replaces the previous result.
 */
#include "admin/loginlog.h"

#include "data/appcache.h"
#include "admin/adminservice.h"
#include "data/records/records_staff.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/loggedinuser.h"
#include "data/text/textutil.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace {
constexpr int kLoginLogRight = 97;
} // namespace

QString LoginClientText(const QString& client)
{
    // The comparison is exact and case-sensitive: "wxmin" is the mini program, and any other
    // value, "WXMIN" too, counts as the PC client.
    return client == QLatin1String("wxmin") ? QStringLiteral("微信小程序") : QStringLiteral("PC客户端");
}

int QueryLoginLog(const QDate& from, const QDate& to, int companyId, std::vector<LoginLogRow>& rows)
{
    std::vector<LoginLogRec> logins;
    QString error;
    // Both kinds of failure return 1 and leave rows untouched, but only a negative code brings up
    // a message. On success the records are appended, so the caller passes an empty vector if it
    // wants this result alone.
    if (const int rc = CAdminService().ListLoginLog(from, to, companyId, logins, error); rc != 0) {
        // A query that failed shows nothing; no connection is told.
        if (rc < 0)
            ShowMessageBox(error, QStringLiteral("提示"), MB_OK);
        return 1;
    }
    for (const LoginLogRec& r : logins)
        rows.push_back({r.lg_strUsr, LoginClientText(r.lg_strClient), r.lg_strClientVer, r.lg_strDate});
    return 0;
}

CDlgQueryLoginInfo::CDlgQueryLoginInfo(QWidget* parent)
    : QWidget(parent), m_from(new QDateEdit(ClockNow().date(), this)), m_to(new QDateEdit(ClockNow().date(), this)),
      m_btnQuery(new QPushButton(QStringLiteral("查询"), this)), m_grid(new CFilterBarGridCtrl(-1, this))
{
    ApplyWindowBackground(this);
    for (QDateEdit* d : {m_from, m_to}) {
        d->setDisplayFormat(kDayFormat);
        d->setCalendarPopup(true);
    }
    auto* fromLabel = new QLabel(QStringLiteral("自"), this);
    auto* toLabel = new QLabel(QStringLiteral("至"), this);
    fromLabel->setGeometry(8, 8, 20, 24);
    m_from->setGeometry(30, 8, 110, 24);
    toLabel->setGeometry(148, 8, 20, 24);
    m_to->setGeometry(170, 8, 110, 24);
    m_btnQuery->setGeometry(290, 8, 75, 24);
    connect(m_btnQuery, &QPushButton::clicked, this, &CDlgQueryLoginInfo::OnQuery);

    m_grid->Create(QRect(8, 40, 400, 300), this, 20);
    m_grid->AddColumn(QStringLiteral("登录账号"), 50);
    m_grid->AddColumn(QStringLiteral("客户端类型"), 50);
    m_grid->AddColumn(QStringLiteral("客户端版本"), 50);
    m_grid->AddColumn(QStringLiteral("登录时间"), 80);
    m_grid->EnableColumnAutoSize(true);
}

void CDlgQueryLoginInfo::SetDates(const QDate& from, const QDate& to)
{
    m_from->setDate(from);
    m_to->setDate(to);
}

void CDlgQueryLoginInfo::OnQuery()
{
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    // Checked before the grid is cleared, so a refused user keeps what is on display.
    if (!HasRight(kLoginLogRight, true))
        return;
    m_grid->RemoveAll();
    // Equal dates pass and ask for a single day. The grid is already empty here, so a reversed
    // range leaves no old result that could be taken for its answer.
    if (to < from) {
        ShowMessageBox(QStringLiteral("开始时间大于结束时间"), QStringLiteral("参数错误"), MB_OK);
        return;
    }
    std::vector<LoginLogRow> rows;
    if (QueryLoginLog(from, to, Session().CompanyId(), rows) != 0)
        return;
    // The values must follow the order in which the constructor added the columns.
    for (const LoginLogRow& r : rows)
        m_grid->AddRow({r.user, r.client, r.version, r.date});
}

void CDlgQueryLoginInfo::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The button covers 8 to 31, so bottom is 32 and the grid starts at 40. The 16 taken off the
    // height are the gaps of 8 above and below: at a height of 400 the grid is 352 high and ends
    // at 392. qMax keeps a very small page from giving a negative size.
    const int bottom = m_btnQuery->geometry().bottom() + 1;
    m_grid->setGeometry(8, bottom + 8, qMax(0, width() - 16), qMax(0, height() - bottom - 16));
}

std::unique_ptr<QWidget> CreateLoginLogPage(QWidget* parent)
{
    return std::make_unique<CDlgQueryLoginInfo>(parent);
}
