#pragma once
// The modal lists of the company's subjects and time bands: two columns, "添加", "修改",
// "删除" (and a hidden "清空"), filled from the cache or, while its map is empty, by a loader.

#include "platform/messages.h"
#include "school/setupcommon.h"

#include <QDialog>

class CFilterBarGridCtrl;

class CSetupListDialog : public QDialog {
    Q_OBJECT

public:
    virtual void OnAdd() = 0;
    virtual void OnModify() = 0;
    virtual void OnDelete() = 0;
    CFilterBarGridCtrl* Grid() const { return m_grid; }

protected:
    static constexpr int kLoadStage = 9;

    CSetupListDialog(const QString& title, const QString& firstColumn, const QString& secondColumn,
                     QWidget* parent);
    // Shows the cached map at once when it holds records, else once the step has loaded it.
    void Load(bool cached, LoadStep step);
    // The loaded map into the cache (while its map is still empty).
    virtual void Adopt(const UmEvent& e) = 0;
    virtual void Fill() = 0;
    bool event(QEvent* e) override;

    WindowRegistration m_reg{this};
    int m_companyId = 0;
    CFilterBarGridCtrl* m_grid;
};
