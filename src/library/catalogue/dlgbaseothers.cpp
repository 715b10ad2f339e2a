/*
 * Shows and edits the variant lists of one branch, one filter grid per kind, stacked behind a list
 * box. The page owns no records: a row is resolved by id in the session's cached list. A kind
 * stays locked until its load is reported; after that, a catalogue notice for the branch redraws
 * it. Add, change and delete hand WriteBaseData a server write together with the matching cache
 * edit, and the redraw comes from the session's notice, not from the handler.
 */
#include "library/catalogue/dlgbaseothers.h"

#include "data/store/catalogstore.h"
#include "data/text/textutil.h"
#include "library/catalogue/basetreepage.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/varedit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The grid column header of each kind.
const std::array<const char16_t*, CDlgBaseOthers::kKinds> kColumnHeaders = {
    u"类型名称", u"周期名称", u"语言名称", u"附件类型", u"载体形态", u"版次描述"};
} // namespace

CDlgBaseOthers::CDlgBaseOthers(QWidget* parent)
    : QWidget(parent), m_kindList(new QListWidget(this)), m_btnAdd(new QPushButton(QStringLiteral("添加"), this)),
      m_btnModify(new QPushButton(QStringLiteral("修改"), this)),
      m_btnDelete(new QPushButton(QStringLiteral("删除"), this)),
      m_runName([this](int kind, bool isNew, QString& name) { return RunVarEdit(kind, isNew, name, this); })
{
    // The branch is read once and kept for the life of the page, so a later change of the
    // session's current branch does not redirect its edits. Without a cache it is 0.
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    auto* stack = new QStackedLayout;
    // Kind, list box row and stack page are the same number because both are filled in this one
    // loop: row 3 shows page 3, which is the grid of kind 3. Adding to one without the other would
    // shift everything behind it.
    for (int kind = 0; kind < kKinds; ++kind) {
        m_kindList->addItem(VarEditTextsOfKind(kind).listName);
        auto* grid = new CFilterBarGridCtrl(-1, this, this);
        grid->AddColumn(QString::fromUtf16(kColumnHeaders[static_cast<std::size_t>(kind)]), 150);
        grid->View()->horizontalHeader()->setSortIndicatorShown(true);
        grid->EnableColumnAutoSize(true);
        // One flag serves the grids of all kinds. The first click in any of them unlocks change
        // and delete, so those handlers check for themselves that the visible grid has a selected
        // record.
        connect(grid, &CFilterBarGridCtrl::gridClicked, this, [this] {
            m_bClicked = true;
            UpdateButtons();
        });
        // A negative row names no record, so such a double click is dropped.
        connect(grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int row) {
            if (row >= 0)
                OnModify();
        });
        m_grids[static_cast<std::size_t>(kind)] = grid;
        // Rows hold the entry's id: a list the session edits never leaves a row on a freed entry.
        RecordKey<VariantRec> key{[](const VariantRec& v) { return v.var_uId; },
                                  [this, kind](int id) -> VariantRec* {
                                      // The list is fetched again at each lookup and never stored,
                                      // since the branch or the whole cache may have gone since
                                      // the row was drawn. kind is captured by value, so each grid
                                      // keeps searching its own list.
                                      const RecordList<VariantRec>* list = List(kind);
                                      if (!list)
                                          return nullptr;
                                      // A linear search by id. An id that has left the list gives
                                      // null, and callers have to expect that.
                                      const auto it = std::find_if(list->begin(), list->end(),
                                                                   [id](const auto& v) { return v->var_uId == id; });
                                      return it == list->end() ? nullptr : it->get();
                                  }};
        m_rows[static_cast<std::size_t>(kind)] = std::make_unique<CRecordRows<VariantRec>>(*grid, std::vector<RecordColumn<VariantRec>>{}, std::move(key));
        stack->addWidget(grid);
    }
    // This runs before the connection below, so no switch is triggered. None is needed: the stack
    // starts on its first page and m_nKind is already 0.
    m_kindList->setCurrentRow(0);
    connect(m_kindList, &QListWidget::currentRowChanged, this, [this, stack](int row) {
        // Qt sends -1 when no item is current. It must not reach m_nKind, which is used as an
        // array index.
        if (row < 0)
            return;
        stack->setCurrentIndex(row);
        m_nKind = row;
        UpdateButtons();
    });
    // The notice names a branch but no kind, so each loaded kind is redrawn. The others are left
    // alone because OnLoadDone() draws them when their turn comes.
    connect(&Session(), &CSession::catalogueChanged, this, [this](int branchId) {
        if (branchId != m_nBranchId)
            return;
        for (int kind = 0; kind < kKinds; ++kind)
            if (Loaded(kind))
                ShowList(kind);
    });
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgBaseOthers::OnAdd);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgBaseOthers::OnModify);
    connect(m_btnDelete, &QPushButton::clicked, this, &CDlgBaseOthers::OnDelete);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_btnAdd, m_btnModify, m_btnDelete})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addLayout(stack, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    m_kindList->setMaximumWidth(120);
    layout->addWidget(m_kindList);
    layout->addLayout(right, 1);
    // m_loaded is all false at this point, so the page opens with its three buttons disabled.
    UpdateButtons();
}

// Goes through the list box, so that its row handler moves the stack, m_nKind and the buttons
// together.
void CDlgBaseOthers::SetCurrentKind(int kind)
{
    m_kindList->setCurrentRow(kind);
}

// The range test comes before the array access, so any number may be asked about.
bool CDlgBaseOthers::Loaded(int kind) const
{
    return kind >= 0 && kind < kKinds && m_loaded[static_cast<std::size_t>(kind)];
}

// Null when there is no cache or the branch is not in it. Unlike Loaded() it does not test kind,
// which must lie between 0 and kKinds - 1.
const RecordList<VariantRec>* CDlgBaseOthers::List(int kind) const
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_nBranchId) : nullptr;
    return branch ? &branch->variants[static_cast<std::size_t>(kind)] : nullptr;
}

void CDlgBaseOthers::UpdateButtons()
{
    // A kind's list changes only once it is in, so the preload never finds it half filled.
    const bool loaded = Loaded(m_nKind);
    // Loading is judged for the visible kind. After a click in loaded kind 0, a switch to kind 4
    // that is still loading disables all three buttons.
    m_btnAdd->setEnabled(loaded);
    m_btnModify->setEnabled(loaded && m_bClicked);
    m_btnDelete->setEnabled(loaded && m_bClicked);
}

// A number that is no kind is dropped. The flag goes up after the grid is filled but before
// UpdateButtons(), which reads it. A second report for the same kind just draws it again.
void CDlgBaseOthers::OnLoadDone(int kind)
{
    if (kind < 0 || kind >= kKinds)
        return;
    ShowList(kind);
    m_loaded[static_cast<std::size_t>(kind)] = true;
    UpdateButtons();
}

void CDlgBaseOthers::ShowList(int kind)
{
    CRecordRows<VariantRec>& rows = Rows(kind);
    CFilterBarGridCtrl* grid = Grid(kind);
    // The selection is remembered as an id, and before Clear(), because the redraw can put the
    // entry in another row.
    const int selected = rows.IdAt(grid->GetCurSelRow());
    rows.Clear();
    if (const RecordList<VariantRec>* list = List(kind))
        for (const auto& v : *list)
            rows.Add(*v, {v->var_strName});
    // An id of 0 counts as no earlier selection, and a negative row means that the entry is no
    // longer listed. Either way nothing is selected again.
    if (const int row = rows.RowOfId(selected); selected != 0 && row >= 0)
        grid->SelectRow(row);
}

// The pointer leads into the session's list, not to a copy, so it is good only while the entry
// stays there.
VariantRec* CDlgBaseOthers::SelectedVariant(int& row) const
{
    row = Grid(m_nKind)->GetCurSelRow();
    return Rows(m_nKind).At(row);
}

void CDlgBaseOthers::OnAdd()
{
    // The kind is copied before the name entry runs, so the new record's class and the list it
    // joins agree even if m_nKind moves in between.
    const int kind = m_nKind;
    const RecordList<VariantRec>* list = List(kind);
    if (!Loaded(kind) || !list)
        return;
    QString name;
    if (!m_runName(kind, true, name))
        return;
    auto rec = std::make_unique<VariantRec>();
    rec->var_uClsId = kind;
    rec->var_strName = name;
    rec->var_uLibId = m_nBranchId;
    // Nothing joins the list that the server does not hold; the session's notice brings it.
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).AddVariant(*rec); },
                                 .apply = [&](CSession& session) {
                                     // Ownership passes to the cached list here and rec is empty
                                     // afterwards, so the server write has to come first. The
                                     // lambda's list is the editable one and hides the const
                                     // pointer above.
                                     session.EditVariants(m_nBranchId, kind, [&](auto& list) { list.push_back(std::move(rec)); });
                                 },
                                 .failureCaption = QStringLiteral("插入失败"),
                                 .branchId = m_nBranchId}))
        return;
}

void CDlgBaseOthers::OnModify()
{
    if (!Loaded(m_nKind))
        return;
    int row = -1;
    VariantRec* rec = SelectedVariant(row);
    if (!rec) {
        ShowMessageBox(QStringLiteral("请先选中要修改的行吧！"), QStringLiteral("主人，俺不知道修改谁啊"), MB_OK);
        return;
    }
    // The name entry works on this copy, preset with the current name, so a cancel leaves the
    // record as it was.
    QString name = rec->var_strName;
    if (!m_runName(m_nKind, false, name))
        return;
    // The cached value takes the change only once the server has it.
    VariantRec changed = *rec;
    // Copying the whole record first carries its id, class and branch over; only the name differs.
    changed.var_strName = name;
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).EditVariant(*rec, changed); },
                                 .apply = [&](CSession& session) {
                                     // The list argument is ignored because rec already points
                                     // into that list. The assignment still goes through
                                     // EditVariants(), so that the session knows of the change and
                                     // can announce it.
                                     session.EditVariants(m_nBranchId, m_nKind, [&](auto&) { *rec = changed; });
                                 },
                                 .failureCaption = QStringLiteral("修改粗错了哦"),
                                 .branchId = m_nBranchId}))
        return;
    ShowMessageBox(QStringLiteral("恭喜你，修改成功！"), kTipCaption, MB_OK);
}

void CDlgBaseOthers::OnDelete()
{
    const int kind = m_nKind;
    const RecordList<VariantRec>* list = List(kind);
    if (!Loaded(kind) || !list)
        return;
    int row = -1;
    const VariantRec* rec = SelectedVariant(row);
    if (!rec) {
        ShowMessageBox(QStringLiteral("请先选中要删除的行吧！"), QStringLiteral("主人，俺不知道干掉谁啊"), MB_OK);
        return;
    }
    if (ShowMessageBox(QStringLiteral("主人，你确定要干掉'%1',且不后悔吗？").arg(rec->var_strName), kTipCaption, MB_YESNO) != IDYES)
        return;
    // The server is told the id, while the cache edit below finds the entry by its address.
    const int variantId = rec->var_uId;
    if (!CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).DeleteVariant(m_nBranchId, variantId); },
                                 .apply = [&](CSession& session) {
                                     session.EditVariants(m_nBranchId, kind, [rec](auto& list) {
                                         // Erasing the owning pointer destroys the record, so rec
                                         // must not be read after this step. The success message
                                         // therefore leaves out the name.
                                         std::erase_if(list, [rec](const auto& v) { return v.get() == rec; });
                                     });
                                 },
                                 .failureCaption = QStringLiteral("删除失败（云端删除失败）"),
                                 .branchId = m_nBranchId}))
        return;
    ShowMessageBox(QStringLiteral("恭喜你，删除成功！"), kTipCaption, MB_OK);
}
