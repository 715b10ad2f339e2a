#pragma once
// The small modal entry of one name for a lookup list: the six catalogue dictionaries of a
// branch (kinds 0..5) and the school's subjects (kind 6). The caller stores the name.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// The texts a kind shows: the code label (hidden), the name label and the list name.
// A kind outside 0..6 gives three empty texts.
struct VarEditKindTexts {
    QString codeLabel;
    QString nameLabel;
    QString listName;
};
VarEditKindTexts VarEditTextsOfKind(int kind);

// "新增" or "修改" followed directly by the kind's list name.
QString VarEditCaption(int kind, bool isNew);

// Runs the entry modally over parent with name preset; on OK name takes the entered text.
bool RunVarEdit(int kind, bool isNew, QString& name, QWidget* parent);

class CDlgVarEdit : public QDialog {
    Q_OBJECT

public:
    CDlgVarEdit(int kind, bool isNew, QWidget* parent = nullptr);

    // Preset by the caller for a change, read back after OK; not checked.
    QString m_strName;
    int m_nCode = 0;

    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLabel* NameLabel() const { return m_nameLabel; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadFields();

    int m_nKind;
    bool m_bNew;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_codeEdit = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
};
