/*
 * Shows a company's item classes in a list and lets the user add, rename, delete or clear them.
 * The constructor starts a worker that reads the records and posts UM_LOAD_DONE; event() moves
 * them into m_list, and FillList shows them. Each edit goes to CAdminService first, and m_list and
 * the list box follow only when it succeeds. Row i of the list box stands for m_list[i], so the
 * two must change together.
 */
#include "admin/objcls.h"

#include "data/appcache.h"
#include "admin/adminservice.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// What the loading thread hands back.
struct ClassLoad {
    std::vector<std::unique_ptr<AssetClassRec>> list;
    QString error;
};

// name goes in as the starting text and is overwritten only when the form is accepted. This is the
// default for m_runName, through which OnAdd and OnModify ask for a name.
bool RunNameForm(const QString& caption, QString& name, QWidget* parent)
{
    CDlgObjClsEdit dlg(caption, name, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.Name();
    return true;
}

} // namespace

CDlgObjClsEdit::CDlgObjClsEdit(const QString& caption, const QString& name, QWidget* parent)
    : QDialog(parent), m_edit(new QLineEdit(name, this)), m_name(name)
{
    LimitToColumn(m_edit, "objcls", "clsName");
    setWindowTitle(caption);
    ApplyWindowBackground(this);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("分类名:"), this));
    row->addWidget(m_edit);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgObjClsEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgObjClsEdit::reject);
    layout->addWidget(buttons);
}

void CDlgObjClsEdit::accept()
{
    // Trimming first makes a name of blanks count as empty; the form then stays open, because only
    // the base accept() closes it.
    m_name = m_edit->text().trimmed();
    if (m_name.isEmpty()) {
        ShowMessageBox(QStringLiteral("类别名不能为空"), kTipCaption, MB_OK);
        return;
    }
    QDialog::accept();
}

CDlgObjCls::CDlgObjCls(QWidget* parent) : QDialog(parent), m_listBox(new QListWidget(this)), m_runName(RunNameForm)
{
    setWindowTitle(QStringLiteral("物品类别"));
    ApplyWindowBackground(this);
    m_companyId = Session().CompanyId();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_listBox);
    auto* column = new QVBoxLayout;
    // Each text is paired with a member function, so one loop can create and connect the buttons.
    const std::pair<const char16_t*, void (CDlgObjCls::*)()> buttons[] = {
        {u"添加", &CDlgObjCls::OnAdd},
        {u"修改", &CDlgObjCls::OnModify},
        {u"删除", &CDlgObjCls::OnDelete},
        {u"清空", &CDlgObjCls::OnClear},
    };
    for (const auto& [text, slot] : buttons) {
        auto* b = new QPushButton(QString::fromUtf16(text), this);
        connect(b, &QPushButton::clicked, this, slot);
        column->addWidget(b);
    }
    column->addStretch();
    layout->addLayout(column);
    // A double-click on a line changes it, elsewhere in the list adds.
    m_listBox->viewport()->installEventFilter(this);
    StartLoad();
}

CDlgObjCls::~CDlgObjCls() = default;

void CDlgObjCls::StartLoad()
{
    const WindowHandle owner = m_reg.Handle();
    const int companyId = m_companyId;
    StartWorker([owner, companyId] {
        // ClassLoad holds unique_ptrs and cannot be copied, so a shared_ptr carries it to the
        // dialog.
        auto load = std::make_shared<ClassLoad>();
        // A result below 0 is sent as (0, 1). Otherwise the result itself becomes lParam, and
        // event() reads any value but 0 as an error, so only 0 delivers the list.
        const int rc = CAdminService().ListAssetClasses(companyId, load->list, load->error);
        if (rc < 0)
            PostUm(owner, UM_LOAD_DONE, 0, 1, load);
        else
            PostUm(owner, UM_LOAD_DONE, 1, rc, load);
    });
}

bool CDlgObjCls::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() != UM_LOAD_DONE)
        return true;
    const auto* load = um.PayloadAs<std::shared_ptr<ClassLoad>>();
    if (um.LParam() != 0) {
        ShowMessageBox(load && *load ? (*load)->error : kNoServerText, kTipCaption, MB_OK);
        return true;
    }
    if (um.WParam() == 1 && load && *load) {
        // The records now belong to the dialog; the list in the message is left empty.
        m_list = std::move((*load)->list);
        FillList();
    }
    return true;
}

bool CDlgObjCls::eventFilter(QObject* watched, QEvent* e)
{
    // The list's mouse events reach its viewport, and itemAt expects viewport coordinates.
    // OnModify works on the current row, which the first press of the double-click has set.
    if (watched == m_listBox->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        if (m_listBox->itemAt(mouse->position().toPoint()))
            OnModify();
        else
            OnAdd();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void CDlgObjCls::FillList()
{
    // Clearing also drops the current row, so OnModify selects its row again afterwards.
    m_listBox->clear();
    for (const auto& c : m_list)
        m_listBox->addItem(c->clsName);
}

void CDlgObjCls::OnAdd()
{
    QString name;
    if (!m_runName(QStringLiteral("添加类别"), name, this))
        return;
    auto rec = std::make_unique<AssetClassRec>();
    rec->uCompId = m_companyId;
    rec->clsName = name;
    // On failure the record is freed with rec and the list stays as it was.
    if (!CAdminService(this).AddAssetClass(*rec))
        return;
    m_list.push_back(std::move(rec));
    FillList();
}

void CDlgObjCls::OnModify()
{
    // currentRow() is -1 when the list has no current item.
    const int row = m_listBox->currentRow();
    if (row < 0 || row >= static_cast<int>(m_list.size())) {
        ShowMessageBox(QStringLiteral("请选中您要修改的类别"), kTipCaption, MB_OK);
        return;
    }
    AssetClassRec& rec = *m_list[row];
    QString name = rec.clsName;
    if (!m_runName(QStringLiteral("修改类别"), name, this))
        return;
    // The list takes the name only once the server has it.
    AssetClassRec edited = rec;
    edited.clsName = name;
    if (!CAdminService(this).EditAssetClass(rec, edited))
        return;
    rec = edited;
    FillList();
    m_listBox->setCurrentRow(row);
}

void CDlgObjCls::OnDelete()
{
    const int row = m_listBox->currentRow();
    if (row < 0 || row >= static_cast<int>(m_list.size())) {
        ShowMessageBox(QStringLiteral("请选中您要删除的类别"), kTipCaption, MB_OK);
        return;
    }
    const AssetClassRec& rec = *m_list[row];
    if (ShowMessageBox(QStringLiteral("是否真的删除【%1】").arg(rec.clsName), kTipCaption, MB_YESNO) != IDYES)
        return;
    if (!CAdminService(this).DeleteAssetClass(rec))
        return;
    m_list.erase(m_list.begin() + row);
    FillList();
}

void CDlgObjCls::OnClear()
{
    if (ShowMessageBox(QStringLiteral("清理操作会删除所有物品分类，且不可恢复，\r\n是否真的要清理？"), QStringLiteral("危险操作"),
               MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // Clears by company, not row by row, so both lists can simply be emptied without FillList.
    if (!CAdminService(this).ClearAssetClasses(m_companyId))
        return;
    m_list.clear();
    m_listBox->clear();
}

void RunObjClsDialog(QWidget* parent)
{
    // A load still running when the dialog closes holds only a handle, not the dialog.
    CDlgObjCls dlg(parent);
    dlg.exec();
}
