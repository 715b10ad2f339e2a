/*
 * Lists the company's standard lesson times in a modal dialog and edits one of them as text. While
 * the user types, eventFilter drops keys that do not fit and OnEdited applies the mask; accept()
 * then checks the whole text before Text() gives it out. The list dialog turns that text into a
 * record and passes it to CSchoolService. Its rows come from the cached map, or from a load that
 * Adopt files into the session when the map was empty.
 */
#include "school/setup/dlgtimeband.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/schoolservice.h"
#include "school/setup/setupcommon.h"
#include "school/setup/setupui.h"
#include "school/setup/timebandlogic.h"
#include "shell/session.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
const QString kFormatCaption = QStringLiteral("格式错误");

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
    setWindowTitle(text.isEmpty() ? QStringLiteral("添加上课时段") : QStringLiteral("修改上课时段"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("时间段:"), m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgTimeBandEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgTimeBandEdit::reject);
    // The filter judges single key presses. Pasted text does not pass it character by character
    // and is handled in OnEdited.
    m_edit->installEventFilter(this);
    // textEdited reports the user's changes but not setText, so the correction in OnEdited does
    // not call OnEdited again.
    connect(m_edit, &QLineEdit::textEdited, this, &CDlgTimeBandEdit::OnEdited);
}

// Returning true swallows the key, so the field never sees a character that TimeBandKeyAllowed
// refuses.
bool CDlgTimeBandEdit::eventFilter(QObject* watched, QEvent* e)
{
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
    // The text goes in before the caret is placed, because setText moves the cursor to the end. A
    // negative caret means the cursor stays where it is.
    if (step.text != text)
        m_edit->setText(step.text);
    if (step.caret >= 0)
        m_edit->setCursorPosition(step.caret);
    // Shown last, so the field already holds the corrected text while the message is open.
    if (!step.message.isEmpty())
        ShowMessageBox(step.message, kFormatCaption, MB_OK);
}

// The mask acts during typing, so a text the user never touched or left half finished is checked
// here for the first time. On a fault the dialog stays open with the faulty part selected.
void CDlgTimeBandEdit::accept()
{
    const QString text = m_edit->text();
    const TimeBandTextCheck check = CheckTimeBandText(text);
    if (!check.message.isEmpty()) {
        ShowMessageBox(check.message, kFormatCaption, MB_OK);
        // setSelection takes a start and a length. For "08:00--09:30" a start of 7 and an end of 9
        // select two characters, the "09"; equal ends select nothing.
        if (check.selEnd > check.selStart)
            m_edit->setSelection(check.selStart, check.selEnd - check.selStart);
        m_edit->setFocus();
        return;
    }
    // Text() gives the initial text until this point is reached.
    m_text = text;
    QDialog::accept();
}

CDlgTimeBandManage::CDlgTimeBandManage(QWidget* parent)
    : CSetupListDialog(QStringLiteral("上课时间管理"), parent), m_runText(RunTimeBandEdit)
{
    SetupListDescription<TimeBandRec> d;
    // The column shows a text built from the record instead of a single field. Add compares the
    // typed text with this column, so it must stay column 0 and keep the form that the editor
    // produces.
    d.columns = {{QStringLiteral("时段"), 150, [](const TimeBandRec& b) { return QVariant(TimeBandText(b)); }},
                 FieldColumn(QStringLiteral("录入/编辑"), 80, &TimeBandRec::strOperName)};
    d.FromMap([] { return Session().HasCache() ? &Session().Cache().timeBands : nullptr; },
              [](const TimeBandRec& b) { return b.uBandId; });
    const QString gone = QStringLiteral("没找到对应的时间段");
    d.modifyPick = {QStringLiteral("请选中你要修改的项"), kTipCaption, gone, kTipCaption};
    d.deletePick = {QStringLiteral("请选中你要删除的项"), kTipCaption, gone, kTipCaption};
    d.add = [this](QWidget*) { return Add(); };
    d.modify = [this](TimeBandRec& band, QWidget*) { return Modify(band); };
    d.remove = [this](TimeBandRec& band, QWidget*) { return Remove(band); };
    SetUp(std::move(d));
    // Must follow SetUp, which creates m_page.
    FollowNotice(m_page, &CSession::timeBandsChanged);
    const int companyId = m_companyId;
    Load(Session().HasCache() && !Session().Cache().timeBands.empty(),
         CSchoolService::TimeBandsLoad(kLoadStage, companyId));
}

void CDlgTimeBandManage::Adopt(const UmEvent& e)
{
    AdoptIfEmpty(Session().Cache().timeBands, e,
                 [](RecordMap<TimeBandRec> loaded) { Session().ReplaceTimeBands(std::move(loaded)); });
}

// Returns null after a cancel, for a duplicate, or when the service files nothing. A duplicate
// ends the action; the entry is not opened again.
TimeBandRec* CDlgTimeBandManage::Add()
{
    QString text;
    if (!m_runText(text, this))
        return nullptr;
    // Duplicates are found by comparing text with the rows on display: typing "08:00--09:30" while
    // a row reads the same stops here, before anything is sent.
    for (int row = 0; row < Grid()->GetRowCount(); ++row)
        if (Grid()->GetItemText(row, 0) == text) {
            ShowMessageBox(QStringLiteral("该时间段已经存在，无需重复添加"), kTipCaption, MB_OK);
            return nullptr;
        }
    const QString failed = QStringLiteral("添加上课时段失败");
    auto band = std::make_unique<TimeBandRec>();
    SetTimeBandFromText(*band, text);
    band->uOperId = Session().User().uTeacherId;
    band->strOperName = Session().User().strName;
    band->uCompId = m_companyId;
    TimeBandRec* filed = nullptr;
    CSchoolService(this).AddTimeBand(*band, &filed);
    return filed;
}

bool CDlgTimeBandManage::Modify(TimeBandRec& band)
{
    QString text = TimeBandText(band);
    if (!m_runText(text, this))
        return false;
    const QString failed = QStringLiteral("时间段修改失败");
    // The cached band takes the change only once the server has it.
    TimeBandRec changed = band;
    // The copy keeps the id of the band, so the change goes to the same record with new times and
    // the current operator.
    SetTimeBandFromText(changed, text);
    changed.uOperId = Session().User().uTeacherId;
    changed.strOperName = Session().User().strName;
    changed.uCompId = m_companyId;
    return CSchoolService(this).ModifyTimeBand(band, changed);
}

bool CDlgTimeBandManage::Remove(TimeBandRec& band)
{
    // The question names both ends of the band; any answer but Yes keeps it.
    if (ShowMessageBox(QStringLiteral("是否真都要删除 %1--%2 这个时段").arg(band.tmFrom, band.tmTo), kTipCaption, MB_YESNO) != IDYES)
        return false;
    return CSchoolService(this).DeleteTimeBand(band);
}

void RunTimeBandManage(QWidget* parent)
{
    CDlgTimeBandManage dlg(parent);
    dlg.exec();
}
