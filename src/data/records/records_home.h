#pragma once
// The items register: item classes (objCls) and items (objs) of a company.

#include <QString>
#include <QStringList>

#include <vector>

class dbRow;

struct AssetClassRec {
    int uId = 0;
    int uCompId = 0;
    QString clsName;

    static AssetClassRec FromRemoteRow(const dbRow& row);
};

struct AssetRec {
    int uId = 0;
    int uCompId = 0;
    int uLibId = 0;
    int clsId = 0;
    QString strId; // "OBJ-%06d" of the id when none is given
    QString strLib;
    QString strClsName;
    QString objName;
    QString modal;
    float price = 0;
    QString color;
    QString productor;
    QString buyDate;
    QString inDate;
    QString strRemark;

    static AssetRec FromRemoteRow(const dbRow& row);
};

// The items summary as plain texts: column names ("物品", then one per branch name), then one
// text per cell.
struct AssetSummary {
    QStringList columns;
    std::vector<QStringList> rows;
};
