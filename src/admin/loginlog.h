#pragma once
// The login log page: the company's logins for a range of days.

#include <QDate>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CFilterBarGridCtrl;
class QDateEdit;
class QPushButton;

// "微信小程序" for the online client ("wxmin"), "PC客户端" for every other value.
QString LoginClientText(const QString& client);

struct LoginLogRow {
    QString user;
    QString client; // as shown
    QString version;
    QString date;
};
// 0 with the rows, 1 when the query failed (rows untouched; without a server the desk is told).
int QueryLoginLog(const QDate& from, const QDate& to, int companyId, std::vector<LoginLogRow>& rows);

class CDlgQueryLoginInfo : public QWidget {
    Q_OBJECT

public:
    explicit CDlgQueryLoginInfo(QWidget* parent = nullptr);

    void SetDates(const QDate& from, const QDate& to);
    void OnQuery();
    CFilterBarGridCtrl* Grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QDateEdit* m_from;
    QDateEdit* m_to;
    QPushButton* m_btnQuery;
    CFilterBarGridCtrl* m_grid;
};

// The page of command loginInfo (1460), tab "登录日志", shown once right 97 is granted.
std::unique_ptr<QWidget> CreateLoginLogPage(QWidget* parent);
