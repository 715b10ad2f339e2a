#pragma once
// The modal window "基本参数设置" of a branch's catalogue base data: categories, shelves,
// publishers and the small dictionaries as four tabs, fed by one preload of the lists.

#include "platform/messages.h"

#include <QDialog>

class CDlgBaseBkCls;
class CDlgBaseOthers;
class CDlgBasePublisher;
class CDlgBaseShuJia;
class CLumTabCtrl;
struct CataloguePart;

class CDlgBaseSettings : public QDialog {
    Q_OBJECT

public:
    // initialTab: 0 categories, 1 shelves, 2 publishers, 3 dictionaries.
    explicit CDlgBaseSettings(int initialTab, QWidget* parent = nullptr);
    ~CDlgBaseSettings() override;

    CLumTabCtrl* Tabs() const { return m_tabs; }
    CDlgBaseBkCls* CategoriesPage() const { return m_categories; }
    CDlgBaseShuJia* ShelvesPage() const { return m_shelves; }
    CDlgBasePublisher* PublishersPage() const { return m_publishers; }
    CDlgBaseOthers* DictionariesPage() const { return m_others; }

    // The preload was asked for (the first timer tick has passed).
    bool PreloadStarted() const { return m_bPreloadStarted; }

    // Window thread: files one stage of the preload into the cache and tells its page.
    void OnLoadDone(int stage, CataloguePart* part);

protected:
    bool event(QEvent* e) override;

private:
    void StartPreload();

    WindowRegistration m_registration{this};
    int m_nBranchId = 0;
    bool m_bPreloadStarted = false;
    CLumTabCtrl* m_tabs = nullptr;
    CDlgBaseBkCls* m_categories = nullptr;
    CDlgBaseShuJia* m_shelves = nullptr;
    CDlgBasePublisher* m_publishers = nullptr;
    CDlgBaseOthers* m_others = nullptr;
};

// The navigation commands 1270..1273 open the window on tab command − 1270.
inline constexpr int kBaseDataFirstCode = 1270;
void RunBaseSettings(QWidget* parent, int initialTab);
