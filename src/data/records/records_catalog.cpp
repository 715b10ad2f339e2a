/*
 * Turns database rows into shelf, category, publisher, dictionary value and purchase wish records
 * by copying column by column. The FromRemoteRow readers and the two Read functions use column
 * names equal to the field names, while the FromOldLocalRow readers translate the older tables'
 * names into the same records. Each call stands alone and shares no state, and a field that a
 * reader does not set keeps its default.
 */
#include "data/records/records_catalog.h"

#include "data/dbbase.h"

// uAsync is not read here and stays 0; only the old-table reader fills it.
ShelfRec ShelfRec::FromRemoteRow(const dbRow& r)
{
    ShelfRec s;
    s.uId = r.GetInt("uId");
    s.uCompId = r.GetInt("uCompId");
    s.uPId = r.GetInt("uPId");
    s.uLibId = r.GetInt("uLibId");
    s.strName = r.GetString("strName");
    s.strDesc = r.GetString("strDesc");
    return s;
}

// The branch comes from the caller, and uCompId stays 0, so a caller that needs the company must
// set it. Shelf and parent ids are taken over unchanged, which keeps the tree intact.
ShelfRec ShelfRec::FromOldLocalRow(const dbRow& r, int branchId)
{
    ShelfRec s;
    s.uId = r.GetInt("shuJia_id");
    s.uPId = r.GetInt("shuJia_p_id");
    s.uAsync = r.GetInt("uAsync");
    s.strName = r.GetString("shuJia_name");
    s.strDesc = r.GetString("shuJia_desc");
    s.uLibId = branchId;
    return s;
}

// The caller owns the returned record. Its own and its parent's code are text, so they must not be
// read as numbers.
std::unique_ptr<BookClsRec> ReadCategoryRow(const dbRow& r)
{
    auto c = std::make_unique<BookClsRec>();
    c->bkCls_strId = r.GetString("bkCls_strId");
    c->bkCls_strName = r.GetString("bkCls_strName");
    c->bkCls_strPId = r.GetString("bkCls_strPId");
    c->bkCls_dZuJin = r.GetFloat("bkCls_dZuJin");
    c->bkCls_dChaoQiZuJin = r.GetFloat("bkCls_dChaoQiZuJin");
    c->bkCls_uLibId = r.GetInt("bkCls_uLibId");
    return c;
}

PublisherRec PublisherRec::FromRemoteRow(const dbRow& r)
{
    PublisherRec p;
    p.ps_uId = r.GetInt("ps_uId");
    p.ps_strName = r.GetString("ps_strName");
    p.ps_strJianPin = r.GetString("ps_strJianPin");
    p.ps_strIsbn = r.GetString("ps_strIsbn");
    p.ps_strCity = r.GetString("ps_strCity");
    p.uAsync = r.GetInt("uAsync");
    return p;
}

// Takes no branch id, unlike the other old-table readers, because a publisher record has no branch
// field.
PublisherRec PublisherRec::FromOldLocalRow(const dbRow& r)
{
    PublisherRec p;
    p.ps_uId = r.GetInt("publish_id");
    p.ps_strName = r.GetString("publish_mc");
    p.ps_strJianPin = r.GetString("publish_pym");
    p.ps_strIsbn = r.GetString("publish_isbn");
    p.ps_strCity = r.GetString("publish_city");
    p.uAsync = r.GetInt("uAsync");
    return p;
}

VariantRec VariantRec::FromRemoteRow(const dbRow& r)
{
    VariantRec v;
    v.var_uClsId = r.GetInt("var_uClsId");
    v.var_uId = r.GetInt("var_uId");
    v.var_strName = r.GetString("var_strName");
    v.uAsync = r.GetInt("uAsync");
    v.var_uLibId = r.GetInt("var_uLibId");
    return v;
}

// var_uClsId is copied without a check against VariantClass, so an unknown class number passes
// through.
VariantRec VariantRec::FromOldLocalRow(const dbRow& r, int branchId)
{
    VariantRec v;
    v.var_uClsId = r.GetInt("var_cls_id");
    v.var_uId = r.GetInt("var_id");
    v.var_strName = r.GetString("var_mc");
    v.uAsync = r.GetInt("uAsync");
    v.var_uLibId = branchId;
    return v;
}

// The caller owns the result. Both dates are kept as the text the row gives, and the status as its
// plain number.
std::unique_ptr<PurchaseWishRec> ReadPurchaseWishRec(const dbRow& r)
{
    auto w = std::make_unique<PurchaseWishRec>();
    w->uId = r.GetInt("uId");
    w->uLib = r.GetInt("uLib");
    w->uMemId = r.GetInt("uMemId");
    w->strMemCId = r.GetString("strMemCId");
    w->strMemName = r.GetString("strMemName");
    w->strBkName = r.GetString("strBkName");
    w->strBkIsbn = r.GetString("strBkIsbn");
    w->strBkPress = r.GetString("strBkPress");
    w->strBkAuthor = r.GetString("strBkAuthor");
    w->addDate = r.GetString("addDate");
    w->editDate = r.GetString("editDate");
    w->strEditOper = r.GetString("strEditOper");
    w->strRemark = r.GetString("strRemark");
    w->uStatu = r.GetInt("uStatu");
    return w;
}
