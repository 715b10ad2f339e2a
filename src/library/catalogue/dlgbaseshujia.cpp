/*
 * Edits the shelf tree of one branch: add below the selected shelf, change name and description,
 * delete one shelf or all but the root. The tree is built from the session's cached list and its
 * items carry raw pointers to the records there, so it is built again when the catalogue changes.
 * An edit passes WriteBaseData a server write and the same change for the cache, after a dialog or
 * a question has been confirmed.
 */
#include "library/catalogue/dlgbaseshujia.h"

#include "data/store/catalogstore.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// shelf must not be null and must outlive the dialog, which keeps the pointer to compare against.
// parent may be null, which leaves the parent field empty. An id of 0 means a new shelf: the title
// changes and the number row is hidden.
CDlgShuJiaModify::CDlgShuJiaModify(const ShelfRec* shelf, const ShelfRec* parent, QWidget* parent_)
    : QDialog(parent_), m_pShelf(shelf)
{
    ApplyWindowBackground(this);
    const bool isNew = shelf->uId == 0;
    setWindowTitle(isNew ? QStringLiteral("添加书架") : QStringLiteral("修改书架"));
    m_nId = shelf->uId;
    m_strName = shelf->strName;
    m_strDesc = shelf->strDesc;
    m_editNumber = new QLineEdit(QString::number(shelf->uId), this);
    m_editNumber->setEnabled(false);
    m_labelNumber = new QLabel(QStringLiteral("书架编号:"), this);
    m_editName = new QLineEdit(m_strName, this);
    m_editParent = new QLineEdit(parent ? parent->strName : QString(), this);
    m_editParent->setEnabled(false);
    m_editDesc = new QPlainTextEdit(m_strDesc, this);
    m_btnSave = new QPushButton(QStringLiteral("保存"), this);
    m_btnSave->setEnabled(false);
    // textEdited reports only typing by the user, so setting the name from code would not touch
    // the save button. textChanged of the description reports both. The fields are filled before
    // these connections, so opening the dialog does not trigger OnEdited().
    connect(m_editName, &QLineEdit::textEdited, this, &CDlgShuJiaModify::OnEdited);
    connect(m_editDesc, &QPlainTextEdit::textChanged, this, &CDlgShuJiaModify::OnEdited);

    auto* form = new QFormLayout;
    form->addRow(m_labelNumber, m_editNumber);
    form->addRow(QStringLiteral("书架名称:"), m_editName);
    form->addRow(QStringLiteral("上级书架:"), m_editParent);
    form->addRow(QStringLiteral("书架描述:"), m_editDesc);
    m_labelNumber->setVisible(!isNew);
    m_editNumber->setVisible(!isNew);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this, m_btnSave));
}

void CDlgShuJiaModify::OnEdited()
{
    // Save follows a comparison with the shelf and not a flag: turning "A" into "AB" enables it,
    // and taking the B away again disables it.
    m_btnSave->setEnabled(m_editName->text() != m_pShelf->strName ||
                          m_editDesc->toPlainText() != m_pShelf->strDesc);
}

void CDlgShuJiaModify::accept()
{
    m_strName = m_editName->text();
    m_strDesc = m_editDesc->toPlainText();
    QDialog::accept();
}

CDlgBaseShuJia::CDlgBaseShuJia(QWidget* parent)
    : CBaseTreePage(parent, false),
      m_runEditor([](CDlgShuJiaModify& dialog) { return dialog.exec() == QDialog::Accepted; })
{
    // The cached shelves show at once; the preload's stage builds the tree again.
    Rebuild();
    // The callback captures the page, so each catalogue notice builds the tree from whatever list
    // the cache holds then.
    FollowCatalogue([this] { Rebuild(); });
}

// Null when there is no cache or the branch is not in it. The branch is looked up at each call, so
// the result should be used at once and not stored.
const RecordList<ShelfRec>* CDlgBaseShuJia::Shelves() const
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_nBranchId) : nullptr;
    return branch ? &branch->shelves : nullptr;
}

bool CDlgBaseShuJia::Rebuild()
{
    const RecordList<ShelfRec>* list = Shelves();
    if (!list) {
        // The old items point to records of a list that can no longer be found, so they go before
        // the message is shown.
        Tree()->clear();
        ShowMessageBox(QStringLiteral("未找到相关馆"), QStringLiteral("获取书架信息失败"), MB_OK);
        return false;
    }
    // The callbacks turn a list index into the item's text, its record pointer and its id as text.
    // That pointer is what DataOf() later gives the edit methods; the record itself stays owned by
    // the session's list.
    Fill(
        PlaceShelves(*list), [list](std::size_t i) { return (*list)[i]->strName; },
        [list](std::size_t i) -> void* { return (*list)[i].get(); },
        [list](std::size_t i) { return QString::number((*list)[i]->uId); });
    return true;
}

// The page is unlocked only when the tree could be built. After a failure it is not marked loaded
// here, and the edit methods return at their Loaded() test.
void CDlgBaseShuJia::OnLoadDone(int)
{
    if (Rebuild())
        SetLoaded();
}

void CDlgBaseShuJia::OnAdd()
{
    const RecordList<ShelfRec>* list = Shelves();
    if (!Loaded() || !list)
        return;
    QTreeWidgetItem* parentItem = SelectedItem();
    const auto* parentRec = static_cast<const ShelfRec*>(DataOf(parentItem));
    auto rec = std::make_unique<ShelfRec>();
    // The new shelf hangs below the selected one: with shelf 12 selected its parent id is 12, with
    // nothing selected it is 0.
    rec->uPId = parentRec ? parentRec->uId : 0;
    CDlgShuJiaModify dlg(rec.get(), parentRec, this);
    if (!m_runEditor(dlg))
        return;
    rec->strName = dlg.m_strName;
    rec->strDesc = dlg.m_strDesc;
    // Branch and company are filled in here because the dialog hands back only a name and a
    // description.
    rec->uLibId = m_nBranchId;
    rec->uCompId = Session().Cache().companyId;
    // Nothing joins the tree that the server does not hold; the session's notice brings it.
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).AddShelf(*rec); },
                                 .apply = [&](CSession& session) {
                                     // The list takes ownership and leaves rec empty, so this must
                                     // not run before the server write has read *rec.
                                     session.EditShelves(m_nBranchId, [&](auto& list) { list.push_back(std::move(rec)); });
                                 },
                                 .branchId = m_nBranchId}))
        return;
    if (parentItem)
        parentItem->setExpanded(true);
}

void CDlgBaseShuJia::OnModify()
{
    QTreeWidgetItem* item = SelectedItem();
    auto* rec = static_cast<ShelfRec*>(DataOf(item));
    // A record can only come from an item, so once rec is known to be set, item->parent() below
    // may be called.
    if (!Loaded() || !rec)
        return;
    CDlgShuJiaModify dlg(rec, static_cast<const ShelfRec*>(DataOf(item->parent())), this);
    if (!m_runEditor(dlg))
        return;
    // The cached shelf takes the change only once the server has it.
    ShelfRec changed = *rec;
    // Only name and description change. The parent id comes over with the copy, so a shelf is not
    // moved by this method.
    changed.strName = dlg.m_strName;
    changed.strDesc = dlg.m_strDesc;
    // The write sees the old values in *rec beside the new ones in changed. The apply step then
    // assigns over the cached record in place, so its address, which the tree items hold, stays
    // the same.
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).EditShelf(*rec, changed); },
                                 .apply = [&](CSession& session) { session.EditShelves(m_nBranchId, [&](auto&) { *rec = changed; }); },
                                 .branchId = m_nBranchId}))
        return;
}

void CDlgBaseShuJia::OnDelete()
{
    const auto* rec = static_cast<const ShelfRec*>(DataOf(SelectedItem()));
    const RecordList<ShelfRec>* list = Shelves();
    if (!Loaded() || !rec || !list)
        return;
    // The root is refused before the question, so the user is not asked to confirm something that
    // will not happen.
    if (rec->uId == kRootShelfId) {
        ShowMessageBox(QStringLiteral("根书架不允许删除"), kTipCaption, MB_OK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("确认要删除'%1'这个书架么").arg(rec->strName), kTipCaption, MB_YESNO) != IDYES)
        return;
    // The sub-shelves move up on the server; the cache and the tree follow.
    const int shelfId = rec->uId;
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).DeleteShelf(m_nBranchId, shelfId); },
                                 .apply = [&](CSession& session) {
                                     // The edit works with the copied id and not with rec, because
                                     // the record is about to leave this list.
                                     session.EditShelves(m_nBranchId, [&](auto& list) { DropDeletedShelf(list, shelfId); });
                                 },
                                 .failureCaption = QStringLiteral("删除书架出错"),
                                 .branchId = m_nBranchId}))
        return;
    ShowMessageBox(QStringLiteral("删除成功"), kTipCaption, MB_OK);
}

void CDlgBaseShuJia::OnClearAll()
{
    // The list is fetched only to make sure that the branch is in the cache; its content is not
    // read here.
    const RecordList<ShelfRec>* list = Shelves();
    if (!Loaded() || !list)
        return;
    if (ShowMessageBox(QStringLiteral("正式启用后的系统删除所有书架是很危险的操作\r\n可能会因此造成系统崩溃等不良后果\r\n"
                              "是否真的要删除所有书架"),
               kTipCaption, MB_YESNO) != IDYES)
        return;
    // KeepRootShelfOnly is passed directly as the cache edit, in keeping with OnDelete(), which
    // refuses to remove the root. It runs as the apply step, so a failed write leaves the cached
    // shelves in place.
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).ClearShelvesOfBranch(m_nBranchId); },
                                 .apply = [&](CSession& session) { session.EditShelves(m_nBranchId, KeepRootShelfOnly); },
                                 .failurePrefix = QStringLiteral("删除所有书架失败\r\n"),
                                 .branchId = m_nBranchId}))
        return;
    ShowMessageBox(QStringLiteral("删除所有书架成功"), kTipCaption, MB_OK);
}
