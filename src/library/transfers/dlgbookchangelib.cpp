/*
 * Lets the librarian search for copies, sort them into a transfer list and send that list to
 * another branch. The decisions about the lists lie in m_lists; the two list widgets only mirror
 * it and are refilled by ShowLists after each change. Search and transfer run on worker threads
 * that answer with UM_LOAD_DONE, which event() handles on the dialog's own thread. The button that
 * starts a job stays disabled until its answer arrives.
 */
#include "library/transfers/dlgbookchangelib.h"

#include "data/appcache.h"
#include "data/records/records_org.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/qtdialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString CurrentBranchShortName()
{
    // Both the cache entry and the branch record inside it may be null; the name is then empty.
    const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
    return branch && branch->branch ? branch->branch->lb_strShortName : QString();
}

void FillList(QListWidget* list, const std::vector<LibBookRec>& copies)
{
    // Items are added in vector order, so a row number in the widget is also the index into
    // m_lists. Sorting or filtering the widget alone would move the wrong copy. Clearing also
    // drops the current row.
    list->clear();
    for (const LibBookRec& copy : copies)
        list->addItem(copy.bk_strName);
}

} // namespace

CDlgBookChangeLib::CDlgBookChangeLib(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("%1 图书调出").arg(CurrentBranchShortName()));
    ApplyWindowBackground(this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("图书:"), this), 0, 0);
    m_search = new QLineEdit(this);
    grid->addWidget(m_search, 0, 1);
    m_btnFind = new QPushButton(QStringLiteral("查找"), this);
    m_btnFind->setDefault(true);
    grid->addWidget(m_btnFind, 0, 2);
    m_results = new QListWidget(this);
    m_transfer = new QListWidget(this);
    grid->addWidget(m_results, 1, 0, 1, 2);
    grid->addWidget(m_transfer, 1, 3);
    auto* moves = new QVBoxLayout;
    const std::pair<const char*, std::function<void()>> buttons[] = {
        {">", [this] { OnToTransfer(false); }},
        {">>", [this] { OnToTransfer(true); }},
        {"<", [this] { OnToResults(false); }},
        {"<<", [this] { OnToResults(true); }},
    };
    for (const auto& [text, action] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        // Push buttons in a QDialog are auto-default and would take over Enter once focused; this
        // keeps Enter for the search.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        moves->addWidget(b);
    }
    grid->addLayout(moves, 1, 2);
    m_count = new QLabel(this);
    m_count->setStyleSheet(QStringLiteral("color: red;"));
    grid->addWidget(m_count, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("调出到:"), this), 3, 0);
    m_branch = new QComboBox(this);
    // The blank first entry carries id 0, which ChosenBranch returns as "nothing chosen".
    m_branch->addItem(QString(), 0);
    // The current branch is left out, so a transfer cannot be aimed at the branch the copies are
    // in; entries without a branch record are skipped too.
    if (Session().HasCache())
        for (const auto& [id, branch] : Session().Cache().branches)
            if (id != Session().Cache().curBranchId && branch->branch)
                m_branch->addItem(branch->branch->lb_strShortName, id);
    grid->addWidget(m_branch, 3, 1);
    m_btnConfirm = new QPushButton(QStringLiteral("确认调出"), this);
    m_btnConfirm->setAutoDefault(false);
    grid->addWidget(m_btnConfirm, 3, 3);

    connect(m_btnFind, &QPushButton::clicked, this, &CDlgBookChangeLib::OnFind);
    connect(m_search, &QLineEdit::returnPressed, this, &CDlgBookChangeLib::OnFind);
    connect(m_btnConfirm, &QPushButton::clicked, this, &CDlgBookChangeLib::OnConfirm);
    // A double click moves the selected item, or every item when none is selected.
    connect(m_results, &QListWidget::itemDoubleClicked, this, [this] { OnToTransfer(m_results->currentRow() < 0); });
    connect(m_transfer, &QListWidget::itemDoubleClicked, this, [this] { OnToResults(m_transfer->currentRow() < 0); });
}

CDlgBookChangeLib::~CDlgBookChangeLib() = default;

// With no current entry the data is invalid and toInt gives 0, the same as the blank entry.
int CDlgBookChangeLib::ChosenBranch() const { return m_branch->currentData().toInt(); }

void CDlgBookChangeLib::ShowLists()
{
    FillList(m_results, m_lists.Results());
    FillList(m_transfer, m_lists.Transfer());
    m_count->setText(m_lists.CountText());
}

void CDlgBookChangeLib::ShowWarnings(const QStringList& warnings)
{
    for (const QString& w : warnings)
        ShowMessageBox(w, QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
}

void CDlgBookChangeLib::OnFind()
{
    const QString text = m_search->text().trimmed();
    if (text.isEmpty()) {
        ShowMessageBox(QStringLiteral("查找内容不能为空"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // Enter in the search box arrives here directly and not through the button, so the disabled
    // button must be tested to keep a second search from starting.
    if (!m_btnFind->isEnabled() || !Session().HasCache())
        return;
    m_btnFind->setEnabled(false);
    // The worker gets the window handle and copied values, never a widget, since it runs outside
    // the dialog's thread.
    const WindowHandle owner = m_reg.Handle();
    const int branchId = Session().Cache().curBranchId;
    StartWorker([owner, branchId, text] { BookTransferSearchThread(owner, branchId, text); });
}

void CDlgBookChangeLib::OnToTransfer(bool all)
{
    const int row = m_results->currentRow();
    // A current row of -1 means nothing is selected. It must not be passed on for a single move,
    // because -1 means "all" to m_lists.
    if (!all && row < 0) {
        ShowMessageBox(QStringLiteral("请选中要调出的图书"), QStringLiteral("提示"), MB_OK);
        return;
    }
    const QStringList warnings = m_lists.MoveToTransfer(all ? -1 : row);
    // The lists are redrawn before the warnings, so the copy is already visible in its new list
    // while the message box waits.
    ShowLists();
    ShowWarnings(warnings);
}

void CDlgBookChangeLib::OnToResults(bool all)
{
    const int row = m_transfer->currentRow();
    if (!all && row < 0) {
        ShowMessageBox(QStringLiteral("请选中要调出的图书"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // No warnings here: moving a copy back announces no forced return.
    m_lists.MoveToResults(all ? -1 : row);
    ShowLists();
}

void CDlgBookChangeLib::OnConfirm()
{
    if (ChosenBranch() == 0) {
        ShowMessageBox(QStringLiteral("请选择要调入的馆/校区"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // Target and list are checked before the question, so the librarian is asked to confirm only a
    // transfer that can be started.
    if (m_lists.Transfer().empty()) {
        ShowMessageBox(EmptyTransferText(), QStringLiteral("提示"), MB_OK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("下面图书将被转入到【%1】,\r\n该操作不可撤回，是否真的要转入？").arg(m_branch->currentText()),
               QStringLiteral("危险操作"), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // Keeps a second click from sending the same copies again while the worker runs; event()
    // enables the button when the answer comes.
    m_btnConfirm->setEnabled(false);
    const WindowHandle owner = m_reg.Handle();
    // The worker's own copies: the list stays as it is until the transfer stood.
    std::vector<LibBookRec> copies = m_lists.Transfer();
    // The combo box and the session are read here, before the worker starts, so the job keeps the
    // branch that was confirmed even if the selection changes.
    const int destBranchId = ChosenBranch();
    const QString remark = TransferRemark(CurrentBranchShortName());
    StartWorker([owner, copies = std::move(copies), destBranchId, remark] {
        BookTransferThread(owner, copies, destBranchId, remark);
    });
}

bool CDlgBookChangeLib::event(QEvent* e)
{
    // Everything but the posted worker messages must reach QDialog::event, or painting, keys and
    // closing would stop working. The cast below relies on this test.
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() != UM_LOAD_DONE)
        return true;
    if (um.WParam() == 1) {
        // Enabled before any of the returns below; otherwise a failed search would leave the
        // button disabled and block further searches.
        m_btnFind->setEnabled(true);
        const auto* result = um.PayloadAs<CopySearchResult>();
        if (!result)
            return true;
        if (um.LParam() != 0) {
            ShowMessageBox(result->error, QStringLiteral("查找图书失败"), MB_OK | MB_ICONERROR);
            return true;
        }
        // The payload is read-only, so TakeFound receives its own copy of the found records.
        const QStringList warnings = m_lists.TakeFound(result->copies);
        ShowLists();
        ShowWarnings(warnings);
    } else if (um.WParam() == 2) {
        // Enabled on failure as well, so the librarian can take out the copy named in the error
        // and try again.
        m_btnConfirm->setEnabled(true);
        if (um.LParam() != 0) {
            const auto* error = um.PayloadAs<QString>();
            ShowMessageBox(error ? *error : QString(), QStringLiteral("调书失败"), MB_OK | MB_ICONERROR);
            return true;
        }
        ShowMessageBox(QStringLiteral("成功调出"), QStringLiteral("提示"), MB_OK);
        // Only a successful transfer empties the list; after a failure it still holds the chosen
        // copies.
        m_lists.ClearTransfer();
        ShowLists();
    }
    return true;
}

void RunBookTransfer(QWidget* parent)
{
    // The dialog lives on the stack and exec() blocks until it is closed, so the caller goes on
    // only after that.
    CDlgBookChangeLib dlg(parent);
    dlg.exec();
}
