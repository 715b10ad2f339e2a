/*
 * Edits the company's lesson time bands: one dialog takes the text of a single band, the other
 * lists the bands and stores the changes. Typed text passes three stages, a key filter, a mask
 * after each edit and a full check on OK. The list dialog loads through the base class into
 * g_appCache->timeBands, and its rows carry band ids that SelectedBand resolves. A change reaches
 * the cache and the grid only after the server has accepted it.
 */
#include "school/dlgtimeband.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/textutil.h"
#include "school/setupcommon.h"
#include "school/setupui.h"
#include "school/timebandlogic.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
const QString kTip = QStringLiteral("提示");
const QString kFormatCaption = QStringLiteral("格式错误");

// The default for m_runText. The text serves as both the starting value and the result, and it
// stays unchanged on cancel.
bool RunTimeBandEdit(QString& text, QWidget* parent)
{
    CDlgTimeBandEdit dlg(text, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    text = dlg.Text();
    return true;
}
} // namespace

CDlgTimeBandEdit::CDlgTimeBandEdit(const QString& text, QWidget* parent)
    : QDialog(parent), m_edit(new QLineEdit(text, this)), m_text(text)
{
    ApplyWindowBackground(this);
    // The starting text alone decides the caption: empty means a new band, anything else a
    // modification.
    setWindowTitle(text.isEmpty() ? QStringLiteral("添加上课时段") : QStringLiteral("修改上课时段"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("时间段:"), m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgTimeBandEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgTimeBandEdit::reject);
    // The filter sees key presses before the line edit does, so a refused character never appears
    // in the field.
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, &CDlgTimeBandEdit::OnEdited);
}

bool CDlgTimeBandEdit::eventFilter(QObject* watched, QEvent* e)
{
    // Only key presses are filtered here. Pasted text does not arrive character by character, so
    // it is left to OnEdited.
    if (watched == m_edit && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const QString typed = key->text();
        // Keys without a printable character (arrows, delete, enter) work as usual.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !TimeBandKeyAllowed(typed.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void CDlgTimeBandEdit::OnEdited(const QString& text)
{
    const TimeBandMaskStep step = ApplyTimeBandMask(text);
    // QLineEdit emits textEdited for user edits but not for setText, so writing the masked text
    // back does not call this method again.
    if (step.text != text)
        m_edit->setText(step.text);
    // Must follow setText, which moves the cursor to the end. A negative caret means the mask has
    // no wish about the position.
    if (step.caret >= 0)
        m_edit->setCursorPosition(step.caret);
    // Shown last, so the field already holds the masked text while the message box is open.
    if (!step.message.isEmpty())
        MsgBox(step.message, kFormatCaption, MB_OK);
}

void CDlgTimeBandEdit::accept()
{
    const QString text = m_edit->text();
    const TimeBandTextCheck check = CheckTimeBandText(text);
    if (!check.message.isEmpty()) {
        MsgBox(check.message, kFormatCaption, MB_OK);
        // setSelection wants a start and a length: a fault from 3 to 5 selects two characters from
        // position 3. An empty range leaves the selection alone.
        if (check.selEnd > check.selStart)
            m_edit->setSelection(check.selStart, check.selEnd - check.selStart);
        m_edit->setFocus();
        // Leaving without QDialog::accept keeps the dialog open for another try, and m_text keeps
        // its former value.
        return;
    }
    m_text = text;
    QDialog::accept();
}

CDlgTimeBandManage::CDlgTimeBandManage(QWidget* parent)
    : CSetupListDialog(QStringLiteral("上课时间管理"), QStringLiteral("时段"), QStringLiteral("录入/编辑"), parent),
      m_runText(RunTimeBandEdit)
{
    // Copied so that the load step captures a plain number and not the dialog.
    const int companyId = m_companyId;
    Load(g_appCache && !g_appCache->timeBands.empty(),
         MapLoadStep<TimeBandRec>(kLoadStage, [companyId](CDBRemote& store, RecordMap<TimeBandRec>& map) {
             return store.ListTimeBands(map, companyId);
         }));
}

void CDlgTimeBandManage::Adopt(const UmEvent& e)
{
    AdoptIfEmpty(g_appCache->timeBands, e);
}

void CDlgTimeBandManage::Fill()
{
    m_grid->RemoveAll();
    if (!g_appCache)
        return;
    // The row data is the band's id, not its address, so a row never holds a pointer into the
    // cache.
    for (const auto& [id, band] : g_appCache->timeBands)
        m_grid->AddRow({TimeBandText(*band), band->strOperName}, static_cast<quintptr>(id));
}

TimeBandRec* CDlgTimeBandManage::SelectedBand(const QString& noneText)
{
    const quintptr id = SelectedRowData(*m_grid, noneText, kTip, QStringLiteral("数据绑定错误"), kTip);
    // Zero means that no usable row was found. SelectedRowData was given the texts for those
    // cases, so nothing more is said here.
    if (!id)
        return nullptr;
    const auto it = g_appCache->timeBands.find(static_cast<int>(id));
    // The grid may still show a band that the cache no longer has, or has only as an empty entry;
    // both are reported as not found.
    if (it == g_appCache->timeBands.end() || !it->second) {
        MsgBox(QStringLiteral("没找到对应的时间段"), kTip, MB_OK);
        return nullptr;
    }
    return it->second.get();
}

void CDlgTimeBandManage::OnAdd()
{
    QString text;
    if (!m_runText(text, this))
        return;
    // Duplicates are looked for in the first column, by exact text, before a record is built or
    // the server is contacted. Unlike the subject entry, a duplicate ends the add instead of
    // asking again.
    for (int row = 0; row < m_grid->GetRowCount(); ++row)
        if (m_grid->GetItemText(row, 0) == text) {
            MsgBox(QStringLiteral("该时间段已经存在，无需重复添加"), kTip, MB_OK);
            return;
        }
    const QString failed = QStringLiteral("添加上课时段失败");
    auto band = std::make_unique<TimeBandRec>();
    SetTimeBandFromText(*band, text);
    band->uOperId = g_curUser.uTeacherId;
    band->strOperName = g_curUser.strName;
    band->uCompId = m_companyId;
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(NoServerText(), failed, MB_OK);
        return;
    }
    if (store->AddTimeBand(*band) != 0) {
        MsgBox(store->GetLastErrorText(), failed, MB_OK);
        return;
    }
    // Read after AddTimeBand has succeeded, since the same id becomes the row data and the map
    // key. The row is added first because the move below leaves band null.
    const int id = band->uBandId;
    m_grid->AddRow({TimeBandText(*band), band->strOperName}, static_cast<quintptr>(id));
    g_appCache->timeBands[id] = std::move(band);
}

void CDlgTimeBandManage::OnModify()
{
    TimeBandRec* band = SelectedBand(QStringLiteral("请选中你要修改的项"));
    if (!band)
        return;
    const int row = m_grid->GetCurSelRow();
    QString text = TimeBandText(*band);
    if (!m_runText(text, this))
        return;
    const QString failed = QStringLiteral("时间段修改失败");
    // The cached band takes the change only once the server has it.
    TimeBandRec changed = *band;
    SetTimeBandFromText(changed, text);
    // The user who makes the change replaces the operator recorded before, which is also what the
    // second column shows.
    changed.uOperId = g_curUser.uTeacherId;
    changed.strOperName = g_curUser.strName;
    changed.uCompId = m_companyId;
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(NoServerText(), failed, MB_OK);
        return;
    }
    if (store->UpdateTimeBand(changed) != 0) {
        MsgBox(store->GetLastErrorText(), failed, MB_OK);
        return;
    }
    *band = changed;
    // Only the cells need updating: the band was overwritten in place and its id is still the row
    // data.
    m_grid->SetItemValue(row, 0, TimeBandText(*band));
    m_grid->SetItemValue(row, 1, band->strOperName);
}

void CDlgTimeBandManage::OnDelete()
{
    TimeBandRec* band = SelectedBand(QStringLiteral("请选中你要删除的项"));
    if (!band)
        return;
    if (MsgBox(QStringLiteral("是否真都要删除 %1--%2 这个时段").arg(band->tmFrom, band->tmTo), kTip, MB_YESNO) != IDYES)
        return;
    const QString failed = QStringLiteral("时间段删除失败");
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(NoServerText(), failed, MB_OK);
        return;
    }
    if (store->DeleteTimeBand(m_companyId, band->uBandId) != 0) {
        MsgBox(store->GetLastErrorText(), failed, MB_OK);
        return;
    }
    // This frees the record, so band is not valid below. Fill then rebuilds the rows from what is
    // left.
    g_appCache->timeBands.erase(band->uBandId);
    Fill();
}

void RunTimeBandManage(QWidget* parent)
{
    CDlgTimeBandManage dlg(parent);
    dlg.exec();
}
