#pragma once
// The import of past enrolments from a workbook: students, enrolments (with lunch and evening
// care), payments, arrears and check-ins, one row per transaction, with each row's result in
// the workbook. Rows marked "√" by an earlier run, and rows whose enrolment is already stored,
// are not stored again.

#include "data/records/records_members.h"
#include "data/records/records_org.h"
#include "data/records/records_school.h"
#include "ui/workbookimport.h"

#include <QStringList>

#include <memory>
#include <vector>

class CActRunner;
class CDBRemote;
class QWidget;

// What the import reads of the cache, copied on the window thread when it starts: the worker
// never touches the session.
struct EnrolImportContext {
    struct Campus {
        int branchId = 0;
        int companyId = 0;
        QString name;
        QString shortName;
        std::vector<ClassRec> classes;
        const ClassRec* FindClass(const QString& name) const;
    };
    int companyId = 0;
    int operatorId = 0;
    QString operatorName;
    std::vector<Campus> campuses;
    std::vector<MemberRec> members;

    const Campus* FindCampus(const QString& text) const;
};
EnrolImportContext CurrentEnrolImportContext();

// One row read and checked: the enrolment and the optional care enrolments, the student's
// name and phone, and how it was paid.
struct EnrolImportRow {
    const EnrolImportContext::Campus* campus = nullptr;
    QString phone;
    QString channel; // "缴费方式"
    double owed = 0;
    ClassMemberRec enrol;
    bool hasLunch = false;
    ClassMemberRec lunch;
    bool hasEvening = false;
    ClassMemberRec evening;
};
// The row's problems, each text beginning with a space as the result column shows them.
EnrolImportRow ReadEnrolImportRow(const WbImportRow& row, const EnrolImportContext& ctx, QString& problems);

// A payment text as the journal books it: the channel column and the note ("" for none).
enum class ImportChannel { kCash, kAlipay, kWeChat, kCredit, kVoucher, kBalance };
ImportChannel ImportPaymentChannel(const QString& text, QString& note);

// The most lessons (in total, left or given) one imported enrolment may carry: every lesson
// consumed becomes a check-in row.
constexpr int kMaxImportedLessons = 9999;

class EnrolmentImporter : public WorkbookRowImporter {
public:
    explicit EnrolmentImporter(EnrolImportContext ctx);
    ~EnrolmentImporter() override;
    bool Begin(QString& error) override;
    QString ImportRow(const WbImportRow& row) override;
    void End() override;
    // The students it created join the cache.
    void Finish() override;

    const std::vector<MemberRec>& CreatedStudents() const { return m_created; }

private:
    // The row's student: found or created (into created); the reason when refused.
    QString FindStudent(const EnrolImportRow& r, MemberRec& student, bool& isNew) const;
    int StoreRow(EnrolImportRow& r, MemberRec& student, bool isNew, QString& failure);

    EnrolImportContext m_ctx;
    std::unique_ptr<CActRunner> m_runner; // the connection of the import's acts
    std::vector<MemberRec> m_created;
};

// Asks for a workbook and imports it; true when an import ran.
bool RunEnrolmentImport(QWidget* page);
