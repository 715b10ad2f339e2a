#pragma once
// What the card status changes and the replacement of a lost card decide without a window:
// the refusals, the expiry of a suspended card enabled again, and the writes, after which
// the cached card takes the new values.

#include "members/cards/cardissue.h"
#include "members/cards/cardlistlogic.h"

#include <QDateTime>
#include <QString>

// The three status entries of the card menu.
struct CardStatusChange {
    CardMenuEntry entry;
    int status;       // the new uStatu
    const char* name; // the action name of the messages, UTF-8
};
// The change of ReportLoss, Suspend or Enable; null for another entry.
const CardStatusChange* CardStatusChangeOf(CardMenuEntry entry);

// The refusal of a status change; empty text when it may go on.
struct CardStatusRefusal {
    QString text;
    QString caption;
    bool Any() const { return !text.isEmpty(); }
};
CardStatusRefusal StatusChangeRefusal(const MemberCardRec& card, const CardStatusChange& change, const QString& today);

// The expiry of a suspended card enabled at now: the expiry (23:00 of its day) plus the time
// since the card was last edited, as "yyyy-MM-dd". An edit time that cannot be read or lies
// after now keeps the expiry.
QString EnabledCardExpiry(const QString& expDate, const QString& editDate, const QDateTime& now);

// The card as the change writes it: the new status, the editing user, and, when a suspended
// card is enabled, the extended expiry.
MemberCardRec StagedStatusChange(const MemberCardRec& card, const CardStatusChange& change, const QDateTime& now);
QString StatusChangeQuestion(const CardStatusChange& change, const MemberCardRec& card);

// Writes what the staged card changed against the card as the page read it (one statement), while the
// server still holds what the page read. Fails with the step's text (caption "错误").
CardStepFailure WriteCardStatus(CDBRemote& store, const MemberCardRec& card, const MemberCardRec& staged,
                                const CardStatusChange& change);

// The replacement: the refusal before the dialog, and the new number's own check.
CardStatusRefusal ReplacementRefusal(const MemberCardRec* card);
CardStatusRefusal NewCardNumberRefusal(const QString& newNumber, const QString& oldNumber);
// Gives the lost card the new number and status 0, with its deposit rows, in one transaction;
// a number another card of the branch carries is refused (numberTaken) and nothing is written.
CardStepFailure WriteCardReplacement(CDBRemote& store, const MemberCardRec& card, const QString& newNumber,
                                     MemberCardRec& written, bool& numberTaken);

// After a successful write: the cached card takes the written status, expiry, number and editor.
void CacheCardStatus(CSession& session, const MemberCardRec& written, const QDateTime& now);

// A status change of a card as a business act: the refusal, the write of the staged card at
// now, then the cached card.
class CCardStatusAct : public CBusinessAct {
public:
    CCardStatusAct(const MemberCardRec& card, const CardStatusChange& change, const QDateTime& now);
    void Records(ActRecords& records) const override { records.Branch(m_card.uCompId, m_card.uLibId); }

    ActMessage Check(const CSession& session) override;
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;

    const CardStepFailure& Failure() const { return m_failure; }

private:
    MemberCardRec m_card;
    const CardStatusChange& m_change;
    QDateTime m_now;
    MemberCardRec m_staged;
    CardStepFailure m_failure;
};

// The replacement of a lost card by a new number as a business act.
class CCardReplaceAct : public CBusinessAct {
public:
    CCardReplaceAct(const MemberCardRec& card, const QString& newNumber)
        : CBusinessAct(ActKind::CardReplace), m_card(card), m_number(newNumber)
    {
    }
    void Records(ActRecords& records) const override { records.Branch(m_card.uCompId, m_card.uLibId); }

    ActMessage Check(const CSession& session) override;
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;

    const CardStepFailure& Failure() const { return m_failure; }
    // The write was refused for a number another card of the branch carries.
    bool NumberTaken() const { return m_numberTaken; }

private:
    MemberCardRec m_card;
    QString m_number;
    MemberCardRec m_written;
    CardStepFailure m_failure;
    bool m_numberTaken = false;
};
