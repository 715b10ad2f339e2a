/*
 * Shows a branch's book categories as a tree and lets the user add, change and delete them. The
 * tree is built from the session's cached list, and its items carry plain pointers to the cached
 * records, so it has to be rebuilt when that list changes. Each change goes through WriteBaseData
 * with two steps: one writes to the store, the other brings the cache in line. The dialog never
 * alters the record it is given; the page reads the dialog's public values back after OK and
 * applies them itself.
 */
#include "library/catalogue/dlgbasebkcls.h"

#include "ui/fieldlimits.h"

#include "data/store/catalogstore.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The default number format keeps six significant digits, so a float rent of 0.1 widened to double
// shows as 0.1 without its rounding tail. The validator is a child of the edit and is deleted with
// it.
QLineEdit* NewRentEdit(double value, QWidget* parent)
{
    auto* edit = new QLineEdit(QString::number(value), parent);
    edit->setValidator(new QDoubleValidator(edit));
    return edit;
}

// Returns a pointer into the cache, not a copy; null when the session has no cache or the branch
// is not in it.
const RecordList<BookClsRec>* BranchCategories(int branchId)
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(branchId) : nullptr;
    return branch ? &branch->categories : nullptr;
}
} // namespace

// An empty code marks the category as new, and only then can the code be typed; for an existing
// one it is fixed. The category is kept by pointer for later comparison, so it must outlive the
// dialog. Save starts disabled, and since textEdited reports only the user's typing, filling a
// field from code does not enable it.
CDlgBookClsModify::CDlgBookClsModify(const BookClsRec* category, const BookClsRec* parent, QWidget* parent_)
    : QDialog(parent_), m_pCategory(category), m_bNew(category->bkCls_strId.isEmpty())
{
    ApplyWindowBackground(this);
    setWindowTitle(m_bNew ? QStringLiteral("添加分类") : QStringLiteral("修改分类"));
    m_strId = category->bkCls_strId;
    m_strName = category->bkCls_strName;
    m_dZuJin = category->bkCls_dZuJin;
    m_dChaoQiZuJin = category->bkCls_dChaoQiZuJin;
    m_editCode = new QLineEdit(m_strId, this);
    m_editCode->setEnabled(m_bNew);
    m_editName = new QLineEdit(m_strName, this);
    m_editParent = new QLineEdit(parent ? parent->bkCls_strName : QString(), this);
    m_editParent->setEnabled(false);
    m_editRent = NewRentEdit(m_dZuJin, this);
    m_editOverdue = NewRentEdit(m_dChaoQiZuJin, this);
    m_btnSave = new QPushButton(QStringLiteral("保存"), this);
    m_btnSave->setEnabled(false);
    for (QLineEdit* e : {m_editName, m_editRent, m_editOverdue})
        connect(e, &QLineEdit::textEdited, this, &CDlgBookClsModify::OnEdited);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("分类ID:"), m_editCode);
    form->addRow(QStringLiteral("分类名称:"), m_editName);
    form->addRow(QStringLiteral("上级分类:"), m_editParent);
    form->addRow(QStringLiteral("租金:"), m_editRent);
    form->addRow(QStringLiteral("超期租金:"), m_editOverdue);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this, m_btnSave));
}

void CDlgBookClsModify::TakeFields()
{
    m_strId = m_editCode->text();
    m_strName = m_editName->text();
    m_dZuJin = m_editRent->text().toDouble();
    m_dChaoQiZuJin = m_editOverdue->text().toDouble();
}

// Compares with the stored record instead of remembering that something was typed, so undoing an
// edit disables Save again. Rents are compared as numbers: "1.50" against a stored 1.5 is no
// change.
void CDlgBookClsModify::OnEdited()
{
    const bool changed = m_editName->text() != m_pCategory->bkCls_strName ||
                         m_editRent->text().toDouble() != static_cast<double>(m_pCategory->bkCls_dZuJin) ||
                         m_editOverdue->text().toDouble() != static_cast<double>(m_pCategory->bkCls_dChaoQiZuJin);
    m_btnSave->setEnabled(changed);
}

// Each failed check returns before QDialog::accept, which leaves the dialog open with the user's
// input. The rents are read first, then code and name are checked against the branch's categories,
// and the trimmed name is tested last. The public values may already be altered by a refused
// attempt, so they count only after OK.
void CDlgBookClsModify::accept()
{
    // The rents are amounts: read to the cent, or refused with why.
    Money rent, overdue;
    if (!ReadMoneyField(m_editRent, QStringLiteral("租金"), rent, kTipCaption) ||
        !ReadMoneyField(m_editOverdue, QStringLiteral("超期租金"), overdue, kTipCaption))
        return;
    TakeFields();
    // An empty list stands in when the branch has no cached categories; being static and const, it
    // can be bound by reference without copying either list.
    static const RecordList<BookClsRec> kNone;
    const RecordList<BookClsRec>* list = BranchCategories(Session().HasCache() ? Session().Cache().curBranchId : 0);
    const QString errors =
        CategoryFormErrors(list ? *list : kNone, m_bNew ? nullptr : m_pCategory, m_bNew, m_strId, m_strName);
    if (!errors.isEmpty()) {
        ShowMessageBox(errors, QStringLiteral("错误"), MB_OK);
        return;
    }
    TakeFields();
    m_dZuJin = static_cast<double>(rent.Cents()) / 100.0;
    m_dChaoQiZuJin = static_cast<double>(overdue.Cents()) / 100.0;
    m_strName = m_strName.trimmed();
    if (m_strName.isEmpty()) {
        ShowMessageBox(QStringLiteral("分类名称不能为空"), kTipCaption, MB_OK);
        return;
    }
    QDialog::accept();
}

// The default runner opens the dialog modally and reports whether it was accepted. OnAdd and
// OnModify both go through it, so a replacement can fill in the dialog without showing it.
CDlgBaseBkCls::CDlgBaseBkCls(QWidget* parent)
    : CBaseTreePage(parent, true),
      m_runEditor([](CDlgBookClsModify& dialog) { return dialog.exec() == QDialog::Accepted; })
{
    // "清空" has no command on this page: a branch keeps its categories' root.
    SetClearEnabled(false);
    FollowCatalogue([this] { Rebuild(); });
}

const RecordList<BookClsRec>* CDlgBaseBkCls::Categories() const
{
    return BranchCategories(m_nBranchId);
}

// Without a cached list the tree is emptied, so no item is left pointing at a record. Otherwise
// each item gets its text, the record's address and the category code, all looked up by the
// record's index in the list.
void CDlgBaseBkCls::Rebuild()
{
    const RecordList<BookClsRec>* list = Categories();
    if (!list) {
        Tree()->clear();
        return;
    }
    Fill(
        PlaceCategories(*list), [list](std::size_t i) { return CategoryItemText(*(*list)[i]); },
        [list](std::size_t i) -> void* { return (*list)[i].get(); }, [list](std::size_t i) { return (*list)[i]->bkCls_strId; });
}

void CDlgBaseBkCls::OnLoadDone(int)
{
    // The tree is filled before the page counts as loaded, because the add, change and delete
    // commands do nothing until then.
    Rebuild();
    SetLoaded();
}

void CDlgBaseBkCls::OnAdd()
{
    if (!Loaded() || !Categories())
        return;
    // With nothing selected, the new category goes under the first top-level item.
    QTreeWidgetItem* parentItem = SelectedItem();
    if (!parentItem)
        parentItem = Tree()->topLevelItem(0);
    const auto* parentRec = static_cast<const BookClsRec*>(DataOf(parentItem));
    if (!parentRec) {
        ShowMessageBox(QStringLiteral("数据库出错，请关闭程序再尝试该操作"), kTipCaption, MB_OK);
        return;
    }
    // The record's code is left empty, which is what makes the dialog open in its add form. Only
    // the parent's code is set beforehand.
    auto rec = std::make_unique<BookClsRec>();
    rec->bkCls_strPId = parentRec->bkCls_strId;
    CDlgBookClsModify dlg(rec.get(), parentRec, this);
    if (!m_runEditor(dlg))
        return;
    rec->bkCls_strId = dlg.m_strId;
    rec->bkCls_strName = dlg.m_strName;
    rec->bkCls_dZuJin = static_cast<float>(dlg.m_dZuJin);
    rec->bkCls_dChaoQiZuJin = static_cast<float>(dlg.m_dChaoQiZuJin);
    rec->bkCls_uLibId = m_nBranchId;
    // Nothing joins the tree that the server does not hold; the session's notice brings it.
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).AddCategory(*rec); },
                                 .apply = [&](CSession& session) {
                                     // The record is moved into the cache here, so the write step,
                                     // which still reads it, has to run first.
                                     session.EditCategories(m_nBranchId, [&](auto& list) { list.push_back(std::move(rec)); });
                                 },
                                 .failurePrefix = QStringLiteral("添加分类失败："),
                                 .failureCaption = QStringLiteral("失败"),
                                 .branchId = m_nBranchId}))
        return;
    parentItem->setExpanded(true);
}

void CDlgBaseBkCls::OnModify()
{
    QTreeWidgetItem* item = SelectedItem();
    auto* rec = static_cast<BookClsRec*>(DataOf(item));
    if (!Loaded() || !rec)
        return;
    // The first top-level item is the root of all categories and can be neither changed nor
    // deleted.
    if (IsFirstTopLevel(item)) {
        ShowMessageBox(QStringLiteral(" '所有分类'  不可更改"), QStringLiteral("错误"), MB_OK);
        return;
    }
    CDlgBookClsModify dlg(rec, static_cast<const BookClsRec*>(DataOf(item->parent())), this);
    if (!m_runEditor(dlg))
        return;
    // The cached category takes the change only once the server has it.
    BookClsRec changed = *rec;
    changed.bkCls_strName = dlg.m_strName;
    changed.bkCls_dZuJin = static_cast<float>(dlg.m_dZuJin);
    changed.bkCls_dChaoQiZuJin = static_cast<float>(dlg.m_dChaoQiZuJin);
    changed.bkCls_uLibId = m_nBranchId;
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).EditCategory(*rec, changed); },
                                 .apply = [&](CSession& session) {
                                     // The values are assigned into the existing record instead of
                                     // replacing it, so its address, which the tree item holds,
                                     // stays valid.
                                     session.EditCategories(m_nBranchId, [&](auto&) { *rec = changed; });
                                 },
                                 .branchId = m_nBranchId}))
        return;
}

void CDlgBaseBkCls::OnDelete()
{
    QTreeWidgetItem* item = SelectedItem();
    const auto* rec = static_cast<const BookClsRec*>(DataOf(item));
    if (!Loaded() || !rec || !Categories())
        return;
    if (IsFirstTopLevel(item)) {
        ShowMessageBox(QStringLiteral("【所有分类】这个根不能删除"), kTipCaption, MB_OK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("确认要删除'%1'这个分类么").arg(rec->bkCls_strName), kTipCaption, MB_YESNO) != IDYES)
        return;
    // Both codes are copied out beforehand because the apply step edits the list that owns the
    // record, and rec may no longer be valid once its entry is dropped.
    const QString code = rec->bkCls_strId;
    const QString parentCode = rec->bkCls_strPId;
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).DeleteCategory(*rec); },
                                 .apply = [&](CSession& session) {
                                     session.EditCategories(m_nBranchId, [&](auto& list) { DropDeletedCategory(list, code, parentCode); });
                                 },
                                 .failureCaption = QStringLiteral("删除图书分类出错"),
                                 .noServerText = QStringLiteral("暂时没连接服务器，不允许删除！"),
                                 .branchId = m_nBranchId}))
        return;
    ShowMessageBox(QStringLiteral("恭喜你删除成功！"), kTipCaption, MB_OK);
}
