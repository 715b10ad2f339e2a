/*
 * Base of the modal two-column lists: it builds the buttons and grid, and derived dialogs supply
 * the actions and the filling. Load either fills at once or starts a worker whose message comes
 * back through event, where Adopt stores the data and Fill shows it.
 */
#include "school/setuplist.h"

#include "school/setupui.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

CSetupListDialog::CSetupListDialog(const QString& title, const QString& firstColumn, const QString& secondColumn,
                                   QWidget* parent)
    : QDialog(parent), m_grid(new CFilterBarGridCtrl(1, this))
{
    ApplyWindowBackground(this);
    setWindowTitle(title);
    resize(420, 360);
    m_companyId = g_appCache ? g_appCache->companyId : 0;
    // The lambdas reach the derived overrides only on a click, when construction is over. "清空" has
    // no action, so its button is created but hidden.
    BuildSetupButtons(this, m_grid,
                      {{QStringLiteral("添加"), [this] { OnAdd(); }},
                       {QStringLiteral("修改"), [this] { OnModify(); }},
                       {QStringLiteral("删除"), [this] { OnDelete(); }},
                       {QStringLiteral("清空"), {}}},
                      [this] { OnAdd(); }, [this] { OnModify(); });
    m_grid->Create(QRect(8, 42, 404, 310), this, 1);
    m_grid->AddColumn(firstColumn, 150);
    m_grid->AddColumn(secondColumn, 80);
    m_grid->EnableColumnAutoSize(true);
}

void CSetupListDialog::Load(bool cached, LoadStep step)
{
    if (cached) {
        Fill();
        return;
    }
    // Overwrites the caller's stage, because event accepts only this one. With -1, a failed
    // connection posts nothing and the list stays empty.
    step.stage = kLoadStage;
    StartStagedLoad(m_reg.Handle(), {std::move(step)}, -1);
}

bool CSetupListDialog::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() == UM_LOAD_DONE && um.WParam() == kLoadStage && g_appCache) {
        // Adopt must come first, as Fill draws from what it stored.
        Adopt(um);
        Fill();
    }
    return true;
}
