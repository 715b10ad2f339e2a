#pragma once
// The sales query and the sale return: the grid's texts of a sale, the checks before a return,
// and the return itself (copy back on the shelf, the sale marked returned, the cash refund).

#include "data/records/records_library.h"
#include "shell/businessact.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

class CDBRemote;
struct TeacherRec;

// A returned sale's row colour.
inline const QColor kReturnedSaleColor{255, 100, 100};

// The cells of a sale: card number, member name ("<非会员>" for a buyer who is no member),
// barcode, title, price, sale time, seller, refund, refund time, refund operator.
QStringList SaleGridTexts(const SaleRec& sale);

// Why the sale cannot be returned ("" when it can); null: nothing selected.
QString SaleReturnRefusal(const SaleRec* sale);

// Why the refund cannot be paid ("" when it can): never more than the sale price.
QString SaleRefundRefusal(double salePrice, double refund);

// The sale as the return writes it: status returned, refund and reason, the user as the refund
// operator, the refund time now ("%Y-%m-%d %H:%M").
SaleRec SaleAfterReturn(const SaleRec& sale, double refund, const QString& reason, const TeacherRec& user,
                        const QDateTime& now);

// The return of a sale as a business act: the refund written in one transaction (the store's
// text on failure; nothing changed then).
class CSaleReturnAct : public CBusinessAct {
public:
    explicit CSaleReturnAct(const SaleRec& returned) : CBusinessAct(ActKind::SaleReturn), m_returned(returned) {}
    void Records(ActRecords& records) const override { records.Company(m_returned.bs_uCompId); }
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;

private:
    SaleRec m_returned;
};
