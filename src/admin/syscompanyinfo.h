#pragma once
// The system parameters page: the current branch's own record and the holiday and
// bookedit keys of cfg.ini.

#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>

struct BranchRec;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

struct CompanyInfoForm {
    QString name;
    QString shortName;
    QString addr;
    QString linker;
    QString phone;
    bool holidayUse = false;
    QDate from;
    QDate to;
    float bkAdd = 0.5f;
    int mode = 0; // 0 "倍", 1 "本"
    bool shujia = false;
    bool bkCls = false;
    bool author = false;
    bool press = false;
    bool price = false;
};

// The branch's five texts (none without a branch) and the cfg.ini keys; an empty day
// reads as today.
CompanyInfoForm LoadCompanyInfoForm(const BranchRec* branch);
// The holiday part alone, as stored.
void LoadHolidaySettings(CompanyInfoForm& form);
// One line per empty required field (the short name may be empty); empty when none.
QString CompanyFormProblems(const CompanyInfoForm& form);
bool BranchTextsDiffer(const CompanyInfoForm& form, const BranchRec& branch);
void CopyBranchTexts(const CompanyInfoForm& form, BranchRec& branch);
// The raise counts whole copies: with "本" an amount below 1 becomes 1.
float AmountForUnit(int mode, float amount);
// Writes the app, holiday and bookedit keys; false when a write failed.
bool WriteCompanyInfoCfg(const CompanyInfoForm& form);

// Called after the branch record was written, so the window showing the branch's name
// can refresh it.
using BranchChangedHook = std::function<void()>;

enum class CompanySaveResult { NoRight, FormProblems, NoBranch, BranchFailed, BadRange, CfgFailed, Saved };
// The whole save, messages included: rights, form check, branch record, date range, cfg.ini.
CompanySaveResult SaveCompanyInfo(const CompanyInfoForm& form, const BranchRec* branch,
                                  const BranchChangedHook& branchChanged);

class CDlgSysCompanyInfo : public QWidget {
    Q_OBJECT

public:
    explicit CDlgSysCompanyInfo(QWidget* parent = nullptr, BranchChangedHook branchChanged = {});

    CompanyInfoForm Form() const;
    void ShowForm(const CompanyInfoForm& form);
    // "保存".
    CompanySaveResult Save();

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* ShortNameEdit() const { return m_shortName; }
    QLineEdit* AddrEdit() const { return m_addr; }
    QLineEdit* LinkerEdit() const { return m_linker; }
    QLineEdit* PhoneEdit() const { return m_phone; }
    QCheckBox* HolidayCheck() const { return m_holidayUse; }
    QDateEdit* FromPicker() const { return m_from; }
    QDateEdit* ToPicker() const { return m_to; }
    QLineEdit* AmountEdit() const { return m_bkAdd; }
    QComboBox* UnitList() const { return m_mode; }
    QCheckBox* ShelfCheck() const { return m_shujia; }
    QCheckBox* CategoryCheck() const { return m_bkCls; }
    QCheckBox* AuthorCheck() const { return m_author; }
    QCheckBox* PressCheck() const { return m_press; }
    QCheckBox* PriceCheck() const { return m_price; }

private:
    void EnableHolidayControls(bool on);
    void OnHolidayClicked();
    void OnUnitChanged();

    const BranchRec* m_branch = nullptr;
    BranchChangedHook m_branchChanged;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_shortName = nullptr;
    QLineEdit* m_addr = nullptr;
    QLineEdit* m_linker = nullptr;
    QLineEdit* m_phone = nullptr;
    QCheckBox* m_holidayUse = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLineEdit* m_bkAdd = nullptr;
    QComboBox* m_mode = nullptr;
    QCheckBox* m_shujia = nullptr;
    QCheckBox* m_bkCls = nullptr;
    QCheckBox* m_author = nullptr;
    QCheckBox* m_press = nullptr;
    QCheckBox* m_price = nullptr;
};
