/*
 * Lists the branches held in the session's cache and lets the user add, change, delete and reload
 * them. An edit goes to the server first through CAdminService, and the session's cache follows
 * only on success; the session's signals then make the page redraw itself with FillGrid. The form,
 * CDlgLibAdd, knows nothing of the server: it checks the texts and calls the save function it was
 * given. A reload runs on a worker thread that reports back by messages, and m_reloading blocks
 * the edits until the last of them arrives.
 */
#include "admin/libmanage.h"

#include "admin/adminservice.h"
#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

namespace {


// The form runner used unless SetFormRunner replaces it. The save function is wrapped so that rec
// changes only after a successful save; on cancel the caller's record is as it was. Capturing
// locals by reference works because exec() returns only when the form has closed.
bool RunBranchForm(BranchRec& rec, QWidget* parent, const BranchSave& save)
{
    CDlgLibAdd dlg(parent);
    dlg.SetValues(rec);
    bool stored = false;
    dlg.SetSave(rec, [&](BranchRec& edited) {
        if (!save(edited))
            return false;
        rec = edited;
        stored = true;
        return true;
    });
    dlg.exec();
    return stored;
}

QStringList BranchTexts(const BranchRec& rec)
{
    // The texts stand in the order of the grid's columns, since ShowRow places them by index.
    return {rec.lb_strName, rec.lb_strShortName, rec.lb_strLinker, rec.lb_strPhone, QString()};
}

} // namespace

QString CheckBranchForm(const BranchRec& rec)
{
    // The complaints are collected instead of stopping at the first, so a record without name and
    // phone gives two lines in one message. The address is not required.
    QString errors;
    if (rec.lb_strName.isEmpty())
        errors += QStringLiteral("馆名必须填\r\n");
    if (rec.lb_strShortName.isEmpty())
        errors += QStringLiteral("馆名简称必须填\r\n");
    if (rec.lb_strLinker.isEmpty())
        errors += QStringLiteral("联系人必须填\r\n");
    if (rec.lb_strPhone.isEmpty())
        errors += QStringLiteral("联系电话必须填\r\n");
    return errors;
}

void LimitBranchFields(QLineEdit* name, QLineEdit* shortName, QLineEdit* linker, QLineEdit* phone, QLineEdit* addr)
{
    LimitToColumn(name, "librarys", "lb_strName");
    LimitToColumn(shortName, "librarys", "lb_strShortName");
    LimitToColumn(linker, "librarys", "lb_strLinker");
    LimitToColumn(phone, "librarys", "lb_strPhone");
    LimitToColumn(addr, "librarys", "lb_strAddr");
}

// ---- CDlgLibAdd ----

CDlgLibAdd::CDlgLibAdd(QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_shortName(new QLineEdit(this)), m_linker(new QLineEdit(this)),
      m_phone(new QLineEdit(this)), m_addr(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("校区/分馆注册"));
    ApplyWindowBackground(this);
    LimitBranchFields(m_name, m_shortName, m_linker, m_phone, m_addr);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("校区/分馆名:"), m_name);
    form->addRow(QStringLiteral("简称:"), m_shortName);
    form->addRow(QStringLiteral("联系人:"), m_linker);
    form->addRow(QStringLiteral("联系电话:"), m_phone);
    form->addRow(QStringLiteral("联系地址:"), m_addr);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgLibAdd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgLibAdd::reject);
    form->addRow(buttons);
}

void CDlgLibAdd::SetValues(const BranchRec& rec)
{
    m_name->setText(rec.lb_strName);
    m_shortName->setText(rec.lb_strShortName);
    m_linker->setText(rec.lb_strLinker);
    m_phone->setText(rec.lb_strPhone);
    m_addr->setText(rec.lb_strAddr);
}

void CDlgLibAdd::GetValues(BranchRec& rec) const
{
    rec.lb_strName = m_name->text();
    rec.lb_strShortName = m_shortName->text();
    rec.lb_strLinker = m_linker->text();
    rec.lb_strPhone = m_phone->text();
    rec.lb_strAddr = m_addr->text();
}

void CDlgLibAdd::SetSave(const BranchRec& rec, BranchSave save)
{
    m_rec = rec;
    m_save = std::move(save);
}

void CDlgLibAdd::accept()
{
    // Starts from the stored record so that fields the form does not show, such as the id and the
    // company, reach the save unchanged. Working on a copy keeps m_rec as it was when a try fails,
    // ready for the next one.
    BranchRec rec = m_rec;
    GetValues(rec);
    const QString errors = CheckBranchForm(rec);
    if (!errors.isEmpty()) {
        ShowMessageBox(errors, QStringLiteral("警告"), MB_OK);
        return;
    }
    // A save the server refuses leaves the form open with what was typed.
    if (m_save && !m_save(rec))
        return;
    QDialog::accept();
}

void CDlgLibAdd::reject()
{
    // The cancel button, Esc and the title-bar close all end up here. They close the form directly
    // only when at least one branch is cached.
    if (Session().HasCache() && !Session().Cache().branches.empty()) {
        QDialog::reject();
        return;
    }
    // The program cannot work without a branch.
    const int answer = ShowMessageBox(QStringLiteral("必须添加分馆/校区后才能正常使用！\r\n点击【是】将退出程序，点击【否】重新填写分馆/"
                                             "校区校区信息，\r\n您要退出本系统吗？"),
                              QStringLiteral("您目前还没有添加分馆/校区"), MB_YESNO);
    if (answer != IDYES)
        return;
    // exit() only tells the event loops to leave and then returns, so the dialog is still closed
    // the normal way afterwards.
    QCoreApplication::exit(0);
    QDialog::reject();
}

// ---- CDlgLibManage ----

const BranchRec* CachedBranchRecord(int branchId)
{
    // The pointer is borrowed from the cache and null when there is no cache, no such branch or no
    // record in its entry. Copy the record if it has to outlast a change of the cache, as OnModify
    // does.
    const BranchCache* cache = Session().HasCache() ? Session().Cache().FindBranch(branchId) : nullptr;
    return cache ? cache->branch.get() : nullptr;
}

CDlgLibManage::CDlgLibManage(QWidget* parent)
    : QWidget(parent), m_btnAdd(new QPushButton(QStringLiteral("添加"), this)),
      m_btnModify(new QPushButton(QStringLiteral("修改"), this)),
      m_btnDelete(new QPushButton(QStringLiteral("删除"), this)),
      m_btnRefresh(new QPushButton(QStringLiteral("刷新"), this)), m_grid(new CFilterBarGridCtrl(1, this)),
      m_timer(new QTimer(this)), m_runForm(RunBranchForm)
{
    ApplyWindowBackground(this);
    m_companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    int x = 8;
    // The left edges are 8, 91, 174 and 257: a width of 75 plus a gap of 8.
    for (QPushButton* b : {m_btnAdd, m_btnModify, m_btnDelete, m_btnRefresh}) {
        b->setGeometry(x, 8, 75, 26);
        x += 83;
    }
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgLibManage::OnAdd);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgLibManage::OnModify);
    connect(m_btnDelete, &QPushButton::clicked, this, &CDlgLibManage::OnDelete);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgLibManage::OnRefresh);

    m_grid->Create(QRect(8, 42, 400, 300), this, 1);
    m_grid->AddColumn(QStringLiteral("馆名"), 100);
    m_grid->AddColumn(QStringLiteral("馆名简称"), 60);
    m_grid->AddColumn(QStringLiteral("联系人"), 60);
    m_grid->AddColumn(QStringLiteral("联系电话"), 60);
    m_grid->AddColumn(QStringLiteral("注册日期"), 60);
    m_grid->EnableColumnAutoSize(true);
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int row) { OnDoubleClick(row); });

    // The delay lets FillGrid return, and the constructor that calls it finish, before OnAdd opens
    // a modal form. Starting a running timer restarts it, so several refills within the 100 ms
    // still lead to one form.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timer->stop();
        OnAdd();
    });
    FillGrid();
    // Branches changed anywhere (the system parameters page, another page) show as they change;
    // a reload draws once it is in.
    const auto follow = [this] {
        if (!m_reloading)
            FillGrid();
    };
    connect(&Session(), &CSession::branchesChanged, this, follow);
    connect(&Session(), &CSession::branchesReloaded, this, follow);
}

CDlgLibManage::~CDlgLibManage() = default;

void CDlgLibManage::ShowRow(int row, const BranchRec& rec)
{
    const QStringList texts = BranchTexts(rec);
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, texts[c]);
}

void CDlgLibManage::FillGrid()
{
    // The selection is remembered by branch id, as row numbers shift on a rebuild, and must be
    // read before the rows are cleared. If branch 7 is on row 2 and the branch on row 0 goes away,
    // branch 7 is selected again on row 1.
    const int selected = m_rows.IdAt(m_grid->GetCurSelRow());
    m_rows.Clear();
    if (!Session().HasCache() || Session().Cache().branches.empty()) {
        // A company without a branch is led straight to the form.
        m_timer->start(100);
        return;
    }
    for (const auto& [id, cache] : Session().Cache().branches) {
        if (!cache || !cache->branch)
            continue;
        ShowRow(m_rows.Add(*cache->branch), *cache->branch);
    }
    // An id of 0 stands for no selection, and a negative row means the selected branch is gone; in
    // both cases nothing is selected again.
    if (const int row = m_rows.RowOfId(selected); selected != 0 && row >= 0)
        m_grid->SelectRow(row);
}

void CDlgLibManage::OnAdd()
{
    if (m_reloading || !Session().HasCache())
        return;
    BranchRec rec;
    // The company comes from the session, not from the user; the form only lays its five texts
    // over this record.
    rec.lb_uCompId = m_companyId;
    rec.lb_strCompName = Session().Cache().companyName;
    const auto save = [](BranchRec& r) {
        return CAdminService().AddBranch(r, QStringLiteral("新开分馆/校区失败"));
    };
    if (!m_runForm(rec, this, save))
        return;
    // The session's notice draws the row (a branch of the same name and phone was updated
    // instead of added: no second row).
    Session().PutBranch(rec);
}

void CDlgLibManage::OnDoubleClick(int row)
{
    // Only a double click outside the rows with nothing selected adds a branch. With row 3
    // selected, a double click at row -1 still modifies row 3, because OnModify works on the
    // selection.
    if (row < 0 && m_grid->GetCurSelRow() < 0)
        OnAdd();
    else
        OnModify();
}

void CDlgLibManage::OnModify()
{
    if (m_reloading || !Session().HasCache())
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("请先选中要修改的项"), QStringLiteral("警告"), MB_OK);
        return;
    }
    const QString caption = QStringLiteral("修改分馆/校区失败");
    const BranchRec* cached = m_rows.At(row);
    if (!cached) {
        ShowMessageBox(QStringLiteral("数据关联错误"), caption, MB_OK);
        return;
    }
    // The cached record changes only once the server has the change.
    const BranchRec read = *cached;
    // The form edits rec, while read keeps the values from before it opened; EditBranch receives
    // both. Neither points into the cache, which may change while the form is open.
    BranchRec rec = read;
    const auto save = [&caption, &read](BranchRec& r) {
        return CAdminService().EditBranch(read, r, caption);
    };
    if (!m_runForm(rec, this, save))
        return;
    Session().PutBranch(rec);
}

void CDlgLibManage::OnDelete()
{
    if (m_reloading || !Session().HasCache())
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("请选中你要删除的校区"), QStringLiteral("提示"), MB_OK);
        return;
    }
    const QString caption = QStringLiteral("删除开分馆/校区失败");
    const int id = m_rows.IdAt(row);
    const BranchCache* cache = Session().Cache().FindBranch(id);
    if (!cache || !cache->branch) {
        ShowMessageBox(QStringLiteral("数据关联错误,请重启程序后重试"), caption, MB_OK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("是否真的要删除 %1 ").arg(cache->branch->lb_strName), QStringLiteral("提示"), MB_YESNO) !=
        IDYES)
        return;
    // The server deletes first; if it fails, cache and grid still show the branch.
    if (!CAdminService(this).DeleteBranch(*cache->branch, caption))
        return;
    // The session's notice rebuilds the grid without the deleted one.
    Session().RemoveBranch(id);
}

void CDlgLibManage::OnRefresh()
{
    if (m_reloading || !Session().HasCache())
        return;
    // Set before the worker starts, so that a second refresh or an edit is turned away from here
    // on. event() clears it on UM_LOAD_DONE with WParam 0.
    m_reloading = true;
    m_grid->RemoveAll();
    // The worker gets the handle and the company id by value and never touches the page itself;
    // its results come back as messages to this handle.
    const WindowHandle owner = m_reg.Handle();
    const int companyId = m_companyId;
    // The worker loads into a copy of its own; the cache changes here, on UM_LOAD_DONE 2.
    StartWorker([owner, companyId] {
        if (const QString error = LoadBranchesThread(owner, companyId); !error.isEmpty())
            PostMessageBox(owner, error, QStringLiteral("错误"), MB_OK);
        // Always ends the reload, also when the loader found no server and posted nothing.
        PostUm(owner, UM_LOAD_DONE, 0, 0);
    });
}

bool CDlgLibManage::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() == UM_LOAD_DONE) {
        // WParam 2 brings the loaded data and 0 ends the reload. In a successful run 2 comes
        // first, while m_reloading is still true: the signal handlers then skip their redraw, and
        // the FillGrid below draws the new branches.
        if (um.WParam() == 2) {
            const auto* fresh = um.PayloadAs<std::shared_ptr<AppCache>>();
            // Only the branches are taken from the fresh cache; the rest of it is dropped.
            if (fresh && *fresh)
                Session().AdoptBranches(std::move((*fresh)->branches));
            FillGrid();
        }
        else if (um.WParam() == 0)
            m_reloading = false;
    }
    // Every UmEvent counts as handled here, including those with other message numbers.
    return true;
}

void CDlgLibManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The buttons cover 8 to
    // 33, so the grid begins at 33 + 1 + 8 = 42, the same top as in the constructor.
    const int top = m_btnAdd->geometry().bottom() + 1 + 8;
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top));
}

std::unique_ptr<QWidget> CreateBranchesPage(QWidget* parent)
{
    return std::make_unique<CDlgLibManage>(parent);
}
