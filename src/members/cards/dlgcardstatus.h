#pragma once
// The card list's status commands ("挂失", "停用", "启用") and the replacement of a lost card
// with its small dialog "补卡".

#include "members/cards/cardstatus.h"

#include <QDialog>

#include <functional>

class QLineEdit;

class CDlgCardReplace : public QDialog {
    Q_OBJECT

public:
    explicit CDlgCardReplace(QWidget* parent = nullptr);

    // Set before DoModal; m_strNewCardId holds the trimmed new number after IDOK.
    QString m_strMemName;
    QString m_strOldCardId;
    QString m_strNewCardId;
    // Run on OK with the checked number: false keeps the dialog open with the number selected
    // for another one. Without it OK closes.
    std::function<bool(const QString& number)> write;

    int DoModal();
    QLineEdit* NewCardEdit() const { return m_newCard; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_name;
    QLineEdit* m_oldCard;
    QLineEdit* m_newCard;
};

// One status entry of the card menu on the chosen cached card; true when it was changed.
bool ChangeListedCardStatus(CardMenuEntry entry, MemberCardRec& card);

// The replacement command, with a seam for its dialog.
class CardReplaceCommand {
public:
    std::function<int(CDlgCardReplace& dlg)> runDialog = [](CDlgCardReplace& dlg) { return dlg.DoModal(); };
    bool Run(MemberCardRec& card, QWidget* parent);
};

bool ReplaceListedCard(MemberCardRec& card, QWidget* page);
