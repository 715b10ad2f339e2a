/*
 * Shows a company's items in a detail grid with a switchable summary, and edits them through a
 * modal form. StartLoad fetches on a worker thread, which posts two messages back; event takes
 * them on the user-interface thread, and a generation number drops results of an older load.
 * Records live in m_list, while m_rows ties grid rows to them, so the grid is rebuilt whenever the
 * list changes its members. Adding, changing and deleting go through CAdminService first and touch
 * the list only when it succeeds. The class cache is shared by the pages and the form.
 */
#include "admin/objsmanage.h"

#include "data/appcache.h"
#include "admin/adminservice.h"
#include "platform/clock.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {

// Used on the user-interface thread only; workers hand their copy over by message.
std::vector<std::unique_ptr<AssetClassRec>> g_assetClasses;

// Result of one worker run, handed over by shared pointer in message 1. classesLoaded tells
// whether the run brought classes, so that the cache is not filled from a run that did not ask for
// them.
struct AssetLoad {
    int generation = 0;
    std::vector<std::unique_ptr<AssetRec>> assets;
    std::vector<std::unique_ptr<AssetClassRec>> classes;
    bool classesLoaded = false;
};

// Sent apart from the items as message 2, with its own copy of the generation, so each message can
// be checked for age by itself.
struct SummaryLoad {
    int generation = 0;
    AssetSummary table;
};

// The default form runner; SetFormRunner can put another in its place. The caller's form is
// overwritten only on acceptance, so after a cancel it still holds the values it came with.
bool RunAssetForm(AssetForm& form, bool editMode, QWidget* parent)
{
    CDlgObjEdit dlg(form, editMode, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    form = dlg.Form();
    return true;
}

// Only the first ten characters count, so a time part is dropped: "2024-03-05 10:20:00" is read as
// "2024-03-05". Empty or unreadable text gives today, because the date fields need a valid date;
// accepting the form then stores today.
QDate DateOf(const QString& text)
{
    const QDate d = QDate::fromString(text.left(10), kDayFormat);
    return d.isValid() ? d : ClockNow().date();
}

} // namespace

AssetForm NewAssetForm()
{
    AssetForm f;
    f.buyDate = f.inDate = ClockNow().date().toString(kDayFormat);
    return f;
}

// A record stands for one existing item, hence quantity 1 and no automatic code: its present code
// must survive the edit.
AssetForm AssetFormFrom(const AssetRec& r)
{
    AssetForm f;
    f.branchId = r.uLibId;
    f.branchName = r.strLib;
    f.clsId = r.clsId;
    f.clsName = r.strClsName;
    f.name = r.objName;
    f.model = r.modal;
    f.code = r.strId;
    f.autoCode = false;
    f.price = r.price;
    f.color = r.color;
    f.maker = r.productor;
    f.buyDate = r.buyDate;
    f.inDate = r.inDate;
    f.quantity = 1;
    f.remark = r.strRemark;
    return f;
}

// The counterpart of AssetFormFrom; a field added to one belongs in the other too, or an edit
// would lose it. Quantity and autoCode are left out since they only steer adding. Record fields
// not named here keep their values, which is why OnModify applies this to a copy of the record.
void CopyFormToAsset(const AssetForm& f, AssetRec& r)
{
    r.uLibId = f.branchId;
    r.strLib = f.branchName;
    r.clsId = f.clsId;
    r.strClsName = f.clsName;
    r.objName = f.name;
    r.modal = f.model;
    r.strId = f.code;
    r.price = f.price;
    r.color = f.color;
    r.productor = f.maker;
    r.buyDate = f.buyDate;
    r.inDate = f.inDate;
    r.strRemark = f.remark;
}

const std::vector<std::unique_ptr<AssetClassRec>>& CachedAssetClasses()
{
    return g_assetClasses;
}

// Emptying the cache makes the next StartLoad ask for the classes again; a page already open does
// not reload by itself.
void ResetCachedAssetClasses()
{
    g_assetClasses.clear();
}

// ---- CDlgObjEdit ----

CDlgObjEdit::CDlgObjEdit(const AssetForm& form, bool editMode, QWidget* parent)
    : QDialog(parent), m_form(form), m_branch(new QComboBox(this)), m_cls(new QComboBox(this)),
      m_name(new QLineEdit(form.name, this)), m_model(new QLineEdit(form.model, this)),
      m_code(new QLineEdit(form.code, this)), m_auto(new QCheckBox(QStringLiteral("自动生成"), this)),
      m_price(new QLineEdit(QString::number(static_cast<double>(form.price)), this)),
      m_color(new QLineEdit(form.color, this)), m_maker(new QLineEdit(form.maker, this)),
      m_buyDate(new QDateEdit(DateOf(form.buyDate), this)), m_inDate(new QDateEdit(DateOf(form.inDate), this)),
      m_quantity(new QLineEdit(QString::number(form.quantity), this)), m_remark(new QPlainTextEdit(form.remark, this))
{
    setWindowTitle(editMode ? QStringLiteral("修改物品参数") : QStringLiteral("添加物品"));
    ApplyWindowBackground(this);
    LimitToColumn(m_name, "objs", "objName");
    LimitToColumn(m_model, "objs", "modal");
    LimitToColumn(m_code, "objs", "strId");
    LimitToColumn(m_color, "objs", "color");
    LimitToColumn(m_maker, "objs", "productor");
    for (QDateEdit* d : {m_buyDate, m_inDate}) {
        d->setDisplayFormat(kDayFormat);
        d->setCalendarPopup(true);
    }
    // An edit concerns exactly one item, so quantity is pinned to 1 and the automatic code is off
    // and hidden. Adding starts with the automatic code on and the code field empty and locked.
    // m_form is set by hand along with the widgets because the toggled signal is connected only
    // further down.
    if (editMode) {
        m_form.quantity = 1;
        m_quantity->setText(QStringLiteral("1"));
        m_quantity->setEnabled(false);
        m_auto->setChecked(false);
        m_auto->hide();
        m_form.autoCode = false;
    } else {
        m_auto->setChecked(true);
        m_form.autoCode = true;
        m_code->clear();
        m_code->setEnabled(false);
    }
    if (Session().HasCache()) {
        // The branch id travels as item data, and the activated handler reads it back from there.
        // Entries without a branch record are skipped.
        for (const auto& [id, cache] : Session().Cache().branches) {
            if (cache && cache->branch)
                m_branch->addItem(cache->branch->lb_strName, id);
        }
    }
    for (const auto& c : g_assetClasses)
        m_cls->addItem(c->clsName, c->uId);
    // findData gives -1 for an id that is not in the list, which leaves the box without a
    // selection. The form still keeps its id and name, because setCurrentIndex does not emit
    // activated and only a choice by the user changes them.
    m_branch->setCurrentIndex(m_branch->findData(m_form.branchId));
    m_cls->setCurrentIndex(m_cls->findData(m_form.clsId));
    connect(m_branch, &QComboBox::activated, this, [this](int i) {
        // Typed values are gathered first, then the chosen branch is written; ReadForm leaves
        // branch and class alone, so the order loses nothing.
        ReadForm();
        m_form.branchId = m_branch->itemData(i).toInt();
        m_form.branchName = m_branch->itemText(i);
    });
    connect(m_cls, &QComboBox::activated, this, [this](int i) {
        ReadForm();
        m_form.clsId = m_cls->itemData(i).toInt();
        m_form.clsName = m_cls->itemText(i);
    });
    connect(m_auto, &QCheckBox::toggled, this, &CDlgObjEdit::OnAutoCode);

    auto* form_ = new QFormLayout(this);
    form_->addRow(QStringLiteral("所在馆/校区:"), m_branch);
    form_->addRow(QStringLiteral("分类:"), m_cls);
    form_->addRow(QStringLiteral("名称:"), m_name);
    form_->addRow(QStringLiteral("型号:"), m_model);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(m_code);
    codeRow->addWidget(m_auto);
    form_->addRow(QStringLiteral("内部编码:"), codeRow);
    form_->addRow(QStringLiteral("价格:"), m_price);
    form_->addRow(QStringLiteral("颜色:"), m_color);
    form_->addRow(QStringLiteral("厂商:"), m_maker);
    form_->addRow(QStringLiteral("采购日期:"), m_buyDate);
    form_->addRow(QStringLiteral("登记日期:"), m_inDate);
    form_->addRow(QStringLiteral("数量:"), m_quantity);
    form_->addRow(QStringLiteral("备注:"), m_remark);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgObjEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgObjEdit::reject);
    form_->addRow(buttons);
}

// Copies the widgets into m_form without telling the user about bad input; accept does that check.
// Branch and class are absent because the handlers of their boxes write them straight into m_form.
void CDlgObjEdit::ReadForm()
{
    m_form.name = m_name->text();
    m_form.model = m_model->text();
    m_form.code = m_code->text();
    m_form.autoCode = m_auto->isChecked();
    m_form.price = TextToFloatW(m_price->text());
    m_form.color = m_color->text();
    m_form.maker = m_maker->text();
    m_form.buyDate = m_buyDate->date().toString(kDayFormat);
    m_form.inDate = m_inDate->date().toString(kDayFormat);
    m_form.quantity = StrictAtoiW(m_quantity->text());
    m_form.remark = m_remark->toPlainText();
}

void CDlgObjEdit::OnAutoCode()
{
    // ReadForm comes first so that autoCode already holds the new state of the box. Ticking wipes
    // the code in both the field and the form; unticking opens the field for typing, still empty.
    ReadForm();
    if (m_form.autoCode) {
        m_code->clear();
        m_form.code.clear();
    }
    m_code->setEnabled(!m_form.autoCode);
}

void CDlgObjEdit::accept()
{
    Money price;
    double quantity = 0;
    // The price is checked first, and a failure there skips the quantity check, so one bad field
    // is dealt with at a time. Returning without calling the base accept keeps the dialog open.
    if (!ReadMoneyField(m_price, QStringLiteral("价格"), price, kTipCaption) ||
        !ReadNumberField(m_quantity, quantity, kTipCaption))
        return;
    ReadForm();
    // These replace the price and quantity that ReadForm has just parsed, so the form carries the
    // checked values. The cast cuts off a fraction: 2.7 would become 2.
    m_form.price = price.ToRecord();
    m_form.quantity = static_cast<int>(quantity);
    if (m_form.name.isEmpty()) {
        ShowMessageBox(QStringLiteral("物品名必须填写"), kTipCaption, MB_OK);
        return;
    }
    QDialog::accept();
}

// ---- CDlgObjsManage ----

CDlgObjsManage::CDlgObjsManage(QWidget* parent)
    : QWidget(parent), m_btnAdd(new QPushButton(QStringLiteral("添加"), this)),
      m_btnModify(new QPushButton(QStringLiteral("修改"), this)),
      m_btnDelete(new QPushButton(QStringLiteral("删除"), this)),
      m_btnRefresh(new QPushButton(QStringLiteral("刷新"), this)),
      m_btnSummary(new QPushButton(QStringLiteral("查看汇总"), this)),
      m_btnExport(new QPushButton(QStringLiteral("导出"), this)), m_detail(new CFilterBarGridCtrl(1, this)),
      m_runForm(RunAssetForm)
{
    ApplyWindowBackground(this);
    m_companyId = Session().CompanyId();
    int x = 8;
    for (QPushButton* b : {m_btnAdd, m_btnModify, m_btnDelete, m_btnRefresh, m_btnSummary, m_btnExport}) {
        // Each button is 75 wide with a gap of 8, so the left edges run 8, 91, 174 and so on.
        b->setGeometry(x, 8, 75, 26);
        x += 83;
    }
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgObjsManage::OnAdd);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgObjsManage::OnModify);
    connect(m_btnDelete, &QPushButton::clicked, this, &CDlgObjsManage::OnDelete);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgObjsManage::OnRefresh);
    connect(m_btnSummary, &QPushButton::clicked, this, &CDlgObjsManage::OnToggleSummary);
    connect(m_btnExport, &QPushButton::clicked, this, &CDlgObjsManage::OnExport);

    m_detail->Create(QRect(8, 42, 400, 300), this, 1);
    // The order must match the texts in ShowRow, which fills the cells by column index.
    const std::pair<const char16_t*, int> columns[] = {
        {u"所在馆/校区", 100}, {u"类别", 60}, {u"条码", 60},     {u"名称", 120},     {u"型号", 60},
        {u"颜色", 60},         {u"厂商", 80}, {u"购买日期", 80}, {u"登记日期", 80}, {u"备注", 100},
    };
    for (const auto& [name, width] : columns)
        m_detail->AddColumn(QString::fromUtf16(name), width);
    m_detail->EnableColumnAutoSize(true);
    m_detail->View()->verticalHeader()->setDefaultSectionSize(24);
    m_detail->View()->verticalHeader()->setFixedWidth(30);
    m_detail->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_detail->View()->horizontalHeader()->setSortIndicatorShown(true);
    connect(m_detail, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int row) {
        // A double click off the rows with nothing selected adds an item; with a row hit or still
        // selected it modifies the selected one.
        if (row < 0 && m_detail->GetCurSelRow() < 0)
            OnAdd();
        else
            OnModify();
    });
    // The summary grid takes its position from the detail grid, so that must be created before it.
    // The load goes last, when both grids that receive its results exist.
    NewSummaryGrid();
    StartLoad();
}

// Defined here because the unique_ptr to the summary grid needs the complete grid class, which the
// header only declares.
CDlgObjsManage::~CDlgObjsManage() = default;

// Replaces the grid instead of emptying it, since event appends columns and a reused grid would
// show them twice. The new grid takes over the current visibility, so a refresh in summary view
// stays there.
void CDlgObjsManage::NewSummaryGrid()
{
    m_summary = std::make_unique<CFilterBarGridCtrl>(2, this);
    m_summary->Create(m_detail->geometry(), this, 2);
    m_summary->EnableColumnAutoSize(true);
    m_summary->setVisible(m_summaryShown);
}

void CDlgObjsManage::StartLoad()
{
    // The worker gets plain copies and no pointer to the page. The generation is raised here,
    // which makes results of earlier loads stale at once, and the class cache is looked at now
    // because the worker may not touch it.
    const WindowHandle owner = m_reg.Handle();
    const int companyId = m_companyId;
    const int generation = ++m_generation;
    const bool needClasses = g_assetClasses.empty();
    StartWorker([owner, companyId, generation, needClasses] {
        CAdminService::AssetLists lists;
        // On failure nothing is posted: the page keeps what it shows, which after a refresh is
        // empty grids.
        if (QString error; CAdminService().LoadAssets(companyId, needClasses, lists, error) != 0)
            return;
        auto load = std::make_shared<AssetLoad>();
        load->generation = generation;
        load->classesLoaded = lists.classesLoaded;
        load->classes = std::move(lists.classes);
        load->assets = std::move(lists.assets);
        PostUm(owner, UM_LOAD_DONE, 1, 0, load);
        auto summary = std::make_shared<SummaryLoad>();
        summary->generation = generation;
        summary->table = std::move(lists.summary);
        // LParam 1 says that the summary was loaded; with 0 event leaves the summary grid without
        // columns.
        PostUm(owner, UM_LOAD_DONE, 2, lists.summaryLoaded ? 1 : 0, summary);
    });
}

bool CDlgObjsManage::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() != UM_LOAD_DONE)
        return true;
    if (um.WParam() == 1) {
        const auto* load = um.PayloadAs<std::shared_ptr<AssetLoad>>();
        if (!load || !*load || (*load)->generation != m_generation)
            return true;
        // Two pages may both have asked for classes while the cache was empty. The first result
        // fills it and the later one is ignored, so records already in use are not replaced.
        if ((*load)->classesLoaded && g_assetClasses.empty())
            g_assetClasses = std::move((*load)->classes);
        m_list = std::move((*load)->assets);
        FillDetail();
    } else if (um.WParam() == 2 && um.LParam() != 0) {
        const auto* load = um.PayloadAs<std::shared_ptr<SummaryLoad>>();
        if (!load || !*load || (*load)->generation != m_generation)
            return true;
        const AssetSummary& table = (*load)->table;
        for (const QString& column : table.columns)
            m_summary->AddColumn(column, 100);
        for (const QStringList& row : table.rows)
            m_summary->AddRow(row);
    }
    return true;
}

void CDlgObjsManage::ShowRow(int row, const AssetRec& r)
{
    const QStringList texts{r.strLib, r.strClsName, r.strId, r.objName, r.modal,
                            r.color,  r.productor,  r.buyDate.left(10), r.inDate.left(10), r.strRemark};
    for (int c = 0; c < texts.size(); ++c)
        m_detail->SetItemValue(row, c, texts[c]);
}

void CDlgObjsManage::FillDetail()
{
    // Rows refer to records by address, so they are dropped and rebuilt from m_list. Add returns
    // the row number, which ShowRow then fills.
    m_rows.Clear();
    for (const auto& rec : m_list)
        ShowRow(m_rows.Add(*rec), *rec);
}

void CDlgObjsManage::OnAdd()
{
    if (m_summaryShown)
        return;
    AssetForm form = NewAssetForm();
    if (!m_runForm(form, false, this))
        return;
    std::vector<std::unique_ptr<AssetRec>> added;
    if (!CAdminService(this).AddAssets(form, m_companyId, added))
        return;
    // One form can yield several records, depending on quantity. Moving the unique_ptr leaves each
    // record at its address, so the existing ones stay where the rows expect them.
    for (auto& rec : added)
        m_list.push_back(std::move(rec));
    FillDetail();
}

void CDlgObjsManage::OnModify()
{
    if (m_summaryShown)
        return;
    const int row = m_detail->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("请先选中要修改的物品"), kTipCaption, MB_OK);
        return;
    }
    auto* rec = m_rows.At(row);
    if (!rec) {
        ShowMessageBox(QStringLiteral("数据绑定错误"), kTipCaption, MB_OK);
        return;
    }
    AssetForm form = AssetFormFrom(*rec);
    if (!m_runForm(form, true, this))
        return;
    // The row takes the form only once the server has it.
    AssetRec edited = *rec;
    CopyFormToAsset(form, edited);
    if (!CAdminService(this).EditAsset(*rec, edited))
        return;
    *rec = edited;
    ShowRow(row, *rec);
}

void CDlgObjsManage::OnDelete()
{
    if (m_summaryShown)
        return;
    const int row = m_detail->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(QStringLiteral("请选中你要删除的物品"), kTipCaption, MB_OK);
        return;
    }
    auto* rec = m_rows.At(row);
    if (!rec) {
        ShowMessageBox(QStringLiteral("数据绑定失败"), kTipCaption, MB_OK);
        return;
    }
    if (!CAdminService(this).DeleteAsset(*rec))
        return;
    // The record is found by address, not by content, so another item with equal values stays.
    // Erasing frees it, and rec must not be used afterwards.
    std::erase_if(m_list, [rec](const auto& p) { return p.get() == rec; });
    // The grid has no single-row removal: rebuild it from the list.
    FillDetail();
}

void CDlgObjsManage::OnRefresh()
{
    // Rows go before the list, so none is left pointing at a freed record.
    m_rows.Clear();
    m_list.clear();
    NewSummaryGrid();
    PlaceGrids();
    StartLoad();
}

void CDlgObjsManage::OnToggleSummary()
{
    // Both grids share one place, so exactly one is shown. The button names the view it leads to,
    // and the editing buttons work only on the detail view.
    m_summaryShown = !m_summaryShown;
    m_summary->setVisible(m_summaryShown);
    m_detail->setVisible(!m_summaryShown);
    m_btnSummary->setText(m_summaryShown ? QStringLiteral("查看详单") : QStringLiteral("查看汇总"));
    for (QPushButton* b : {m_btnAdd, m_btnModify, m_btnDelete})
        b->setEnabled(!m_summaryShown);
}

void CDlgObjsManage::OnExport()
{
    if (m_summaryShown)
        m_summary->ExportToExcel(QStringLiteral("物品汇总"), QStringLiteral("sheet1"));
    else
        m_detail->ExportToExcel(QStringLiteral("物品详单"), QStringLiteral("sheet1"));
}

void CDlgObjsManage::PlaceGrids()
{
    // QRect::bottom is the last row inside the rectangle, hence the +1. Buttons at 8 with height
    // 26 end at 33, so the grids start at 42. qMax stops a small window from giving negative
    // sizes.
    const int top = m_btnAdd->geometry().bottom() + 1 + 8;
    const QRect area(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
    m_detail->setGeometry(area);
    if (m_summary)
        m_summary->setGeometry(area);
}

void CDlgObjsManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PlaceGrids();
}

std::unique_ptr<QWidget> CreateObjsManagePage(QWidget* parent)
{
    return std::make_unique<CDlgObjsManage>(parent);
}
