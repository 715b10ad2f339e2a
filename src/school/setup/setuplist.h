#pragma once
// The modal lists of the company's subjects and time bands: the set-up list page in a dialog
// with "添加", "修改", "删除" (and a hidden "清空"), filled from the cache or, while its map is
// empty, by a loader.

#include "platform/messages.h"
#include "school/setup/setupcommon.h"
#include "shell/session.h"
#include "ui/qtdialogs.h"
#include "ui/setuplistpage.h"

#include <QDialog>
#include <QVBoxLayout>

template <class T>
class CSetupListDialog : public QDialog {
public:
    void OnAdd() { m_page->OnAdd(); }
    void OnModify() { m_page->OnModify(); }
    void OnDelete() { m_page->OnDelete(); }
    CFilterBarGridCtrl* Grid() const { return m_page->Grid(); }

protected:
    static constexpr int kLoadStage = 9;

    CSetupListDialog(const QString& title, QWidget* parent) : QDialog(parent)
    {
        ApplyWindowBackground(this);
        setWindowTitle(title);
        resize(420, 360);
        m_companyId = Session().CompanyId();
    }
    // The page of the description fills the dialog.
    void SetUp(SetupListDescription<T> description)
    {
        m_page = new CSetupListPage<T>(std::move(description), {}, this);
        auto buttons = m_page->EditButtons();
        buttons.push_back({QStringLiteral("清空"), {}});
        m_page->AddButtons(buttons);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(m_page);
    }
    // Shows the cached map at once when it holds records, else once the step has loaded it.
    void Load(bool cached, LoadStep step)
    {
        if (cached) {
            m_page->Fill();
            return;
        }
        step.stage = kLoadStage;
        StartStagedLoad(m_reg.Handle(), {std::move(step)}, -1);
    }
    // The loaded map into the cache (while its map is still empty).
    virtual void Adopt(const UmEvent& e) = 0;
    void Fill() { m_page->Fill(); }

    bool event(QEvent* e) override
    {
        if (e->type() != UmEvent::EventType())
            return QDialog::event(e);
        const auto& um = static_cast<const UmEvent&>(*e);
        if (um.Msg() == UM_LOAD_DONE && um.WParam() == kLoadStage && Session().HasCache()) {
            Adopt(um);
            m_page->Fill();
        }
        return true;
    }

    WindowRegistration m_reg{this};
    int m_companyId = 0;
    CSetupListPage<T>* m_page = nullptr;
};
