#pragma once
// .xls files with formula cells, made from our own writer's output by putting FORMULA
// records (and the STRING record of a text result) in place of number cells.

#include "platform/workbook.h"

#include <QString>

#include <vector>

namespace testsupport {

struct XlsFormula {
    enum class Result { Number, Text, EmptyText, Error, Truth };
    int row = 0;
    int col = 0;
    Result result = Result::Number;
    double number = 0; // Number
    QString text;      // Text
};

// Writes book as .xls to path with each formula's cell, which book must hold as a number
// in its first sheet, made a formula cell with the given cached result.
bool WriteXlsWithFormulas(const QString& path, const Workbook& book, const std::vector<XlsFormula>& formulas,
                          QString& error);

} // namespace testsupport
