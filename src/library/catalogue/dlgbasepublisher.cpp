/*
 * Lists the session's publishers in a filter grid, opens a small form to add or change one, and
 * starts the workbook import. The buttons stay locked until the first list has been drawn; after
 * that the session's notice redraws the grid. The form only hands back three texts: the page puts
 * them into a record, derives the pinyin code and gives WriteBaseData the server write with the
 * matching cache update.
 */
#include "library/catalogue/dlgbasepublisher.h"

#include "data/text/pinyin.h"
#include "data/store/catalogstore.h"
#include "data/text/textutil.h"
#include "library/catalogue/basetreepage.h"
#include "library/catalogue/bookpreload.h"
#include "library/catalogue/publisherimport.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// publisher must not be null, since its fields are read at once. A new one is passed as a blank
// record: id 0 picks the add title and hides the number row, as there is no number to show yet.
CDlgPublish::CDlgPublish(const PublisherRec* publisher, QWidget* parent) : QDialog(parent)
{
    ApplyWindowBackground(this);
    const bool isNew = publisher->ps_uId == 0;
    setWindowTitle(isNew ? QStringLiteral("添加出版社") : QStringLiteral("修改出版社信息"));
    m_editNumber = new QLineEdit(QString::number(publisher->ps_uId), this);
    m_editNumber->setEnabled(false);
    m_labelNumber = new QLabel(QStringLiteral("编号:"), this);
    m_editName = new QLineEdit(publisher->ps_strName, this);
    m_editCode = new QLineEdit(publisher->ps_strIsbn, this);
    m_editCity = new QLineEdit(publisher->ps_strCity, this);
    auto* form = new QFormLayout;
    form->addRow(m_labelNumber, m_editNumber);
    form->addRow(QStringLiteral("名称:"), m_editName);
    form->addRow(QStringLiteral("出版社代码:"), m_editCode);
    form->addRow(QStringLiteral("所在城市:"), m_editCity);
    m_labelNumber->setVisible(!isNew);
    m_editNumber->setVisible(!isNew);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this, new QPushButton(QStringLiteral("保存"), this)));
}

// The name is trimmed before the test, so a name of blanks counts as empty; code and city are kept
// as typed. A refused OK has already overwritten the three results, but the dialog stays open and
// the next OK sets them again.
void CDlgPublish::accept()
{
    m_strName = m_editName->text().trimmed();
    m_strIsbn = m_editCode->text();
    m_strCity = m_editCity->text();
    if (m_strName.isEmpty()) {
        ShowMessageBox(QStringLiteral("出版社名字必须填写"), kTipCaption, MB_OK);
        return;
    }
    QDialog::accept();
}

// m_rows is set up by its initializer in the class, which dereferences m_grid. m_grid therefore
// has to stay declared ahead of it.
CDlgBasePublisher::CDlgBasePublisher(QWidget* parent)
    : QWidget(parent), m_btnAdd(new QPushButton(QStringLiteral("添加"), this)),
      m_btnModify(new QPushButton(QStringLiteral("修改"), this)),
      m_btnImport(new QPushButton(QStringLiteral("导入"), this)), m_grid(new CFilterBarGridCtrl(-1, this, this)),
      m_runEditor([](CDlgPublish& dialog) { return dialog.exec() == QDialog::Accepted; })
{
    // The column order must match the list of texts in ShowRow(), which writes by position: the
    // publisher code is the third text there and so lands in column 2.
    m_grid->AddColumn(QStringLiteral("名称"), 150);
    m_grid->AddColumn(QStringLiteral("拼音码"), 80);
    const int code = m_grid->AddColumn(QStringLiteral("出版社代码"), 80);
    m_grid->SetColumnAlignment(code, Qt::AlignRight | Qt::AlignVCenter);
    m_grid->AddColumn(QStringLiteral("城市"), 50);
    m_grid->View()->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->View()->verticalHeader()->setFixedWidth(30);
    m_grid->EnableColumnAutoSize(true);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgBasePublisher::OnAdd);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgBasePublisher::OnModify);
    connect(m_btnImport, &QPushButton::clicked, this, &CDlgBasePublisher::OnImport);
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int row) {
        if (row >= 0)
            OnModify();
    });
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_btnAdd, m_btnModify, m_btnImport})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    for (QPushButton* b : {m_btnAdd, m_btnModify, m_btnImport})
        b->setEnabled(false);
    // Publishers added anywhere (the book editor, an import) show here as they come.
    connect(&Session(), &CSession::publishersChanged, this, [this] {
        // A notice that arrives before the load is reported can be ignored, because OnLoadDone()
        // draws the complete list.
        if (m_bLoaded)
            ShowPublishers();
    });
}

// Static and without captures, because m_rows takes this key while the page is still being
// constructed. The lookup reads the cache at each call, skips empty entries, and gives null when
// the id or the cache is gone.
RecordKey<PublisherRec> CDlgBasePublisher::PublisherKey()
{
    return {[](const PublisherRec& p) { return p.ps_uId; },
            [](int id) -> PublisherRec* {
                if (!Session().HasCache())
                    return nullptr;
                for (const auto& p : Session().Cache().publishers)
                    if (p && p->ps_uId == id)
                        return p.get();
                return nullptr;
            }};
}

CDlgBasePublisher::~CDlgBasePublisher() = default;

// Adding ties the record to a row and yields the row number; the texts go in separately because
// m_rows was given no columns of its own.
void CDlgBasePublisher::AddGridRow(PublisherRec& rec)
{
    ShowRow(m_rows.Add(rec), rec);
}

void CDlgBasePublisher::ShowRow(int row, const PublisherRec& rec)
{
    const QStringList texts{rec.ps_strName, rec.ps_strJianPin, rec.ps_strIsbn, rec.ps_strCity};
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, texts[c]);
}

void CDlgBasePublisher::SetLoaded()
{
    m_bLoaded = true;
    for (QPushButton* b : {m_btnAdd, m_btnModify, m_btnImport})
        b->setEnabled(true);
}

void CDlgBasePublisher::ShowPublishers()
{
    // The id has to be read before Clear() takes the rows away.
    const int selected = m_rows.IdAt(m_grid->GetCurSelRow());
    m_rows.Clear();
    if (Session().HasCache())
        for (const auto& p : Session().Cache().publishers)
            if (p)
                AddGridRow(*p);
    // Matching by id follows the publisher to its new row. With no earlier selection, or with the
    // publisher gone, the grid is left as drawn.
    if (const int row = m_rows.RowOfId(selected); selected != 0 && row >= 0)
        m_grid->SelectRow(row);
}

// The stage number is not needed, as this page shows a single list. Drawing comes before
// unlocking, so the buttons never work on an empty grid that is still to be filled.
void CDlgBasePublisher::OnLoadDone(int)
{
    ShowPublishers();
    SetLoaded();
}

void CDlgBasePublisher::OnAdd()
{
    if (!m_bLoaded || !Session().HasCache())
        return;
    // The blank record serves twice: it opens the form in add mode and then takes the typed
    // values.
    auto rec = std::make_unique<PublisherRec>();
    CDlgPublish dlg(rec.get(), this);
    if (!m_runEditor(dlg))
        return;
    rec->ps_strName = dlg.m_strName;
    rec->ps_strIsbn = dlg.m_strIsbn;
    rec->ps_strCity = dlg.m_strCity;
    // The code is worked out from the name and not typed in, so this must follow the assignment of
    // the name.
    rec->ps_strJianPin = PinyinInitials(rec->ps_strName);
    // The session's notice draws the new row.
    CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).AddPress(*rec); },
                                         .apply = [&](CSession& session) { session.AddPublisher(*rec); },
                                         .kind = ActKind::PublisherWrite});
}

void CDlgBasePublisher::OnModify()
{
    if (!m_bLoaded)
        return;
    // Loading alone enables the change button, so a missing selection is caught here and answered
    // with a prompt.
    const int row = m_grid->GetCurSelRow();
    PublisherRec* rec = m_rows.At(row);
    if (!rec) {
        ShowMessageBox(QStringLiteral("请先选中要修改的出版社"), kTipCaption, MB_OK);
        return;
    }
    CDlgPublish dlg(rec, this);
    if (!m_runEditor(dlg))
        return;
    // The cached publisher takes the change only once the server has it.
    PublisherRec changed = *rec;
    changed.ps_strName = dlg.m_strName;
    changed.ps_strIsbn = dlg.m_strIsbn;
    changed.ps_strCity = dlg.m_strCity;
    // Derived again from the new name; otherwise the copy would carry the code of the old one.
    changed.ps_strJianPin = PinyinInitials(changed.ps_strName);
    // EditPress() gets the old record and the changed copy side by side, so *rec must keep its old
    // values until the apply step.
    CLibraryService(this).WriteBaseData({.write = [&](CDBRemote& store) { return CCatalogStore(store).EditPress(*rec, changed); },
                                         .apply = [&](CSession& session) { session.UpdatePublisher(*rec, changed); },
                                         .kind = ActKind::PublisherWrite});
}

void CDlgBasePublisher::OnImport()
{
    if (!m_bLoaded)
        return;
    // Nothing is redrawn here, because imported publishers reach the grid through the session's
    // notice.
    RunWorkbookImport(this, QStringLiteral("出版社信息导入"), std::make_shared<PublisherImporter>());
}
