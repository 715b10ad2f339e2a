/*
 * Changes a card's status or number on the server and then in the cache, with a small dialog for
 * the new number. Both commands go the same way: a local refusal check, the user's input, the
 * connection, the write, and last the cached card. The new state is built in a separate record, so
 * a cancel or a failure at any earlier step leaves the cached card unchanged.
 */
#include "members/dlgcardstatus.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "platform/clock.h"
#include "data/textutil.h"
#include "platform/msgbox.h"
#include "ui/qtdialogs.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgCardReplace::CDlgCardReplace(QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_oldCard(new QLineEdit(this)), m_newCard(new QLineEdit(this))
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("补卡"));
    m_name->setReadOnly(true);
    m_oldCard->setReadOnly(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员姓名:"), m_name);
    form->addRow(QStringLiteral("原始卡号:"), m_oldCard);
    form->addRow(QStringLiteral("新卡号:"), m_newCard);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this));
}

// Runs after the caller has set the public strings, which are still empty while the constructor
// builds the fields.
void CDlgCardReplace::showEvent(QShowEvent* event)
{
    m_name->setText(m_strMemName);
    m_oldCard->setText(m_strOldCardId);
    QDialog::showEvent(event);
}

int CDlgCardReplace::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgCardReplace::accept()
{
    // Trimming comes before the check, so blanks around the old number cannot make it pass as a
    // new one.
    const QString number = m_newCard->text().trimmed();
    const CardStatusRefusal refusal = NewCardNumberRefusal(number, m_strOldCardId);
    if (refusal.Any()) {
        MsgBox(refusal.text, refusal.caption, MB_OK);
        return;
    }
    m_strNewCardId = number;
    QDialog::accept();
}

bool ChangeListedCardStatus(CardMenuEntry entry, MemberCardRec& card)
{
    const CardStatusChange* change = CardStatusChangeOf(entry);
    if (!change)
        return false;
    // Taken once, so that the staged record and the cache update work from the same moment even if
    // the user waits at the question.
    const QDateTime now = ClockNow();
    const CardStatusRefusal refusal = StatusChangeRefusal(card, *change, CardExpiryToday());
    if (refusal.Any()) {
        MsgBox(refusal.text, refusal.caption, MB_OK);
        return false;
    }
    // The change is staged in a copy; card itself is still needed unchanged for the question
    // below.
    const MemberCardRec staged = StagedStatusChange(card, *change, now);
    if (MsgBox(StatusChangeQuestion(*change, card), QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("错误"), MB_OK);
        return false;
    }
    const CardStepFailure failure = WriteCardStatus(*store, staged, *change);
    if (failure.Failed()) {
        MsgBox(failure.text, failure.caption, MB_OK);
        return false;
    }
    // Reached only when the write reported no failure, so the cache does not run ahead of the
    // server.
    CacheCardStatus(card, staged, now);
    return true;
}

bool CardReplaceCommand::Run(MemberCardRec& card, QWidget* parent)
{
    const CardStatusRefusal refusal = ReplacementRefusal(&card);
    if (refusal.Any()) {
        MsgBox(refusal.text, refusal.caption, MB_OK);
        return false;
    }
    CDlgCardReplace dlg(parent);
    dlg.m_strMemName = card.strMemName;
    dlg.m_strOldCardId = card.strMemCId;
    // The dialog is closed before the server is contacted. If the write then fails, the user sees
    // the reason and has to start the command again.
    if (runDialog(dlg) != IDOK)
        return false;
    const QString failed = QStringLiteral("补卡失败");
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), failed, MB_OK);
        return false;
    }
    // Filled by WriteCardReplacement with the record as it was written; the cached card takes its
    // values from this and not from the dialog.
    MemberCardRec written;
    const CardStepFailure failure = WriteCardReplacement(*store, card, dlg.m_strNewCardId, written);
    if (failure.Failed()) {
        MsgBox(failure.text, failure.caption, MB_OK);
        return false;
    }
    CacheCardStatus(card, written, ClockNow());
    return true;
}

bool ReplaceListedCard(MemberCardRec& card, QWidget* page)
{
    return CardReplaceCommand().Run(card, page);
}
