/*
 * Runs the wait between login and main window as a chain of worker jobs. The first show starts the
 * synchronisation; its end comes back as UM_LOAD_DONE with WParam 1, which starts the cache load,
 * and the load's end comes back as WParam 2 or as a failure with 0. A damaged or read-only cache
 * file sends the chain back to the synchronisation, at most once. m_finished closes the chain: it
 * makes later end messages count for nothing and lets the window close.
 */
#include "app/dlgsplash.h"

#include "app/cacherepair.h"
#include "app/startservice.h"
#include "data/appcache.h"
#include "data/text/textutil.h"
#include "local/datatransfer.h"
#include "local/localcache.h"
#include "platform/appdir.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/dlgprogress.h"
#include "ui/qtdialogs.h"

#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

CDlgSplash::CDlgSplash(CDBLocal* local, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_local(local)
{
    ApplyWindowBackground(this);
    setObjectName(QStringLiteral("CDlgSplash"));

    m_picture = new QLabel(this);
    // The fixed size holds the layout even when no picture is found; a picture of another size is
    // stretched to it.
    m_picture->setFixedSize(600, 340);
    // Always the default skin's picture; without the file the area stays empty.
    const QImage image(g_appDir + QStringLiteral("skin/default/images/splash.PNG"));
    if (!image.isNull()) {
        m_picture->setPixmap(QPixmap::fromImage(image));
        m_picture->setScaledContents(true);
    }
    m_caption = new QLabel(QStringLiteral("正在加载数据"), this);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(m_picture);
    auto* lower = new QVBoxLayout;
    lower->setContentsMargins(12, 0, 12, 0);
    lower->addWidget(m_caption);
    lower->addWidget(m_progress);
    layout->addLayout(lower);
}

CDlgSplash::~CDlgSplash() = default;

// A dialog can get more than one show event. m_started keeps a later one from starting a second
// synchronisation on the same cache file.
void CDlgSplash::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_started) {
        m_started = true;
        OnInitDialog();
    }
}

void CDlgSplash::OnInitDialog()
{
    StartSync();
}

void CDlgSplash::StartSync()
{
    // A missing server still runs the job: it reports its end, and the load then says why.
    m_remote = CStartService().OpenSyncStore();
    // Both ids are 0 while the session has no cache yet.
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    const int branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    // The outer shared_ptr makes the closure copyable, which a captured unique_ptr would not be.
    // The job moves the engine out, so the closure can run only once.
    auto engine = std::make_shared<std::unique_ptr<CDataTransfer>>(
        std::make_unique<CDataTransfer>(m_remote, m_local, companyId, branchId, Handle()));
    StartWorker([engine] { SyncThread(std::move(*engine)); });
}

// Each UmEvent is consumed here, known or not; the rest goes to QDialog.
bool CDlgSplash::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() == UM_SYNC_PROGRESS)
        ApplySyncProgress(um, *m_progress, m_caption);
    else if (um.Msg() == UM_LOAD_DONE)
        OnLoadDone(um);
    else if (um.Msg() == UM_SHOW_ACTIVATE) {
        // A second start of the program brings the running one forward.
        raise();
        activateWindow();
    }
    return true;
}

void CDlgSplash::OnLoadDone(const UmEvent& e)
{
    // An end message that arrives after Finish must not start another load or call done() again.
    if (m_finished)
        return;
    switch (e.WParam()) {
    case 0:
        // Only an unreadable cache puts the file in question; a lost server or failed branch read
        // goes straight to the report. After a rebuild the dialog stays open, since the new
        // synchronisation will send its own end message.
        if (e.LParam() == kLoadCacheUnreadable && LookAtFileAfterFailure() == AfterFailure::Rebuilt)
            break;
        ReportLoadFailure(e);
        Finish(false);
        break;
    case 1: {
        // The cache file is current: the synchronisation's connection is no longer needed.
        m_remote.reset();
        m_failedSteps = static_cast<int>(e.LParam());
        if (m_failedSteps > 0) {
            const AfterFailure after = LookAtFileAfterFailure();
            if (after == AfterFailure::Rebuilt)
                break;
            // After Lost the user has already been told, so no second message appears. The load is
            // still started and decides how the start-up ends.
            if (after == AfterFailure::Kept)
                ShowMessageBox(SyncIncompleteText(m_failedSteps), QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
        }
        // The job gets copies of the handle, the pointer and the ids instead of the dialog itself.
        // m_local is not owned, so its owner must keep it alive while the job runs.
        const WindowHandle owner = Handle();
        CDBLocal* local = m_local;
        const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
        const int branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
        StartWorker([owner, local, companyId, branchId] { LoadCacheThread(owner, local, companyId, branchId); });
        break;
    }
    case 2:
        if (const auto* loaded = e.PayloadAs<std::shared_ptr<AppCache>>(); loaded && *loaded)
            Session().AdoptLoad(std::move(**loaded));
        Finish(true);
        break;
    default:
        break;
    }
}

CDlgSplash::AfterFailure CDlgSplash::LookAtFileAfterFailure()
{
    // Without a store, or with one that will not open, there is nothing to examine, and the caller
    // goes on as if the file were good.
    if (m_rebuilt || !m_local || (!m_local->IsOpen() && m_local->Open() != 0))
        return AfterFailure::Kept;
    QString reason;
    const LocalFileState state = m_local->CheckAfterFailure(reason);
    if (state != LocalFileState::Damaged && state != LocalFileState::ReadOnly)
        return AfterFailure::Kept;
    // Set before the attempt, so a failed rebuild uses up the one try as well.
    m_rebuilt = true;
    QString told;
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    const bool rebuilt = RebuildCacheFile(*m_local, companyId, state, reason, told);
    ShowMessageBox(told, kCacheRebuiltCaption, MB_OK | (rebuilt ? MB_ICONWARNING : MB_ICONERROR));
    if (!rebuilt)
        return AfterFailure::Lost;
    StartSync();
    return AfterFailure::Rebuilt;
}

// A payload without text leaves the detail empty. Reasons with no case of their own, the
// unreadable cache among them, get the general message.
void CDlgSplash::ReportLoadFailure(const UmEvent& e)
{
    const QString* reason = e.PayloadAs<QString>();
    const QString detail = reason ? *reason : QString();
    QString text;
    switch (e.LParam()) {
    case kLoadServerGone:
        text = QStringLiteral("连接服务器失败（可能是网速太慢）");
        break;
    case kLoadBranchesFailed:
        text = QStringLiteral("读取分馆信息失败,错误原因：\r\n%1").arg(detail);
        break;
    default:
        text = QStringLiteral("加载缓存失败,错误原因：\r\n%1").arg(detail);
        break;
    }
    ShowMessageBox(text, QStringLiteral("提示"), MB_OK);
}

void CDlgSplash::Finish(bool loaded)
{
    // Set before done(), so that closeEvent no longer refuses a close.
    m_finished = true;
    m_loaded = loaded;
    m_remote.reset();
    done(loaded ? QDialog::Accepted : QDialog::Rejected);
}

void CDlgSplash::closeEvent(QCloseEvent* e)
{
    // Only the end of the load closes the splash.
    if (m_finished)
        QDialog::closeEvent(e);
    else
        e->ignore();
}
