/*
 * Runs the login window: it offers the logins remembered in cfg.mdb, passes the input to the login
 * flow, and on success sets the logged-in state, saves the login and starts the login log. The
 * constructor loads the saved logins last, when the widgets they fill exist. Entry i of the
 * account combo belongs to m_saved[i]; selection and deletion both rely on this, so the two must
 * be changed together.
 */
#include "app/dlglogin.h"

#include "data/appcache.h"
#include "data/records/records_staff.h"
#include "data/sysconfig.h"
#include "data/text/textutil.h"
#include "local/dblocal.h"
#include "platform/appdir.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "ui/lycombox.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The banner at the top of the window.
QPixmap Banner(int width, int height)
{
    QPixmap pix(width, height);
    QPainter p(&pix);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(30, 110, 190));
    g.setColorAt(1, QColor(90, 180, 235));
    p.fillRect(pix.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    // Sizes follow the height: at 110 the title is 36 pixels high and the subtitle 15. The title's
    // area ends 18 pixels above the bottom and the subtitle's begins at 55, which keeps the lines
    // apart.
    f.setPixelSize(height / 3);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pix.rect().adjusted(20, 0, 0, -height / 6), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pellam教育系统"));
    f.setPixelSize(height / 7);
    f.setBold(false);
    p.setFont(f);
    p.drawText(pix.rect().adjusted(22, height / 2, 0, -6), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("图书借阅 · 会员管理 · 培训教务"));
    return pix;
}
} // namespace

CDlgLogin::CDlgLogin(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("%1 %2").arg(QStringLiteral("Pellam教育系统"), kClientVersion));
    ApplyWindowBackground(this);

    auto* banner = new QLabel(this);
    banner->setPixmap(Banner(420, 110));

    m_company = new QLineEdit(this);
    m_account = new CLYComBox(this);
    m_account->SetFontFace(QStringLiteral("微软雅黑"), 90);
    m_account->SetItemHeight(35);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_remember = new QCheckBox(QStringLiteral("记住密码"), this);

    auto* form = new QFormLayout;
    form->setContentsMargins(40, 16, 40, 0);
    form->setVerticalSpacing(12);
    form->addRow(QStringLiteral("公司/机构名:"), m_company);
    form->addRow(QStringLiteral("账户:"), m_account);
    form->addRow(QStringLiteral("密码:"), m_password);
    form->addRow(QString(), m_remember);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->setContentsMargins(40, 8, 40, 16);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setFixedSize(420, 330);

    connect(ok, &QPushButton::clicked, this, &CDlgLogin::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_account, qOverload<int>(&QComboBox::activated), this, &CDlgLogin::OnAccountSelChange);
    connect(m_account, &CLYComBox::deleteItemRequested, this, &CDlgLogin::OnDeleteSavedLogin);

    LoadSavedLogins();
}

CDlgLogin::~CDlgLogin() = default;

bool CDlgLogin::event(QEvent* e)
{
    if (e->type() == UmEvent::EventType()) {
        const auto* um = static_cast<UmEvent*>(e);
        // Brings the window back if it is minimised, then puts it in front and gives it the focus.
        if (um->Msg() == UM_SHOW_ACTIVATE) {
            showNormal();
            raise();
            activateWindow();
            return true;
        }
        // UM_COMBO_DELETE_ITEM: the combo's signals carry the same; they are handled there.
        if (um->Msg() == UM_COMBO_DELETE_ITEM)
            return true;
    }
    return QDialog::event(e);
}

// Opens cfg.mdb and lists its logins, or makes a new file when there is none or the old one had to
// be set aside. A sound, unreadable, busy or read-only file stays in place.
void CDlgLogin::LoadSavedLogins()
{
    const QString path = g_appDir + QStringLiteral("cfg.mdb");
    m_pSavedLogins = std::make_unique<CDBLocal>(path);
    QString told;
    if (QFile::exists(path)) {
        QString reason;
        const int opened = m_pSavedLogins->Open();
        const LocalFileState state =
            opened == 0 ? m_pSavedLogins->CheckSavedLogins(m_saved, reason) : LocalFileState::Unreadable;
        // A file that cannot be read now is left as it is; the save after the login says so.
        if (state == LocalFileState::Sound || state == LocalFileState::Unreadable || state == LocalFileState::Busy ||
            state == LocalFileState::ReadOnly) {
            ListSavedLogins();
            return;
        }
        // Damaged, another program's or a later version's: kept aside, and a new one made, so
        // that the logins remembered from now on are offered again.
        const QString why = state == LocalFileState::Newer
                                ? QStringLiteral("记住的登录信息文件 cfg.mdb 由较新版本的程序建立（版本 %1）").arg(reason)
                                : QStringLiteral("记住的登录信息文件 cfg.mdb 已损坏（%1）").arg(reason);
        // The store must let go of the file before it is renamed.
        FailureIsHarmless(m_pSavedLogins->Close());
        QString aside, error;
        if (!SetAsideDamagedFile(path, aside, error)) {
            ShowMessageBox(QStringLiteral("%1，%2；这次的登录不能被记住。").arg(why, error), QStringLiteral("提示"),
                           MB_OK | MB_ICONWARNING);
            return;
        }
        told = QStringLiteral("%1，已改名为 %2 保留，并新建了一个；以前记住的登录要再登录一次才会列出。").arg(why, aside);
    }
    if (m_pSavedLogins->Create() == 0 && m_pSavedLogins->CreateLoginInfoTable() != 0) {
        ShowMessageBox(m_pSavedLogins->GetLastErrorText(), QString(), MB_OK);
        // A file without the table would be taken for another program's at the next start.
        FailureIsHarmless(m_pSavedLogins->Close());
        QFile::remove(path);
    }
    if (!told.isEmpty())
        ShowMessageBox(told, QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
}

void CDlgLogin::ListSavedLogins()
{
    for (const auto& rec : m_saved)
        m_account->addItem(rec->strUsrName);
    if (!m_saved.empty()) {
        m_account->setCurrentIndex(0);
        // Setting the index from code does not emit activated, so the fields are filled here
        // directly.
        FillFrom(*m_saved.front());
    }
}

void CDlgLogin::FillFrom(const SavedLoginRec& rec)
{
    m_account->setEditText(rec.strUsrName);
    m_company->setText(rec.strCompName);
    m_remember->setChecked(rec.bRember != 0);
    // Cleared when the password was not remembered, so that the one of the previously chosen
    // account does not stay in the field.
    m_password->setText(rec.bRember ? rec.strPwd : QString());
}

void CDlgLogin::OnAccountSelChange(int index)
{
    // The index is checked because the combo may report one that has no saved record behind it.
    if (index >= 0 && index < static_cast<int>(m_saved.size()))
        FillFrom(*m_saved[static_cast<size_t>(index)]);
}

// Deletes from the file first and from the window after that, so a refused or failed deletion
// leaves the list as it was.
void CDlgLogin::OnDeleteSavedLogin(int index)
{
    if (index < 0 || index >= static_cast<int>(m_saved.size()))
        return;
    const SavedLoginRec& rec = *m_saved[static_cast<size_t>(index)];
    if (ShowMessageBox(QStringLiteral("是否真的要删除用户【%1】的登陆信息").arg(rec.strUsrName), QStringLiteral("提示"),
               MB_YESNO) != IDYES)
        return;
    if (m_pSavedLogins->DeleteSavedLogin(rec.uUsrId, rec.uCompId) != 0) {
        ShowMessageBox(m_pSavedLogins->GetLastErrorText(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // Ends the life of the record that rec refers to, so rec must not be used below. Removing the
    // same index from both keeps them in step: after deleting 1 of 0 to 2, the former 2 is 1 in
    // both.
    m_saved.erase(m_saved.begin() + index);
    m_account->removeItem(index);
}

void CDlgLogin::OnOK()
{
    LoginInput input;
    // The company name loses surrounding blanks; the account and password are taken exactly as
    // typed.
    input.company = m_company->text().trimmed();
    input.user = m_account->currentText();
    input.password = m_password->text();
    input.remember = m_remember->isChecked();
    const LoginOutcome r = m_flow.Check(input);
    // A text is shown whatever the outcome, so a successful login can carry a message too.
    if (!r.text.isEmpty())
        ShowMessageBox(r.text, r.caption, r.type);
    if (r.action == LoginOutcome::Cancel) {
        reject();
        return;
    }
    // Any outcome other than Ok or Cancel leaves the dialog open for another try.
    if (r.action != LoginOutcome::Ok)
        return;
    // The state comes first because SaveLogin and the login log read g_curUser.
    ApplyLoggedInState(m_flow.Account(), input.company, input.password);
    SaveLogin(input.company, input.password, input.remember);
    StartLoginLog(input.company, g_curUser.strName);
    accept();
}

void CDlgLogin::SaveLogin(const QString& company, const QString& password, bool remember)
{
    SavedLoginRec rec;
    rec.uUsrId = g_curUser.uTeacherId;
    rec.uCompId = g_curUser.uCompId;
    rec.strCompName = company;
    rec.strUsrName = g_curUser.strName;
    rec.bRember = remember ? 1 : 0;
    // Without the tick the login is still saved, with an empty password: the next start offers the
    // account and company, and the password must be typed.
    rec.strPwd = remember ? password : QString();
    NowText(0, rec.strLogTime, 0);
    // A failed save does not stop the login; the desk learns that it will not be offered.
    if (rec.uUsrId > 0 && rec.uCompId > 0 && m_pSavedLogins && m_pSavedLogins->SaveLoginInfo(rec) != 0)
        ShowMessageBox(QStringLiteral("这次的登录信息不能保存到 cfg.mdb（%1），下次启动时不会列出；登录不受影响。")
                           .arg(m_pSavedLogins->GetLastErrorText()),
                       QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
}
