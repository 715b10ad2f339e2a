#pragma once
// The book record editor: one copy of the current branch, new (add), existing (modify) or
// read-only (view). Saving writes publisher, title link and copy as one change, then puts a
// new cover picture in place and sends it to the picture server on a worker.

#include "data/records/records_library.h"
#include "library/catalogue/bookeditlogic.h"
#include "library/catalogue/booklookup.h"
#include "platform/messages.h"
#include "ui/recordrows.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CCombGrid;
class CCoverCamera;
class CFilterBarGridCtrl;
class CComboBoxTree;
class CCstmComboBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct CataloguePart;

class CDlgBookInfoEdit : public QDialog {
    Q_OBJECT

public:
    // Modify and view need the copy, which must outlive the form; add ignores it.
    CDlgBookInfoEdit(LibBookRec* copy, BookEditMode mode, QWidget* parent = nullptr);
    ~CDlgBookInfoEdit() override;

    // IDOK after a save that closed the form, else IDCANCEL.
    int DoModal();

    // The book list page: a saved new copy (the page owns it from then on), an updated copy.
    std::function<void(std::unique_ptr<LibBookRec> added)> onAdded;
    std::function<void(LibBookRec& updated)> onUpdated;

    void OnSave();
    // "搜索参数" (Enter in "ISBN或书名:"): asks both book services for the typed text.
    void OnSearch();
    // Applies the chosen result row to the form.
    void OnResultSelChanged();
    // The cover camera: "开"/"关", "设" (the camera's video formats), "抓" (the newest frame
    // becomes the cover picture).
    void OnCameraToggle();
    void OnCameraFormat();
    void OnGrab();
    // The cover box was clicked: a picture file is chosen and shown.
    void OnChooseCover();

    BookEditMode Mode() const { return m_mode; }
    const QString& ShownPicture() const { return m_strShownPic; }
    // The picture server's upload address; from remote.ini, tests point it elsewhere.
    QString m_strUploadUrl;

    // The controls, for the tests that drive the form.
    QLineEdit* TitleEdit() const { return m_editTitle; }
    QLineEdit* IsbnEdit() const { return m_editIsbn; }
    QLineEdit* BarcodeEdit() const { return m_editBarcode; }
    QCheckBox* AutoBarcodeBox() const { return m_chkAuto; }
    QLineEdit* AuthorEdit() const { return m_editAuthor; }
    QLineEdit* PriceEdit() const { return m_editPrice; }
    QLineEdit* DiscountEdit() const { return m_editDiscount; }
    QLineEdit* LookupEdit() const { return m_editLookup; }
    QPushButton* LookupButton() const { return m_btnLookup; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    QCheckBox* FillEmptyOnlyBox() const { return m_chkBlank; }
    QLineEdit* PubDateEdit() const { return m_editPubDate; }
    QLineEdit* KeywordsEdit() const { return m_editKeywords; }
    QPushButton* CameraButton() const { return m_btnCamOpen; }
    QPushButton* CameraFormatButton() const { return m_btnCamSet; }
    QPushButton* GrabButton() const { return m_btnCamGrab; }
    QComboBox* CameraList() const { return m_cmbCamera; }
    CCoverCamera& Camera() const { return *m_camera; }
    QLabel* CoverBox() const { return m_cover; }
    CFilterBarGridCtrl* ResultGrid() const { return m_gridResults; }
    const std::vector<std::unique_ptr<BookLookupResult>>& Results() const { return m_results; }
    // True while a look-up has not ended.
    bool Searching() const { return m_nSearchCount < 2; }
    QLineEdit* SeriesEdit() const { return m_editSeries; }
    QPlainTextEdit* SummaryEdit() const { return m_editSummary; }
    CCombGrid* PressPicker() const { return m_cmbPress; }
    QCheckBox* CloseAfterSaveBox() const { return m_chkClose; }
    QPushButton* SaveButton() const { return m_btnSave; }
    QComboBox* VariantList(int kind) const { return m_cmbVariants[static_cast<std::size_t>(kind)]; }
    // The form as a save would read it now.
    BookForm CurrentForm() const { return ReadForm(); }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void ShowRecord();
    void RecordToForm(const LibBookRec& rec);
    BookForm ReadForm() const;
    void ClearAfterSave();
    void ShowPicture(const QString& path);

    void ClearResults();
    void UpdateSearchButtons();
    void OnLookupResult(const LookupBook& found);
    void OnLookupEnd(const LookupEnd& end);
    void ApplyLookupResult(const BookLookupResult& result);
    void OnThumbnail(const LookupThumbnail& thumb);

    void OnLoadStage(int stage, CataloguePart* part);
    void OnUploadDone(const CoverUploadResult& result);
    void FillPublishers();
    void FillVariants(int kind);
    void FillCategories();
    void FillShelves();
    void ShowPress(const BookChoice& press);
    void ShowCategory(const QString& code, const QString& name);
    void ShowShelf(const BookChoice& shelf);
    void SelectVariant(int kind, const BookChoice& value);

    LibBookRec* m_pRec; // the page's copy (modify, view); null in add mode
    BookEditMode m_mode;
    int m_nBranchId = 0;
    int m_nCompId = 0;
    QString m_strShownPic;
    bool m_bCoverChanged = false;
    // The choices of the three pickers, as the record had them until the user picks anew.
    BookChoice m_press;
    BookChoice m_shelf;
    BookChoice m_category;
    QString m_strCategoryName;
    QString m_strHiddenIsbn;
    std::array<BookChoice, 6> m_variantsOfRecord;

    QLineEdit* m_editTitle;
    QLineEdit* m_editIsbn;
    QLineEdit* m_editBarcode;
    QCheckBox* m_chkAuto;
    QLineEdit* m_editSeries;
    QLineEdit* m_editAuthor;
    QLineEdit* m_editPubDate;
    QLineEdit* m_editKeywords;
    CCstmComboBox* m_cmbCategory;
    QComboBox* m_cmbReadAge;
    CCombGrid* m_cmbPress;
    CComboBoxTree* m_cmbShelf;
    QLineEdit* m_editPrice;
    QPlainTextEdit* m_editSummary;
    QLineEdit* m_editRemark;
    QLineEdit* m_editIssn;
    QLineEdit* m_editCn;
    QLineEdit* m_editSponsor;
    std::array<QComboBox*, 6> m_cmbVariants{};
    QLineEdit* m_editDiscount;
    QLabel* m_cover;
    QCheckBox* m_chkBlank;
    QCheckBox* m_chkClose;
    QLineEdit* m_editLookup;
    QPushButton* m_btnLookup;
    QPushButton* m_btnSave;
    QPushButton* m_btnCancel;
    QPushButton* m_btnCamOpen;
    QPushButton* m_btnCamSet;
    QPushButton* m_btnCamGrab;
    QComboBox* m_cmbCamera;
    std::unique_ptr<CCoverCamera> m_camera;

    // The look-up: its results (the grid's rows point at them), the finished searches of the
    // current look-up (2: over), and the race its two searches share.
    CFilterBarGridCtrl* m_gridResults;
    std::vector<std::unique_ptr<BookLookupResult>> m_results;
    std::unique_ptr<CRecordRows<BookLookupResult>> m_resultRows;
    int m_nSearchCount = 2;
    int m_nSearchSerial = 0;
    std::shared_ptr<LookupRace> m_race;
    const BookLookupResult* m_pApplied = nullptr;

    WindowRegistration m_registration{this};
};
