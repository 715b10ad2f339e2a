/*
 * Edits one book copy in a dialog that adds, modifies or only shows it. The form is filled from
 * the record, then again piece by piece as the publishers, categories, shelves and dictionaries
 * arrive as events. A web look-up or the camera can supply fields and cover; ReadForm gathers the
 * widgets and picker choices for the save. Background work reports through event(), and a serial
 * number sorts out answers to an earlier search. On success OnSave plans the cover, starts its
 * upload if needed, tells the caller through onAdded or onUpdated, and clears the form.
 */
#include "library/catalogue/dlgbookinfoedit.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "library/libraryservice.h"
#include "library/catalogue/bookpreload.h"
#include "library/catalogue/covercamera.h"
#include "platform/filedialog.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "ui/fieldlimits.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/comboboxtree.h"
#include "ui/cstmcombobox.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVideoWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include <map>

namespace {

// The drop lists' labels, by dictionary kind.
const char16_t* const kVariantLabels[6] = {u"馆藏类型:", u"出版周期:", u"书刊语言:",
                                           u"书刊附件:", u"载体形态:", u"出版版次:"};

// Null without a session cache, so callers test the pointer before they walk the list.
const RecordList<PublisherRec>* CachedPublishers()
{
    return Session().HasCache() ? &Session().Cache().publishers : nullptr;
}

// The result may be null; the fill methods then leave their list without entries.
BranchCache* Branch(int branchId)
{
    return Session().HasCache() ? Session().Cache().FindBranch(branchId) : nullptr;
}

} // namespace

// In Add mode the passed copy is ignored and m_pRec stays null. Otherwise the record is kept by
// pointer, not copied, and a save in Modify mode writes into it, so it must outlive the dialog.
CDlgBookInfoEdit::CDlgBookInfoEdit(LibBookRec* copy, BookEditMode mode, QWidget* parent)
    : QDialog(parent), m_strUploadUrl(CoverUploadUrl()), m_pRec(mode == BookEditMode::Add ? nullptr : copy),
      m_mode(mode)
{
    // Modify or View without a record becomes Add. From here on a mode other than Add implies a
    // non-null m_pRec, which the code below dereferences without a test.
    if (m_mode != BookEditMode::Add && !m_pRec)
        m_mode = BookEditMode::Add;
    if (Session().HasCache()) {
        m_nBranchId = Session().Cache().curBranchId;
        m_nCompId = Session().Cache().companyId;
    }
    // The controls must exist before the title, the picture and the record are put into them.
    BuildControls();
    ApplyWindowBackground(this);
    setWindowTitle(BookEditTitle(m_mode));
    m_btnSave->setEnabled(m_mode != BookEditMode::View);
    m_chkBlank->setChecked(CfgEditFillEmptyOnly());
    if (m_mode != BookEditMode::Add)
        m_strShownPic = m_pRec->CoverFileName(BookPictureFolder());
    ShowPicture(m_strShownPic);
    ShowRecord();
    QDir().mkpath(BookThumbnailFolder());
    // The preload answers with events that event() passes to OnLoadStage. Without a cache, or when
    // PreloadNeedsOf returns nothing, no load is started here.
    if (Session().HasCache())
        if (const auto needs = PreloadNeedsOf(Session().Cache(), m_nBranchId))
            StartBookEditPreload(m_registration.Handle(), *needs);
}

CDlgBookInfoEdit::~CDlgBookInfoEdit()
{
    // Searches still running end at their next book; what they post finds no window.
    if (m_race)
        m_race->stopped = true;
    // The result rows refer to records in m_results, a member that is destroyed before QDialog
    // deletes the child grid, so the rows are removed first.
    m_gridResults->RemoveAll();
}

int CDlgBookInfoEdit::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Lays the controls out on one grid, with row counting downwards, and connects them. The widgets
// are children of the dialog, so Qt deletes them with it.
void CDlgBookInfoEdit::BuildControls()
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    const auto label = [&](const QString& text, int r, int c) { grid->addWidget(new QLabel(text, this), r, c); };
    // Puts the label in column c and the edit in column c + 1, stretched over span columns. For
    // the title, c = 0 and span = 3 fill columns 1 to 3.
    const auto edit = [&](const char16_t* text, int r, int c, int span = 1) {
        label(QString::fromUtf16(text), r, c);
        auto* e = new QLineEdit(this);
        grid->addWidget(e, r, c + 1, 1, span);
        return e;
    };

    m_editTitle = edit(u"图书名:", row, 0, 3);
    m_editIsbn = edit(u"ISBN:", row, 4);
    // An ISBN's thirteen digits.
    MakeRoomFor(m_editIsbn, {QStringLiteral("0000000000000")});
    ++row;
    m_editBarcode = edit(u"自编条码:", row, 0);
    m_chkAuto = new QCheckBox(QStringLiteral("自动"), this);
    grid->addWidget(m_chkAuto, row, 2);
    m_editSeries = edit(u"丛编名:", row, 4);
    ++row;
    m_editAuthor = edit(u"作者:", row, 0);
    m_editPubDate = edit(u"出版日期:", row, 2);
    m_editKeywords = edit(u"关键词:", row, 4);
    ++row;
    label(QStringLiteral("分类:"), row, 0);
    m_cmbCategory = new CCstmComboBox(this);
    grid->addWidget(m_cmbCategory, row, 1);
    label(QStringLiteral("适读年龄:"), row, 2);
    m_cmbReadAge = new QComboBox(this);
    for (int i = 0; i < kReadAgeCount; ++i)
        m_cmbReadAge->addItem(ReadAgeText(i));
    grid->addWidget(m_cmbReadAge, row, 3);
    label(QStringLiteral("出版社:"), row, 4);
    m_cmbPress = new CCombGrid(this);
    grid->addWidget(m_cmbPress, row, 5);
    auto* btnAddPress = new QPushButton(QStringLiteral("+"), this);
    btnAddPress->setAutoDefault(false);
    grid->addWidget(btnAddPress, row, 6);
    ++row;
    label(QStringLiteral("书架:"), row, 0);
    m_cmbShelf = new CComboBoxTree(this);
    grid->addWidget(m_cmbShelf, row, 1);
    m_editPrice = edit(u"定价:", row, 2);
    m_editDiscount = edit(u"折扣:", row, 4);
    ++row;
    m_editIssn = edit(u"国际ISSN:", row, 0);
    m_editCn = edit(u"国内CN:", row, 2);
    m_editSponsor = edit(u"主办单位:", row, 4);
    ++row;
    // Six lists in two rows of three label and list pairs. For k = 4, r is row + 1 and c is 2, so
    // the label stands in column 2 and the list in column 3.
    for (int k = 0; k < 6; ++k) {
        const int r = row + k / 3;
        const int c = (k % 3) * 2;
        label(QString::fromUtf16(kVariantLabels[k]), r, c);
        m_cmbVariants[static_cast<std::size_t>(k)] = new QComboBox(this);
        grid->addWidget(m_cmbVariants[static_cast<std::size_t>(k)], r, c + 1);
    }
    row += 2;
    m_editRemark = edit(u"备注:", row, 0, 5);
    ++row;
    label(QStringLiteral("简介:"), row, 0);
    m_editSummary = new QPlainTextEdit(this);
    grid->addWidget(m_editSummary, row, 1, 1, 5);
    ++row;
    m_cover = new QLabel(QStringLiteral("封面"), this);
    m_cover->setFixedSize(120, 160);
    m_cover->setAlignment(Qt::AlignCenter);
    m_cover->setFrameShape(QFrame::Box);
    // The picture is stretched to the fixed 120 by 160 box, whatever its own size.
    m_cover->setScaledContents(true);
    m_cover->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; the mouse press reaches OnChooseCover through eventFilter.
    m_cover->installEventFilter(this);
    grid->addWidget(m_cover, 0, 7, 6, 1);
    m_btnCamOpen = new QPushButton(QStringLiteral("开"), this);
    m_btnCamSet = new QPushButton(QStringLiteral("设"), this);
    m_btnCamGrab = new QPushButton(QStringLiteral("抓"), this);
    auto* cam = new QHBoxLayout;
    for (QPushButton* b : {m_btnCamOpen, m_btnCamSet, m_btnCamGrab}) {
        b->setAutoDefault(false);
        // One character each: at a button's usual width the row widened the editor past the
        // cover by a hundred pixels.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
        cam->addWidget(b);
    }
    m_cmbCamera = new QComboBox(this);
    grid->addLayout(cam, 6, 7);
    // Under the cover box, in its column: switching the camera on must not widen the editor
    // past a small screen.
    grid->addWidget(m_cmbCamera, 7, 7);
    m_camera = std::make_unique<CCoverCamera>(this);
    m_camera->Preview()->setFixedSize(m_cover->size());
    grid->addWidget(m_camera->Preview(), 8, 7, 4, 1, Qt::AlignTop);
    m_cmbCamera->hide();

    m_editLookup = edit(u"ISBN或书名:", row, 0, 3);
    m_btnLookup = new QPushButton(QStringLiteral("搜索参数"), this);
    grid->addWidget(m_btnLookup, row, 4);
    m_chkBlank = new QCheckBox(QStringLiteral("仅替换空参数"), this);
    grid->addWidget(m_chkBlank, row, 5);
    ++row;
    m_chkClose = new QCheckBox(QStringLiteral("保存后关闭"), this);
    m_chkClose->setChecked(true);
    grid->addWidget(m_chkClose, row, 0, 1, 2);
    m_btnSave = new QPushButton(QStringLiteral("保存"), this);
    m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
    m_btnSave->setAutoDefault(false);
    m_btnCancel->setAutoDefault(false);
    grid->addWidget(m_btnSave, row, 4);
    grid->addWidget(m_btnCancel, row, 5);
    ++row;
    m_gridResults = new CFilterBarGridCtrl(20, this);
    m_gridResults->Create(QRect(0, 0, 600, 160), this, 20);
    m_resultRows = std::make_unique<CRecordRows<BookLookupResult>>(*m_gridResults);
    const std::pair<const char16_t*, int> resultColumns[] = {
        {u"序号", 20}, {u"ISBN", 60}, {u"图书名称", 100}, {u"作者", 60}, {u"定价", 40}, {u"出版社", 60}, {u"简介", 150},
    };
    for (const auto& [name, width] : resultColumns)
        m_gridResults->AddColumn(QString::fromUtf16(name), width);
    m_gridResults->EnableColumnAutoSize(true);
    m_gridResults->setMinimumHeight(160);
    grid->addWidget(m_gridResults, row, 0, 1, 8);
    // Enter in an edit starts a look-up, never a save.
    m_btnLookup->setDefault(true);

    // The pickers need their popup parts before columns are set here and before the fill methods
    // use them.
    m_cmbShelf->InitTree(0);
    m_cmbCategory->InitPopup();
    m_cmbCategory->m_nDropWidth = 300;
    m_cmbPress->InitGrid();
    m_cmbPress->m_pGrid->SetColumns({QStringLiteral("出版社名称"), QStringLiteral("出版社简拼"),
                                     QStringLiteral("出版社代码"), QStringLiteral("所在城市")});
    m_cmbPress->m_nDropWidth = 400;

    // These fields react to a double click in eventFilter: the price goes back to 0, the others
    // are emptied.
    for (QWidget* w : std::initializer_list<QWidget*>{m_editPrice, m_editAuthor, m_editTitle, m_editSummary})
        w->installEventFilter(this);
    // Mouse events over a QPlainTextEdit go to its viewport, so a filter on the edit alone would
    // miss the double click.
    m_editSummary->viewport()->installEventFilter(this);

    connect(m_btnSave, &QPushButton::clicked, this, &CDlgBookInfoEdit::OnSave);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnLookup, &QPushButton::clicked, this, &CDlgBookInfoEdit::OnSearch);
    connect(m_btnCamOpen, &QPushButton::clicked, this, &CDlgBookInfoEdit::OnCameraToggle);
    connect(m_btnCamSet, &QPushButton::clicked, this, &CDlgBookInfoEdit::OnCameraFormat);
    connect(m_btnCamGrab, &QPushButton::clicked, this, &CDlgBookInfoEdit::OnGrab);
    // The devices are listed afresh and may be fewer than when the box was filled, so the index is
    // checked before use. With the camera off, a choice here starts nothing.
    connect(m_cmbCamera, &QComboBox::activated, this, [this](int index) {
        const QList<QCameraDevice> devices = CCoverCamera::Devices();
        if (m_camera->IsOn() && index >= 0 && index < devices.size())
            m_camera->Start(devices[index]);
    });
    connect(m_gridResults->View()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgBookInfoEdit::OnResultSelChanged);
    // Ticking the box locks the barcode edit and stores the setting at once, without waiting for a
    // save.
    connect(m_chkAuto, &QCheckBox::toggled, this, [this](bool on) {
        m_editBarcode->setEnabled(!on);
        CfgWriteSysAutoBookId(on);
    });
    // A picked row gives the choice its publisher id. If no record is attached, the earlier choice
    // is put back into the box.
    connect(m_cmbPress, &CCombGrid::selEndOk, this, [this] {
        if (const auto* p = static_cast<const PublisherRec*>(m_cmbPress->m_pSelData))
            m_press = {p->ps_uId, p->ps_strName};
        m_cmbPress->SetText(m_press.text);
    });
    // Typing drops the id to 0, so the save works from the name and not from the publisher picked
    // before.
    connect(m_cmbPress, &CCombGrid::editChange, this, [this](const QString& text) { m_press = {0, text}; });
    // Closing the list without a pick keeps the choice if the text still matches it. Otherwise the
    // text counts as typed, with id 0, and the attached record is let go only when no cached
    // publisher bears exactly that name.
    connect(m_cmbPress, &CCombGrid::selEndCancel, this, [this] {
        const QString typed = m_cmbPress->GetText();
        if (m_press.id != 0 && typed == m_press.text)
            return;
        bool known = false;
        if (const auto* list = CachedPublishers())
            for (const auto& p : *list)
                known = known || p->ps_strName == typed;
        if (!known)
            m_cmbPress->m_pSelData = nullptr;
        m_press = {0, typed};
    });
    // A category is identified by its code, which is held in the text part of the choice; the id
    // part stays 0. The readable name is kept separately in m_strCategoryName.
    connect(m_cmbCategory, &CCstmComboBox::selChange, this, [this] {
        if (const auto* c = static_cast<const BookClsRec*>(m_cmbCategory->m_pSelData)) {
            m_category = {0, c->bkCls_strId};
            m_strCategoryName = c->bkCls_strName;
        }
    });
    // textEdited fires for the user's typing but not for setText, so filling the box from code
    // cannot wipe the category. Only an empty or blank box removes it; other typed text leaves the
    // picked code in force.
    connect(m_cmbCategory->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.trimmed().isEmpty()) {
            m_category = {};
            m_strCategoryName.clear();
            m_cmbCategory->m_pSelData = nullptr;
        }
    });
}

// Runs in the constructor and, outside Add mode, once more when the preload is done, so that the
// record's publisher, category, shelf and dictionary values are matched against the filled lists.
void CDlgBookInfoEdit::ShowRecord()
{
    {
        // Showing the setting is no choice of the user's: nothing is written.
        const QSignalBlocker quiet(m_chkAuto);
        // The automatic barcode is offered only for a new copy, so the box is unticked in the
        // other modes whatever the setting says.
        m_chkAuto->setChecked(m_mode == BookEditMode::Add && CfgSysAutoBookId());
    }
    if (m_mode != BookEditMode::Add) {
        RecordToForm(*m_pRec);
        m_chkAuto->hide();
    }
    // Set by hand, because the toggled handler that normally does this was blocked above.
    m_editBarcode->setEnabled(!m_chkAuto->isChecked());
    m_btnCamSet->setEnabled(false);
    m_btnCamGrab->setEnabled(false);
    m_editLookup->setFocus();
}

// FormFromRecord turns the record into form values and this method spreads them over the widgets.
// The pickers go through their Show methods, which also set the choice members that ReadForm reads
// back.
void CDlgBookInfoEdit::RecordToForm(const LibBookRec& rec)
{
    const BookForm f = FormFromRecord(rec);
    m_editBarcode->setText(f.barcode);
    m_editTitle->setText(f.title);
    m_editKeywords->setText(f.keywords);
    m_editAuthor->setText(f.author);
    m_editSeries->setText(f.series);
    m_editPubDate->setText(f.pubDate);
    m_editIssn->setText(f.issn);
    m_editCn->setText(f.cn);
    m_editSponsor->setText(f.sponsor);
    m_editPrice->setText(f.price);
    m_editDiscount->setText(f.discount);
    m_cmbReadAge->setCurrentIndex(f.readAge);
    m_editRemark->setText(f.remark);
    m_editSummary->setPlainText(f.summary);
    m_editIsbn->setText(f.isbn);
    m_strHiddenIsbn = f.hiddenIsbn;
    m_editLookup->setText(f.lookupText);
    // Remembered beyond this call: FillVariants selects from it when a list arrives later, and
    // ReadForm falls back on it when a list stays empty.
    m_variantsOfRecord = f.variants;
    ShowPress(f.press);
    ShowCategory(f.category.text, f.categoryName);
    ShowShelf(f.shelf);
    for (int k = 0; k < 6; ++k)
        SelectVariant(k, f.variants[static_cast<std::size_t>(k)]);
}

// The reverse of RecordToForm. Plain fields come from the widgets, while category, shelf and a
// picked publisher come from members, since their boxes show only a name.
BookForm CDlgBookInfoEdit::ReadForm() const
{
    BookForm f;
    f.barcode = m_editBarcode->text();
    // The tick counts in Add mode only.
    f.autoBarcode = m_mode == BookEditMode::Add && m_chkAuto->isChecked();
    f.title = m_editTitle->text().trimmed();
    f.isbn = m_editIsbn->text();
    f.hiddenIsbn = m_strHiddenIsbn;
    f.series = m_editSeries->text();
    f.author = m_editAuthor->text().trimmed();
    f.pubDate = m_editPubDate->text();
    f.keywords = m_editKeywords->text();
    f.category = m_category;
    f.categoryName = m_strCategoryName;
    f.readAge = m_cmbReadAge->currentIndex();
    // A non-zero id means a publisher known to the session. Otherwise the box's present text is
    // taken with id 0.
    f.press = m_press.id != 0 ? m_press : BookChoice{0, m_cmbPress->GetText()};
    f.shelf = m_shelf;
    f.price = m_editPrice->text();
    f.discount = m_editDiscount->text();
    f.summary = m_editSummary->toPlainText();
    f.remark = m_editRemark->text();
    f.issn = m_editIssn->text();
    f.cn = m_editCn->text();
    f.sponsor = m_editSponsor->text();
    // An empty list and a list without a selection mean different things: the first keeps the
    // record's value, the second saves an empty choice. A selected entry gives its id and its
    // text.
    for (std::size_t k = 0; k < 6; ++k) {
        const QComboBox* list = m_cmbVariants[k];
        if (list->count() == 0)
            f.variants[k] = m_variantsOfRecord[k]; // the list never came: the record keeps its value
        else if (list->currentIndex() < 0)
            f.variants[k] = {};
        else
            f.variants[k] = {list->currentData().toInt(), list->currentText()};
    }
    return f;
}

// Gathers the input, lets the service check and store it, and only after success touches the
// caller's record, the cover and the form. The early returns for a failed check or connection
// leave the form filled, so the user can correct it and save again.
void CDlgBookInfoEdit::OnSave()
{
    if (m_mode == BookEditMode::View)
        return;
    const BookEditRules rules = BookEditRules::FromCfg();
    CfgWriteEditFillEmptyOnly(m_chkBlank->isChecked());
    BookSaveInput in;
    in.form = ReadForm();
    in.mode = m_mode;
    // The form does not hold the whole record, so the save starts from the existing copy. In Add
    // mode it starts from a default record.
    if (m_pRec)
        in.record = *m_pRec;
    in.branchId = m_nBranchId;
    in.companyId = m_nCompId;
    in.operatorId = Session().User().uTeacherId;
    // A remembered path alone is not enough; the file must still be on disk.
    in.hasCover = !m_strShownPic.isEmpty() && QFileInfo::exists(m_strShownPic);
    const BookSaveOutcome saved = CLibraryService(this).SaveBook(std::move(in), rules);
    const ActResult& result = saved.result;
    if (result.step == ActStep::Check) {
        ShowMessageBox(result.message.text, result.message.caption, result.message.flags);
        return;
    }
    if (result.step == ActStep::Connect) {
        ShowMessageBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("保存失败"), MB_OK);
        return;
    }
    // Failures past the check and the connection close the dialog as cancelled when 保存后关闭 is
    // ticked; otherwise it stays open with its contents.
    if (!result.Ok()) {
        ShowMessageBox(saved.error, saved.caption, MB_OK);
        if (m_chkClose->isChecked())
            reject();
        return;
    }
    if (PublisherRec* p = saved.addedPublisher) {
        // The picker's row points at the publisher as the session holds it.
        m_cmbPress->m_pGrid->AddRow({p->ps_strName, p->ps_strJianPin, p->ps_strIsbn, p->ps_strCity}, p, p->ps_uId);
        // From now on the choice carries the new id, so another save from the open dialog refers
        // to this publisher instead of a typed name.
        m_press = {p->ps_uId, p->ps_strName};
        m_cmbPress->m_pSelData = p;
    }
    // The cover comes after the save because its plan is made from the saved record. If the copy
    // fails, the book stays saved, a message appears and no upload is started.
    const CoverPlan cover = PlanCover(saved.record, m_strShownPic, m_bCoverChanged, saved.titleHadPicture);
    if (!ApplyCoverCopy(cover, m_strShownPic))
        ShowMessageBox(QStringLiteral("封面图片保存失败"), kTipCaption, MB_OK);
    else if (cover.upload)
        StartCoverUpload(m_registration.Handle(), {saved.record.lbk_uPubBkId, cover.coverFile, m_strUploadUrl});

    // Modify overwrites the caller's record in place before onUpdated runs, so pointers to it stay
    // valid and show the new values. Add hands a new record, with its ownership, to onAdded.
    if (m_mode == BookEditMode::Modify) {
        *m_pRec = saved.record;
        if (onUpdated)
            onUpdated(*m_pRec);
    } else if (onAdded) {
        onAdded(std::make_unique<LibBookRec>(saved.record));
    }
    // Clearing comes after the callbacks and the cover step, which still needed the shown picture
    // and its flag.
    ClearAfterSave();
    if (m_chkClose->isChecked())
        accept();
}

// Empties what belongs to a single title. Barcode, series, date, category, publisher, shelf,
// discount, remark and the dictionary lists keep their values for the next entry if the dialog
// stays open.
void CDlgBookInfoEdit::ClearAfterSave()
{
    for (QLineEdit* e : {m_editTitle, m_editIssn, m_editKeywords, m_editAuthor, m_editIsbn})
        e->clear();
    m_editPrice->setText(QStringLiteral("0"));
    m_editSummary->clear();
    m_strHiddenIsbn.clear();
    // Path and flag are reset together; otherwise the next book saved from the open dialog would
    // be given the cover of this one.
    m_strShownPic.clear();
    m_bCoverChanged = false;
    ShowPicture(QString());
}

// Only draws; callers set m_strShownPic themselves. An empty path, a missing file and an
// unreadable image all end in the placeholder text.
void CDlgBookInfoEdit::ShowPicture(const QString& path)
{
    const QPixmap pic = path.isEmpty() || !QFileInfo::exists(path) ? QPixmap() : QPixmap(path);
    if (pic.isNull()) {
        m_cover->setPixmap(QPixmap());
        // A QLabel holds either text or a pixmap: setting one replaces the other.
        m_cover->setText(QStringLiteral("封面"));
    } else {
        m_cover->setPixmap(pic);
    }
}

void CDlgBookInfoEdit::OnChooseCover()
{
    FileDialogRequest req;
    req.title = QStringLiteral("加载封面图片");
    req.defaultName = QStringLiteral("文件名");
    req.defaultExt = QStringLiteral("Jpg");
    req.filter = QStringLiteral("JPG Files(*.Jpg)|*.Jpg||");
    const QString chosen = RunFileDialog(req);
    if (chosen.isEmpty())
        return;
    // The chosen file is copied to a temporary picture, and from then on the form works with that
    // copy. The final cover file is written only by a successful save.
    QDir().mkpath(BookPictureFolder());
    const QString tmp = BookTempPictureFile();
    // If the user picks the temporary file itself, removing it first would destroy the source, so
    // the copy is skipped.
    if (QFileInfo(chosen).absoluteFilePath() != QFileInfo(tmp).absoluteFilePath()) {
        // QFile::copy does not overwrite an existing file, so the former temporary picture has to
        // go first.
        QFile::remove(tmp);
        if (!QFile::copy(chosen, tmp))
            return;
    }
    m_strShownPic = tmp;
    m_bCoverChanged = true;
    ShowPicture(tmp);
}

// ---- web look-up ----

void CDlgBookInfoEdit::OnSearch()
{
    // One search at a time: a second start while one runs is ignored.
    if (Searching())
        return;
    DeleteFolderContents(BookThumbnailFolder());
    // The old rows go before the new search begins, so the grid never mixes the books of two
    // searches.
    ClearResults();
    // A helper of the previous search may still be at work. It is told to stop through the race
    // object it shares, and the new search gets an object of its own, so stopping one leaves the
    // other alone.
    if (m_race)
        m_race->stopped = true;
    m_race = std::make_shared<LookupRace>();
    m_nSearchCount = 0;
    // Results, ends and thumbnails carry the serial they were started with. After a step from 4 to
    // 5, an event still queued with serial 4 is ignored.
    ++m_nSearchSerial;
    UpdateSearchButtons();
    StartBookLookup({m_registration.Handle(), m_nSearchSerial, m_editLookup->text(), BookThumbnailFolder(),
                     BookLookupAddresses::FromSettings(), m_race});
}

// The applied pointer and the grid rows refer to records in m_results, so both are dropped before
// the records are destroyed.
void CDlgBookInfoEdit::ClearResults()
{
    m_pApplied = nullptr;
    m_resultRows->Clear();
    m_results.clear();
}

// Saving is locked while a search runs, since arriving results still change the form. In View mode
// it stays locked afterwards too.
void CDlgBookInfoEdit::UpdateSearchButtons()
{
    const bool over = !Searching();
    m_btnLookup->setText(over ? QStringLiteral("搜索") : QStringLiteral("正在搜索…"));
    m_btnLookup->setEnabled(over);
    m_btnSave->setEnabled(over && m_mode != BookEditMode::View);
    // Cancel stays: the searches hold nothing of the form, and a dead service must not keep it open.
}

void CDlgBookInfoEdit::OnLookupResult(const LookupBook& found)
{
    if (found.serial != m_nSearchSerial || !found.book)
        return;
    // The book is copied out of the event into its own allocation. Its address therefore stays the
    // same when the vector grows, which the rows, m_pApplied and a running thumbnail download rely
    // on.
    m_results.push_back(std::make_unique<BookLookupResult>(*found.book));
    BookLookupResult* r = m_results.back().get();
    // The row count is read before the row is added, so the first book gets number 1.
    m_resultRows->Add(*r, LookupResultTexts(*r, m_gridResults->GetRowCount() + 1));
    // The first book to arrive fills the form at once; later ones wait until the user selects
    // their row.
    if (m_gridResults->GetRowCount() == 1)
        ApplyLookupResult(*r);
}

void CDlgBookInfoEdit::OnLookupEnd(const LookupEnd& end)
{
    // Ends of an earlier search, or of one already counted as over, change nothing.
    if (end.serial != m_nSearchSerial || !Searching())
        return;
    ++m_nSearchCount;
    m_editLookup->clear();
    // Once there are rows, the first end is enough: the count goes straight to 2, so the user need
    // not wait for a slower search before saving.
    if (m_gridResults->GetRowCount() > 0)
        m_nSearchCount = 2;
    UpdateSearchButtons();
    // An end without books is not reported while another search may still find some; the message
    // needs both no search running and an empty grid.
    if (!Searching() && m_gridResults->GetRowCount() == 0)
        ShowMessageBox(QStringLiteral("没找到该图书，请手动录入"), kTipCaption, MB_OK);
}

void CDlgBookInfoEdit::OnResultSelChanged()
{
    // A cleared selection gives a negative row; the form then keeps the values last applied.
    const int row = m_gridResults->GetCurSelRow();
    if (row < 0)
        return;
    if (const BookLookupResult* r = m_resultRows->At(row))
        ApplyLookupResult(*r);
}

void CDlgBookInfoEdit::ApplyLookupResult(const BookLookupResult& result)
{
    // Starts from what the form shows now, so edits made since the search count when 仅替换空参数 is
    // ticked. Only the fields written back below can change on screen.
    BookForm f = ReadForm();
    ApplyLookupToForm(f, result, m_chkBlank->isChecked(), m_mode == BookEditMode::Add);
    m_editTitle->setText(f.title);
    m_editAuthor->setText(f.author);
    // A publisher name that came with the book is taken as typed, so the form saves what it shows:
    // the save finds a known publisher of that name or adds it.
    if (f.press.text != ReadForm().press.text)
        ShowPress({0, f.press.text});
    m_editSummary->setPlainText(f.summary);
    m_editKeywords->setText(f.keywords);
    m_editIsbn->setText(f.isbn);
    m_editPubDate->setText(f.pubDate);
    m_editPrice->setText(f.price);
    // Remembered so that a thumbnail arriving later is shown only if this book is still the
    // applied one.
    m_pApplied = &result;
    // A thumbnail already on disk is shown at once. Otherwise its download starts with the address
    // of result as its mark, so result must be an element of m_results and not a temporary.
    if (!result.thumbFile.isEmpty()) {
        m_strShownPic = result.thumbFile;
        ShowPicture(m_strShownPic);
    } else if (!result.picUrl.isEmpty()) {
        // Fetched off the window thread; shown when it comes and this row is still the one applied.
        StartThumbnailDownload(m_registration.Handle(), m_nSearchSerial, &result, result.picUrl, BookThumbnailFolder());
    }
}

// Finds the book by comparing addresses and never follows thumb.target, which may point to a book
// already removed. The serial test comes first, since a new book could lie at an old address.
void CDlgBookInfoEdit::OnThumbnail(const LookupThumbnail& thumb)
{
    if (thumb.serial != m_nSearchSerial || thumb.file.isEmpty())
        return;
    for (const auto& r : m_results) {
        if (r.get() != thumb.target)
            continue;
        // Kept with the book even when another row is applied, so selecting this row later needs
        // no second download.
        r->thumbFile = thumb.file;
        if (m_pApplied == r.get()) {
            m_strShownPic = thumb.file;
            ShowPicture(m_strShownPic);
        }
    }
}

// ---- cover camera ----

void CDlgBookInfoEdit::OnCameraToggle()
{
    // The same button switches on and off; turning off also hides the device list and locks the
    // two buttons that need a running camera.
    if (m_camera->IsOn()) {
        m_camera->Stop();
        m_cmbCamera->hide();
        m_btnCamOpen->setText(QStringLiteral("开"));
        m_btnCamSet->setEnabled(false);
        m_btnCamGrab->setEnabled(false);
        return;
    }
    const QList<QCameraDevice> devices = CCoverCamera::Devices();
    m_cmbCamera->clear();
    for (const QCameraDevice& d : devices)
        m_cmbCamera->addItem(d.description());
    // The device list appears only when there is a choice, that is, with two or more cameras.
    m_cmbCamera->setVisible(devices.size() > 1);
    // For an empty list value(0) returns a null device instead of failing, and Start then reports
    // that there is no camera.
    if (!m_camera->Start(devices.value(0)))
        ShowMessageBox(QStringLiteral("没有找到摄像头"), kTipCaption, MB_OK);
    m_btnCamOpen->setText(QStringLiteral("关"));
    m_btnCamSet->setEnabled(true);
    m_btnCamGrab->setEnabled(true);
}

void CDlgBookInfoEdit::OnCameraFormat()
{
    if (!m_camera->IsOn())
        return;
    // The camera can be switched on without a device behind it, so this is tested separately from
    // IsOn.
    if (!m_camera->HasCamera()) {
        ShowMessageBox(QStringLiteral("没有找到摄像头"), kTipCaption, MB_OK);
        return;
    }
    // Each entry carries its format as data, so the choice does not depend on the entry's text or
    // position. A menu closed without a choice returns null and the format stays.
    QMenu menu(this);
    for (const QCameraFormat& f : m_camera->Device().videoFormats())
        menu.addAction(CameraFormatText(f))->setData(QVariant::fromValue(f));
    if (const QAction* chosen = menu.exec(m_btnCamSet->mapToGlobal(QPoint(0, m_btnCamSet->height()))))
        m_camera->SetFormat(chosen->data().value<QCameraFormat>());
}

void CDlgBookInfoEdit::OnGrab()
{
    if (!m_camera->IsOn())
        return;
    const QImage frame = m_camera->LastFrame();
    if (frame.isNull()) {
        // Nothing to grab: the cover stays as it was.
        ShowMessageBox(QStringLiteral("摄像头还没有画面，无法抓取"), kTipCaption, MB_OK);
        return;
    }
    // The file to write depends on the mode and, outside Add, on the record.
    const QString target = CameraGrabTarget(m_mode, m_pRec);
    if (target.isEmpty())
        return; // a copy without a title has no cover file
    // The frame is saved for the size of the cover box. Path and flag change only after success,
    // so a failed write leaves the form with its previous cover.
    if (!SaveCoverFrame(frame, m_cover->size(), target)) {
        ShowMessageBox(QStringLiteral("封面图片保存失败"), kTipCaption, MB_OK);
        return;
    }
    m_bCoverChanged = true;
    m_strShownPic = target;
    ShowPicture(target);
}

// ---- pickers ----

void CDlgBookInfoEdit::ShowPress(const BookChoice& press)
{
    // Takes the choice as given, then looks for its id among the picker's rows. A hit attaches the
    // record and replaces the passed text with the publisher's present name; with id 0 or no hit,
    // the given text is shown.
    m_press = press;
    m_cmbPress->m_pSelData = nullptr;
    CPopupGridCtrl* rows = m_cmbPress->m_pGrid.get();
    for (int r = 0; rows && press.id != 0 && r < rows->rowCount(); ++r)
        if (rows->FirstCellData(r) == press.id) {
            m_cmbPress->m_pSelData = rows->RowData(r);
            if (const auto* p = static_cast<const PublisherRec*>(rows->RowData(r)))
                m_press.text = p->ps_strName;
        }
    m_cmbPress->SetText(m_press.text);
}

// Shows a category by code. If the tree has the code, its name replaces the passed one; if not,
// the passed name stays visible and the code is still kept for saving.
void CDlgBookInfoEdit::ShowCategory(const QString& code, const QString& name)
{
    m_category = {0, code};
    m_strCategoryName = name;
    m_cmbCategory->m_pSelData = nullptr;
    if (!code.isEmpty() && m_cmbCategory->m_pPopup) {
        QTreeWidget* tree = m_cmbCategory->m_pPopup->Tree();
        if (QTreeWidgetItem* item = m_cmbCategory->m_pPopup->FindTreeItem(tree->topLevelItem(0), code)) {
            m_cmbCategory->m_pSelData = CPopupDlgCtrl::ItemRecord(item);
            m_strCategoryName = CPopupDlgCtrl::ItemName(item);
        }
    }
    m_cmbCategory->SetText(m_strCategoryName);
}

// An id of 0 means no shelf and empties the box. Otherwise the shelf becomes the only entry, which
// works before the shelves are loaded.
void CDlgBookInfoEdit::ShowShelf(const BookChoice& shelf)
{
    m_shelf = shelf;
    m_cmbShelf->clear();
    if (shelf.id != 0)
        m_cmbShelf->addItem(shelf.text);
    m_cmbShelf->SetText(shelf.id != 0 ? shelf.text : QString());
}

void CDlgBookInfoEdit::SelectVariant(int kind, const BookChoice& value)
{
    QComboBox* list = m_cmbVariants[static_cast<std::size_t>(kind)];
    // Attachments are matched by their text, the other kinds by id. With no match the index is -1
    // and the list shows nothing selected.
    const int at = kind == kVarAttachment ? list->findText(value.text) : list->findData(value.id);
    list->setCurrentIndex(at);
}

// Rebuilds the picker from the session's publishers. The rows keep plain pointers to the cached
// records, which must live as long as the rows do.
void CDlgBookInfoEdit::FillPublishers()
{
    CPopupGridCtrl* rows = m_cmbPress->m_pGrid.get();
    rows->RemoveAll();
    QStringList names;
    if (const auto* list = CachedPublishers())
        for (const auto& p : *list) {
            rows->AddRow({p->ps_strName, p->ps_strJianPin, p->ps_strIsbn, p->ps_strCity}, p.get(), p->ps_uId);
            names << p->ps_strName;
        }
    // The publishers are every company's: a long name of another's must not widen the editor
    // past a small screen.
    MakeRoomFor(m_cmbPress, names, 180);
    rows->AdjustColumns();
    const int rowHeight = rows->verticalHeader()->defaultSectionSize();
    // Grows with the rows up to 300 pixels. With rows 24 pixels high, 5 publishers give 5 * 24 +
    // 50 = 170, while 11 would give 314 and are cut to 300.
    m_cmbPress->m_nDropHeight = std::min(rows->rowCount() * rowHeight + 50, 300);
    // In Add mode without a picked publisher the box is left alone, so text typed while the list
    // was loading survives.
    if (m_mode != BookEditMode::Add || m_press.id != 0)
        ShowPress(m_press);
}

void CDlgBookInfoEdit::FillVariants(int kind)
{
    const BranchCache* branch = Branch(m_nBranchId);
    QComboBox* list = m_cmbVariants[static_cast<std::size_t>(kind)];
    list->clear();
    // The list then stays empty, which ReadForm takes as a reason to keep the record's own value.
    if (!branch)
        return;
    for (const auto& v : branch->variants[static_cast<std::size_t>(kind)])
        list->addItem(v->var_strName, v->var_uId);
    // QComboBox selects the first entry added to an empty list by itself; without this line a new
    // book would silently get that value.
    list->setCurrentIndex(-1);
    if (m_mode != BookEditMode::Add)
        SelectVariant(kind, m_variantsOfRecord[static_cast<std::size_t>(kind)]);
}

void CDlgBookInfoEdit::FillCategories()
{
    const BranchCache* branch = Branch(m_nBranchId);
    CPopupDlgCtrl* popup = m_cmbCategory->m_pPopup.get();
    popup->Tree()->clear();
    QTreeWidgetItem* root = popup->InsertItem(nullptr, QString(), QStringLiteral("图书分类"), nullptr);
    QStringList names;
    if (branch)
        for (const auto& c : branch->categories) {
            // A parent is found only if it was inserted earlier in this loop. A category without a
            // parent code, or with one not yet in the tree, goes directly under the root.
            QTreeWidgetItem* parent = c->bkCls_strPId.isEmpty() ? nullptr : popup->FindTreeItem(root, c->bkCls_strPId);
            popup->InsertItem(parent ? parent : root, c->bkCls_strId, c->bkCls_strName, c.get(),
                              c->bkCls_strId + QLatin1Char('-') + c->bkCls_strName);
            names << c->bkCls_strName;
        }
    MakeRoomFor(m_cmbCategory, names);
    root->setExpanded(true);
    // The tree was rebuilt, so the chosen code is looked up again to attach its record and name.
    ShowCategory(m_category.text, m_strCategoryName);
}

void CDlgBookInfoEdit::FillShelves()
{
    const BranchCache* branch = Branch(m_nBranchId);
    CMyTreeCtrl& tree = m_cmbShelf->m_tree;
    tree.clear();
    QTreeWidgetItem* root = tree.InsertItem(QStringLiteral("书架"), nullptr);
    // Maps a shelf id to its tree item. A shelf whose parent id is not in the map yet goes under
    // the root, so the nesting relies on parents standing before their children in the cache.
    std::map<int, QTreeWidgetItem*> items;
    QStringList names;
    if (branch)
        for (const auto& s : branch->shelves) {
            const auto parent = items.find(s->uPId);
            QTreeWidgetItem* under = parent != items.end() ? parent->second : root;
            items[s->uId] = tree.InsertItem(s->strName, s.get(), under);
            under->setExpanded(true);
            names << s->strName;
        }
    MakeRoomFor(m_cmbShelf, names);
    root->setExpanded(true);
    // Puts the current choice back into the box after the rebuild.
    ShowShelf(m_shelf);
}

void CDlgBookInfoEdit::OnLoadStage(int stage, CataloguePart* part)
{
    // The loaded part must enter the session cache first, because the fill methods below read from
    // the cache and not from the part.
    if (part && Session().HasCache())
        AdoptCataloguePart(Session(), m_nBranchId, *part);
    // A kind of 0 or more means the stage brought one dictionary list; the other stages are told
    // apart by their constants.
    if (const int kind = PreloadStageKind(stage); kind >= 0)
        FillVariants(kind);
    else if (stage == kPreloadPublishers)
        FillPublishers();
    else if (stage == kPreloadCategories)
        FillCategories();
    else if (stage == kPreloadShelves)
        FillShelves();
    else if (stage == kPreloadDone && m_mode != BookEditMode::Add)
        ShowRecord();
}

void CDlgBookInfoEdit::OnUploadDone(const CoverUploadResult& result)
{
    // Success is silent. A failure undoes nothing, since the book was saved before the upload
    // began.
    if (!result.ok)
        ShowMessageBox(QStringLiteral("图书信息已保存，但封面图片没有上传到图片服务器"), QStringLiteral("封面上传失败"), MB_OK);
}

// Receives what the background work and the shelf tree send. Thumbnails and cover uploads share
// UM_LOAD_DONE with the preload, so their stages are tested before the general branch, which would
// otherwise treat them as preload stages.
bool CDlgBookInfoEdit::event(QEvent* e)
{
    if (e->type() == UmEvent::EventType()) {
        const auto* um = static_cast<UmEvent*>(e);
        if (um->Msg() == UM_LOOKUP_RESULT) {
            if (const auto* found = um->PayloadAs<LookupBook>())
                OnLookupResult(*found);
        } else if (um->Msg() == UM_LOOKUP_END) {
            if (const auto* end = um->PayloadAs<LookupEnd>())
                OnLookupEnd(*end);
        } else if (um->Msg() == UM_LOAD_DONE && um->WParam() == static_cast<quintptr>(kThumbnailStage)) {
            if (const auto* thumb = um->PayloadAs<LookupThumbnail>())
                OnThumbnail(*thumb);
        } else if (um->Msg() == UM_LOAD_DONE && um->WParam() == static_cast<quintptr>(kCoverUploadStage)) {
            if (const auto* result = um->PayloadAs<CoverUploadResult>())
                OnUploadDone(*result);
        } else if (um->Msg() == UM_LOAD_DONE) {
            // A stage may arrive without a part; the lists are then filled from what the cache
            // already holds.
            const auto* part = um->PayloadAs<std::shared_ptr<CataloguePart>>();
            OnLoadStage(static_cast<int>(um->WParam()), part ? part->get() : nullptr);
        } else if (um->Msg() == UM_TREE_SELECT) {
            // The message carries the address of the selected shelf's record. The root item was
            // inserted with a null record, so a null here clears the shelf.
            const auto* shelf = reinterpret_cast<const ShelfRec*>(um->WParam());
            ShowShelf(shelf ? BookChoice{shelf->uId, shelf->strName} : BookChoice{});
        }
        // Messages of this event type count as handled even when no branch took them, and do not
        // reach QDialog.
        return true;
    }
    return QDialog::event(e);
}

// Handles the cover click and the double clicks that reset a field. Returning true keeps the event
// from the widget, so a double click does not also select a word there.
bool CDlgBookInfoEdit::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_cover && e->type() == QEvent::MouseButtonPress) {
        OnChooseCover();
        return true;
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_editPrice) {
            m_editPrice->setText(QStringLiteral("0"));
            return true;
        }
        if (watched == m_editAuthor || watched == m_editTitle) {
            // Both widgets that reach this line are QLineEdit objects, which makes the cast valid.
            static_cast<QLineEdit*>(watched)->clear();
            return true;
        }
        if (watched == m_editSummary || watched == m_editSummary->viewport()) {
            m_editSummary->clear();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
