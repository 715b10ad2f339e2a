/*
 * Supplies the starting values, the checks and the store writes of card types without opening a
 * window. Both writes run inside RunTransaction and answer with a code or a result, with the
 * store's text in error when the store failed. A delete locks the type, counts its cards and only
 * then removes it, all in one transaction.
 */
#include "members/cards/cardtypelogic.h"

#include "data/remote_txn.h"
#include "data/store/memberstore.h"

CardTypeRec NewCardTypeDefaults(int companyId, int branchId)
{
    CardTypeRec r;
    r.mt_uCompId = companyId;
    r.mt_uLibId = branchId;
    r.mt_uYouXiaoQi = 12;
    r.mt_uYajin = 200;
    r.mt_uChiShuCount = 6;
    r.mt_uRenewTimes = 2;
    r.mt_uChiShuDay = 5;
    r.mt_uHoliday = 1;
    return r;
}

QStringList CardTypeProblems(const CardTypeRec& rec)
{
    QStringList problems;
    if (rec.mt_strName.isEmpty())
        problems << QStringLiteral("类型名不能为空");
    if (rec.mt_uChiShuCount == 0)
        problems << QStringLiteral("可借数量不能为0");
    if (rec.mt_uYouXiaoQi == 0)
        problems << QStringLiteral("有效期不能为0");
    // Both ends are allowed: 0, 0.85 and 1 pass, while 8.5 and -0.1 are refused.
    if (rec.mt_fZheKou < 0 || rec.mt_fZheKou > 1)
        problems << QStringLiteral("折扣请填写0-1之间的值，0表示不打折");
    return problems;
}

bool CardTypeUsesTimes(int mode)
{
    return mode == 1;
}

int SaveNewCardType(CDBRemote& store, CardTypeRec& rec, QString& error)
{
    const int rc = RunTransaction(store, [&] { return CMemberStore(store).AddCardType(rec); });
    if (rc != 0)
        error = store.GetLastErrorText();
    return rc;
}

CardTypeDeleteResult DeleteUnusedCardType(CDBRemote& store, const CardTypeRec& rec, int branchId, QString& error)
{
    // The type's row is locked before the count: a card issue or a change of type holds it
    // shared until its commit, so no card of the type comes in between the count and the delete.
    CardTypeDeleteResult result = CardTypeDeleteResult::Deleted;
    const int rc = RunTransaction(store, [&] {
        // The result is set ahead of each step, so an early return leaves the outcome that belongs
        // to the failed step. A failed lock therefore counts as CountFailed too.
        result = CardTypeDeleteResult::CountFailed;
        if (const int r = CMemberStore(store).LockCardType(rec.mt_uLibId, rec.mt_uId, true); r != 0)
            return r;
        int count = 0;
        if (const int r = CMemberStore(store).CountCardsOfType(count, rec.mt_uId, branchId); r != 0)
            return r;
        if (count > 0) {
            result = CardTypeDeleteResult::InUse;
            // Nonzero although no store call failed: it ends the work before the delete, and the
            // InUse test below then leaves error untouched.
            return 1;
        }
        result = CardTypeDeleteResult::DeleteFailed;
        if (const int r = CMemberStore(store).DeleteCardType(rec.mt_uLibId, rec.mt_uId); r != 0)
            return r;
        result = CardTypeDeleteResult::Deleted;
        return 0;
    });
    if (rc != 0 && result != CardTypeDeleteResult::InUse)
        error = store.GetLastErrorText();
    return rc == 0 ? CardTypeDeleteResult::Deleted : result;
}
