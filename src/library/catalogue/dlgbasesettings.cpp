/*
 * Hosts the four base data pages as tabs and feeds them from one background preload. The preload
 * is asked for shortly after the window is built; each stage comes back as a UmEvent, is filed in
 * the session's cache and is then reported to the page that shows it.
 */
#include "library/catalogue/dlgbasesettings.h"

#include "library/catalogue/bookpreload.h"
#include "library/catalogue/dlgbasebkcls.h"
#include "library/catalogue/dlgbaseothers.h"
#include "library/catalogue/dlgbasepublisher.h"
#include "library/catalogue/dlgbaseshujia.h"
#include "shell/session.h"
#include "ui/lumtabctrl.h"
#include "ui/qtdialogs.h"

#include <QTimer>
#include <QVBoxLayout>

CDlgBaseSettings::CDlgBaseSettings(int initialTab, QWidget* parent) : QDialog(parent)
{
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    setWindowTitle(QStringLiteral("基本参数设置"));
    ApplyWindowBackground(this);

    m_tabs = new CLumTabCtrl(this, false);
    m_categories = new CDlgBaseBkCls(m_tabs);
    m_shelves = new CDlgBaseShuJia(m_tabs);
    m_publishers = new CDlgBasePublisher(m_tabs);
    m_others = new CDlgBaseOthers(m_tabs);
    m_tabs->addTab(m_categories, QStringLiteral("图书分类"));
    m_tabs->addTab(m_shelves, QStringLiteral("书架管理"));
    m_tabs->addTab(m_publishers, QStringLiteral("出版单位"));
    m_tabs->addTab(m_others, QStringLiteral("其他信息"));
    // A tab number outside the range falls back to the first tab: with four tabs, 4 or -1 opens
    // the categories.
    m_tabs->setCurrentIndex(initialTab >= 0 && initialTab < m_tabs->count() ? initialTab : 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(QuitRow(this));
    resize(640, 480);
    // The timer fires from the event loop, so the constructor has finished by then. With this as
    // context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(100, this, &CDlgBaseSettings::StartPreload);
}

CDlgBaseSettings::~CDlgBaseSettings() = default;

void CDlgBaseSettings::StartPreload()
{
    // The worker reads only lists the cache lacks, into lists of its own; this window files
    // them on its own thread. Without the branch in the cache nothing is touched.
    m_bPreloadStarted = true;
    if (!Session().HasCache())
        return;
    if (const auto needs = PreloadNeedsOf(Session().Cache(), m_nBranchId))
        StartBookEditPreload(m_registration.Handle(), *needs);
}

void CDlgBaseSettings::OnLoadDone(int stage, CataloguePart* part)
{
    // Filing comes before the page is told, because the pages draw from the cache and would
    // otherwise show the old list. Without a part only the page is told.
    if (part && Session().HasCache())
        AdoptCataloguePart(Session(), m_nBranchId, *part);
    // A stage that belongs to a dictionary gives its kind, 0 or higher; a negative result leaves
    // the stage to the comparisons below.
    if (const int kind = PreloadStageKind(stage); kind >= 0)
        m_others->OnLoadDone(kind);
    else if (stage == kPreloadPublishers)
        m_publishers->OnLoadDone(stage);
    else if (stage == kPreloadCategories)
        m_categories->OnLoadDone(stage);
    else if (stage == kPreloadShelves)
        m_shelves->OnLoadDone(stage);
}

bool CDlgBaseSettings::event(QEvent* e)
{
    if (e->type() == UmEvent::EventType()) {
        const auto* um = static_cast<UmEvent*>(e);
        if (um->Msg() == UM_LOAD_DONE) {
            const auto* part = um->PayloadAs<std::shared_ptr<CataloguePart>>();
            OnLoadDone(static_cast<int>(um->WParam()), part ? part->get() : nullptr);
        }
        // A UmEvent with any other message number also counts as handled and does not reach
        // QDialog.
        return true;
    }
    return QDialog::event(e);
}

void RunBaseSettings(QWidget* parent, int initialTab)
{
    CDlgBaseSettings dlg(initialTab, parent);
    dlg.exec();
}
