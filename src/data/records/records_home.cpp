/*
 * Copies server rows of item classes and items into plain records, each field from the column of
 * the same name.
 */
#include "data/records/records_home.h"

#include "data/dbbase.h"

AssetClassRec AssetClassRec::FromRemoteRow(const dbRow& r)
{
    AssetClassRec c;
    c.uId = r.GetInt("uId");
    c.uCompId = r.GetInt("uCompId");
    c.clsName = r.GetString("clsName");
    return c;
}

// The branch and class names are read beside their ids and not looked up here, so the query has to
// supply them under these column names.
AssetRec AssetRec::FromRemoteRow(const dbRow& r)
{
    AssetRec a;
    a.uId = r.GetInt("uId");
    a.uCompId = r.GetInt("uCompId");
    a.uLibId = r.GetInt("uLibId");
    a.clsId = r.GetInt("clsId");
    a.strId = r.GetString("strId");
    a.strLib = r.GetString("strLib");
    a.strClsName = r.GetString("strClsName");
    a.objName = r.GetString("objName");
    a.modal = r.GetString("modal");
    a.price = r.GetFloat("price");
    a.color = r.GetString("color");
    a.productor = r.GetString("productor");
    a.buyDate = r.GetString("buyDate");
    a.inDate = r.GetString("inDate");
    a.strRemark = r.GetString("strRemark");
    return a;
}
