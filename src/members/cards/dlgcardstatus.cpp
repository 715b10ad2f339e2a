/*
 * Runs the card list's status changes and the replacement of a card number, each as an act given
 * to the member service. A command first shows a refusal that can be known locally, then asks the
 * user, then runs the act and lets Shown turn its result into a message and a bool. For a
 * replacement the act runs from inside the open dialog through its write callback, so a number
 * that is taken can be corrected without starting over.
 */
#include "members/cards/dlgcardstatus.h"

#include "data/appcache.h"
#include "platform/clock.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "members/memberservice.h"
#include "shell/businessact.h"
#include "shell/session.h"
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

// The caller fills the public strings after construction, so they reach the two read-only fields
// only when the dialog is shown.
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
    // Surrounding blanks are cut first, so that the check, m_strNewCardId and write all see the
    // same number.
    const QString number = m_newCard->text().trimmed();
    const CardStatusRefusal refusal = NewCardNumberRefusal(number, m_strOldCardId);
    if (refusal.Any()) {
        ShowMessageBox(refusal.text, refusal.caption, MB_OK);
        return;
    }
    m_strNewCardId = number;
    if (write && !write(number)) {
        // Selecting the whole text lets the next keystroke replace the rejected number.
        m_newCard->setFocus(Qt::OtherFocusReason);
        m_newCard->selectAll();
        return;
    }
    QDialog::accept();
}

namespace {

// Shows where a run stopped (the connection's failure under its caption); true when done.
bool Shown(const ActResult& result, const CardStepFailure& failure, const QString& noServerCaption)
{
    switch (result.step) {
    case ActStep::Done:
        return true;
    case ActStep::Check:
    case ActStep::Read:
        ShowMessageBox(result.message.text, result.message.caption, result.message.flags);
        break;
    case ActStep::Connect:
        ShowMessageBox(result.message.text, noServerCaption, MB_OK);
        break;
    case ActStep::Write:
        // For a write that failed the words come from the act's own failure, not from the result's
        // message.
        ShowMessageBox(failure.text, failure.caption, MB_OK);
        break;
    case ActStep::Money:
        break;
    }
    return false;
}

} // namespace

bool ChangeListedCardStatus(CardMenuEntry entry, MemberCardRec& card)
{
    const CardStatusChange* change = CardStatusChangeOf(entry);
    if (!change)
        return false;
    // The act gets its time here, before the question, so a long wait at the message box does not
    // shift it.
    CCardStatusAct act(card, *change, ClockNow());
    // Refused before the question; the runner checks again after it.
    if (ShowRefusalAhead(act))
        return false;
    if (const ActMessage refusal = act.Check(Session()); !refusal.Empty()) {
        ShowMessageBox(refusal.text, refusal.caption, refusal.flags);
        return false;
    }
    if (ShowMessageBox(StatusChangeQuestion(*change, card), QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    return Shown(CMemberService().RunQuietly(act), act.Failure(), QStringLiteral("错误"));
}

bool CardReplaceCommand::Run(MemberCardRec& card, QWidget* parent)
{
    const CardStatusRefusal refusal = ReplacementRefusal(&card);
    if (refusal.Any()) {
        ShowMessageBox(refusal.text, refusal.caption, MB_OK);
        return false;
    }
    CDlgCardReplace dlg(parent);
    dlg.m_strMemName = card.strMemName;
    dlg.m_strOldCardId = card.strMemCId;
    bool done = false;
    // A number another card carries is typed again in the open dialog; any other end closes it.
    dlg.write = [&](const QString& number) {
        CCardReplaceAct act(card, number);
        done = Shown(CMemberService(parent).RunQuietly(act), act.Failure(), QStringLiteral("补卡失败"));
        // False keeps the dialog open. With a taken number done is false and NumberTaken true,
        // which gives false; with another failure NumberTaken is false, which gives true and
        // closes the dialog.
        return done || !act.NumberTaken();
    };
    // IDOK alone does not prove a replacement, since the dialog also closes that way after a
    // failure other than a taken number; done tells the two apart.
    return runDialog(dlg) == IDOK && done;
}

bool ReplaceListedCard(MemberCardRec& card, QWidget* page)
{
    return CardReplaceCommand().Run(card, page);
}
