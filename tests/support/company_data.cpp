/*
 * Fills a test database through the MySQL C API in two ways. AddCompanies writes a linked set of
 * rows per company from fixed SQL templates, expanded by FillPlaceholders. FillTwoCompanies reads
 * the column list from information_schema and makes up rows for the tables it finds, spread over
 * companies 1 and 2, with IsOwnerColumn telling which columns carry the owner. Both report by a
 * string that is empty on success, stop at the first failure without undoing earlier inserts, and
 * end by refreshing the table statistics.
 */
#include "company_data.h"

#include "data/passwordhash.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <vector>

namespace testsupport {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a byte
// of UTF-8 text can be.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The length is tested first, since the subtraction would wrap around for a tail longer than the
// string.
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns an empty string on success, otherwise the first 300 bytes of the statement with the
// server's message, enough to tell which of the long inserts failed.
std::string Run(MYSQL* conn, const std::string& sql)
{
    if (mysql_real_query(conn, sql.data(), sql.size()) != 0)
        return sql.substr(0, 300) + ": " + mysql_error(conn);
    // A result set has to be taken and freed before the connection accepts its next statement; an
    // insert has none and gives null here.
    if (MYSQL_RES* res = mysql_store_result(conn))
        mysql_free_result(res);
    return std::string();
}

using Rows = std::vector<std::vector<std::string>>;

// Appends to rows without clearing it first. A NULL arrives as an empty string, so the caller
// cannot tell the two apart. A statement that yields no result set counts as an error, unlike in
// Run.
std::string Query(MYSQL* conn, const std::string& sql, Rows& rows)
{
    if (mysql_real_query(conn, sql.data(), sql.size()) != 0)
        return sql.substr(0, 300) + ": " + mysql_error(conn);
    MYSQL_RES* res = mysql_store_result(conn);
    if (!res)
        return sql.substr(0, 300) + ": no result";
    const unsigned n = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        std::vector<std::string> r;
        for (unsigned i = 0; i < n; ++i)
            r.emplace_back(row[i] ? row[i] : "");
        rows.push_back(std::move(r));
    }
    mysql_free_result(res);
    return std::string();
}

} // namespace

// Copies sql in one pass from left to right. At each position the first key in the order of values
// that matches wins, so a key that begins another key must come after it. Text that matches no
// key, a lone "$" included, is copied as it is. Keys must not be empty, because an empty one
// matches without moving forward.
std::string FillPlaceholders(const std::string& sql, const Placeholders& values)
{
    std::string out;
    out.reserve(sql.size());
    size_t at = 0;
    while (at < sql.size()) {
        // A value is never searched again: a bcrypt hash holds "$" followed by any letter.
        const auto hit = std::find_if(values.begin(), values.end(),
                                      [&](const auto& kv) { return sql.compare(at, kv.first.size(), kv.first) == 0; });
        if (hit == values.end()) {
            out += sql[at++];
            continue;
        }
        out += hit->second;
        at += hit->first.size();
    }
    return out;
}

// Tells whether a column holds a company or branch id. The test goes by the end of the name,
// whatever its case, so mt_uLibId and bkbor_uMemLibId both count. The branch table's own key,
// lb_uId, has no such ending and is named outright.
bool IsOwnerColumn(const std::string& table, const std::string& column)
{
    const std::string t = Lower(table), c = Lower(column);
    if (t == "librarys" && c == "lb_uid")
        return true;
    return EndsWith(c, "compid") || EndsWith(c, "libid") || c == "ulib";
}

std::string AddCompanies(MYSQL* conn, int first, int count, const CompanyShape& shape)
{
    // The hash is made once per call and shared by the companies, as bcrypt is slow by design; a
    // caller that adds companies in several calls can pass a ready one in shape.
    const std::string hash = shape.adminHash.empty() ? HashPassword(QStringLiteral("admin")) : shape.adminHash;
    const std::string rights(200, '1');
    // Member ids are company * 100000 + seq, so shape.members must stay at or below 100000: with
    // more, seq 100001 of company 1 would get 200001, the id of the first member of company 2.
    // Running the same company number twice would repeat its ids as well.
    for (int c = first; c < first + count; ++c) {
        // $C the company, $M the members, $I the member id of seq, $B its branch.
        const std::string C = std::to_string(c), M = std::to_string(shape.members),
                          I = "(" + C + " * 100000 + seq)", B = "(" + C + " * 10 + 1 + seq % 2)";
        const Placeholders values = {{"$C", C}, {"$M", M}, {"$I", I}, {"$B", B}, {"$H", hash}, {"$R", rights}};
        auto fill = [&](const std::string& sql) { return FillPlaceholders(sql, values); };
        // The same seq means the same member throughout, which is what links the tables. In
        // company 3, seq 21 is member 300021 of branch 32, with card HY00000021 and copy T300021.
        // As 21 % 4 is 1, the copy has status 3 and loan 3000042 has no return date, while loan
        // 3000043 is returned. As 21 % 5 is 1, the member is enrolled in class 301, which lies in
        // branch 32 too, since seq % 20 keeps the parity of seq. Card types 1 to 10 exist in both
        // branches, so 1 + seq % 10 finds one.
        const char* const statements[] = {
            "insert into companys (cmp_uCompId, cmp_strCompName) values ($C, concat('公司', $C))",
            "insert into librarys (lb_uId, lb_uCompId, lb_strName, lb_strShortName) values"
            " ($C * 10 + 1, $C, concat('总馆', $C), '总馆'), ($C * 10 + 2, $C, concat('分馆', $C), '分馆')",
            "insert into roles (uCompId, uId, strName, strValue) values ($C, 1, '管理员', '$R')",
            "insert into t_teacher (uCompId, uTeacherId, strCardId, strName, strPwd, uStatu, bAllowLogin, strLibId,"
            " uDefaultLibId, uRoleId, strRoleName, strRoleValue, editDate) values ($C, 1, 'JG1', '管理员', '$H', 0, 1,"
            " concat($C * 10 + 1, ',', $C * 10 + 2), $C * 10 + 1, 1, '管理员', '$R', '2024-01-01 08:00:00')",
            "insert into MemType (mt_uLibId, mt_uId, mt_uCompId, mt_strName, mt_uYouXiaoQi, mt_uYajin, mt_uChiShuCount,"
            " mt_uChiShuDay, mt_uRenewTimes, mt_fZheKou, mt_tmEditDate) select $B, 1 + seq div 2, $C,"
            " concat('卡类', seq), 12, 100, 5, 30, 3, 1, '2024-01-01 08:00:00' from seq_0_to_19",
            "insert into member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strJianPin,"
            " mem_strBirth, mem_uSex, mem_strPhone, mem_dYuE, mem_strAddDate, mem_strAddOper, mem_strEditDate,"
            " mem_strEditOper) select $I, $C, $B, concat('HY', lpad(seq, 8, '0')), concat('读者', seq),"
            " concat('DZ', seq), '2012-05-01', seq % 2, concat('13', lpad($I, 9, '0')), seq % 100,"
            " '2024-01-01 09:00:00', '管理员', '2024-01-01 09:00:00', '管理员' from seq_1_to_$M",
            "insert into memBkCards (uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uMemSex,"
            " strMemPhone, uTypeId, strTpName, uStatu, uLeftTimes, strExpDate, strAddDate, strEditDate, uAddOper,"
            " strAddOper, uEditOper, strEditOper, uSaleTeacher) select $I, $C, $B, $I, concat('HY', lpad(seq, 8, '0')),"
            " concat('读者', seq), concat('DZ', seq), seq % 2, concat('13', lpad($I, 9, '0')), 1 + seq % 10, '卡类', if(seq % 100 = 0, 9, 0),"
            " 10, '2030-01-01', '2024-01-01', '2024-01-01 09:00:00', 1, '管理员', 1, '管理员', 1 from seq_1_to_$M",
            "insert into libBook (lbk_uId, lbk_uPubBkId, lbk_uCompId, lbk_uLibId, lbk_strTiaoma, lbk_uBkStatu,"
            " bk_strISBN, bk_strName, bk_dPrice, lbk_strAddDate, lbk_strEditDate) select $I, 1 + seq % 3000, $C, $B,"
            " concat('T', $I), if(seq % 4 = 1, 3, 0), concat('978', lpad(seq % 3000, 10, '0')), concat('书', seq % 3000),"
            " 20, '2024-01-01 09:00:00', '2024-01-01 09:00:00' from seq_1_to_$M",
            // Two loans per member of its own copy: the first open for members 1, 5, 9 ...
            "insert into bkbrow (bkbor_uLsh, bkbor_uCompId, bkbor_uLibId, bkbor_uMemLibId, bkbor_uMemId,"
            " bkbor_strMemName, bkbor_uBkId, lbk_uPubBkId, bkbor_strBkTiaoMa, bkbor_strBkName, bkbor_strBrowDate,"
            " bkbor_strYHuanDate, bkbor_strRetDate, bkbor_uBkStau) select $C * 1000000 + 2 * seq + k.half, $C, $B, $B,"
            " $I, concat('读者', seq), $I, 1 + seq % 3000, concat('T', $I), concat('书', seq % 3000),"
            " '2026-01-01' + interval (seq % 300) day, '2026-01-01' + interval (seq % 300 + 30) day,"
            " if(k.half = 0 and seq % 4 = 1, null, '2026-01-01' + interval (seq % 300 + 10) day),"
            " if(k.half = 0 and seq % 4 = 1, 3, 0) from seq_1_to_$M cross join (select seq as half from seq_0_to_1) k",
            "insert into liushui (ls_uId, ls_uCompId, ls_uLibId, ls_uMemId, ls_strMemCId, ls_strMemName, ls_uAction,"
            " ls_fXianJin, ls_fYuE, ls_uOperId, ls_strOperName, ls_strMemo, ls_strDate) select"
            " $C * 1000000 + 2 * seq + k.half, $C, $B, $I, concat('HY', lpad(seq, 8, '0')), concat('读者', seq),"
            " 1 + k.half, 10 + seq % 50, 0, 1, '管理员', '办卡', '2026-01-01' + interval (seq % 300) day"
            " from seq_1_to_$M cross join (select seq as half from seq_0_to_1) k",
            "insert into yajin (yj_uLibId, yj_uId, yj_uMemId, yj_strMemCid, yj_strMemName, yj_uYaJin, yj_uStatu,"
            " yj_strGetDate, yj_uGetOperId) select $B, $I, $I, concat('HY', lpad(seq, 8, '0')), concat('读者', seq),"
            " 100, 0, '2026-01-01', 1 from seq_1_to_$M where seq % 10 = 5",
            "insert into t_class (uClassId, uCompId, uLibId, uCourseId, strCourseName, strClsName, strTeacher,"
            " uTeacherId, uXueFei, fHoursPerClass, uTotalKeShi, uStatu, editDate) select $C * 100 + seq, $C, $B,"
            " 1 + seq % 5, concat('课程', seq % 5), concat('班', seq), '管理员', 1, 800, 1.5, 40, 0,"
            " '2024-01-01 09:00:00' from seq_0_to_19",
            "insert into t_clsmem (uCompId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName, uXueFei,"
            " fHoursPerClass, uTotalKeShi, uCostTimes, uStatu, uTeacher, strTeacher, addDate, editDate) select $C, $B,"
            " $C * 100 + seq % 20, concat('班', seq % 20), $I, concat('HY', lpad(seq, 8, '0')),"
            " concat('读者', seq), 800, 1.5, 40, seq % 40, 0, 1, '管理员', '2026-01-01' + interval (seq % 300) day,"
            " '2026-01-01' + interval (seq % 300) day from seq_1_to_$M where seq % 5 = 1",
            "insert into t_baobanhis (uCompId, uLibId, uClsId, uMemId, strMemCId, strMemName, strClsName, uXueFei,"
            " fHoursPerClass, uTotalKeShi, uTeacher, strTeacher, addDate, uAddOper, strAddOper, uStatu) select $C, $B,"
            " $C * 100 + seq % 20, $I, concat('HY', lpad(seq, 8, '0')), concat('读者', seq), concat('班', seq % 20),"
            " 800, 1.5, 40, 1, '管理员', '2026-01-01' + interval (seq % 300) day, 1, '管理员', 0 from seq_1_to_$M"
            " where seq % 5 = 1",
            "insert into t_daka (uLibId, uId, uClsId, strClsName, uMemId, strMemCId, strMemName, fHours, uTeacher,"
            " strTeacher, daKaDate, addDate, uAddOper, strAddOper) select $B, $I, $C * 100 + seq % 20,"
            " concat('班', seq % 20), $I, concat('HY', lpad(seq, 8, '0')), concat('读者', seq), 1.5, 1, '管理员',"
            " date_format('2026-01-01 09:00:00' + interval (seq % 300) day, '%Y-%m-%d %H:%i:%s'),"
            " '2026-01-01' + interval (seq % 300) day, 1, '管理员' from seq_1_to_$M where seq % 2 = 0",
            // Trial lessons: an attended one in the class of every second enrolled member (1, 11,
            // 21 ...), attended ones of members never enrolled (3, 53 ...), and not yet attended
            // ones (7, 57 ...); a consultation for members 3, 13, 23 ...
            "insert into t_shiting (uId, uCompId, uLibId, uSeekId, strShiTingId, uClsId, strClsName, uMemId,"
            " strMemName, uCuCheng, strCuCheng, uTeacher, strTeacher, fHours, uStatu, addDate, editDate) select $I, $C,"
            " $B, 0, concat('ST', seq), $C * 100 + seq % 20, concat('班', seq % 20), $I, concat('读者', seq), 1,"
            " '管理员', 1, '管理员', 1, if(seq % 50 = 7, 0, 1), '2026-01-01' + interval (seq % 300) day,"
            " '2026-01-01' + interval (seq % 300) day from seq_1_to_$M where seq % 10 = 1 or seq % 50 in (3, 7)",
            "insert into t_zixun (uSeekId, uCompId, uLibId, uMemId, strMemName, uSubId, strSubName, uTeacher,"
            " strTeacher, uStatu, seekDate, addDate) select $I, $C, $B, $I, concat('读者', seq), 1, '科目', 1,"
            " '管理员', 0, '2026-01-01' + interval (seq % 300) day, '2026-01-01' + interval (seq % 300) day"
            " from seq_1_to_$M where seq % 10 = 3",
        };
        // The statements run one by one, and an error leaves the rows of those before it to the
        // caller's transaction or to autocommit.
        for (const char* sql : statements) {
            const std::string error = Run(conn, fill(sql));
            if (!error.empty())
                return error;
        }
    }
    // After a bulk load the optimizer may still plan by old row counts, so the statistics are
    // refreshed. ANALYZE TABLE answers with a result set, whose rows are not looked at.
    Rows ignored;
    return Query(conn,
                 "analyze table companys, librarys, roles, t_teacher, MemType, member, memBkCards, libBook, bkbrow,"
                 " liushui, yajin, t_class, t_clsmem, t_baobanhis, t_daka, t_shiting, t_zixun",
                 ignored);
}

// Works table by table from the live schema, so a new table or column is filled without a change
// here. The connection needs a default database, and rowsPerTable must be at least 1, because the
// sequence ends at rowsPerTable - 1.
std::string FillTwoCompanies(MYSQL* conn, int rowsPerTable)
{
    Rows columns;
    // Generated columns are left out, as an insert may not give them a value. The order by table
    // name keeps the columns of one table together, which the loop below relies on.
    std::string error = Query(conn,
                              "select TABLE_NAME, COLUMN_NAME, DATA_TYPE, coalesce(CHARACTER_MAXIMUM_LENGTH, 0)"
                              " from information_schema.COLUMNS where TABLE_SCHEMA = database()"
                              " and IS_GENERATED = 'NEVER' order by TABLE_NAME, ORDINAL_POSITION",
                              columns);
    if (!error.empty())
        return error;
    std::vector<std::string> tables;
    std::string names, values;
    // Sends the insert for the columns gathered so far and notes the table for the final analyze.
    // It reads names and values by reference, so it must run before they are cleared. The empty
    // name stands for the state before the first table and does nothing.
    auto flush = [&](const std::string& table) -> std::string {
        if (table.empty())
            return std::string();
        tables.push_back(table);
        // Rows that meet a unique key already taken are left out.
        return Run(conn, "insert ignore into `" + table + "` (" + names + ") select " + values + " from seq_0_to_" +
                             std::to_string(rowsPerTable - 1));
    };
    std::string current;
    for (const auto& col : columns) {
        const std::string& table = col[0];
        // A change of name means the previous table is complete.
        if (table != current) {
            if (!(error = flush(current)).empty())
                return error;
            current = table;
            names.clear();
            values.clear();
        }
        const std::string column = col[1], type = Lower(col[2]);
        const std::string lc = Lower(column);
        // Rows come in blocks of four that share their ordinary values and differ in the owner.
        // For seq 0 to 3 the company is 1, 2, 1, 2, the branch 1, 2, 3, 4 and a number column 1
        // throughout; seq 4 to 7 repeat the owners with 2. So the same id turns up under both
        // companies, and a query that forgets to filter by owner picks up foreign rows. Branches 1
        // and 3 belong to company 1, 2 and 4 to company 2.
        std::string v;
        // The owner test comes first, since an integer owner column would otherwise get the block
        // number. Dates move one hour per block, so seq 100 gives 01:00 on 2 January. Text is cut
        // to the column's length: seq 40 gives "11", but "1" in a column of one character. A
        // length of 0 falls back to 60.
        if (IsOwnerColumn(table, column))
            v = EndsWith(lc, "compid") ? "1 + seq % 2" : "1 + seq % 4";
        else if (type.find("int") != std::string::npos || type == "decimal" || type == "double" || type == "float")
            v = "1 + seq div 4";
        else if (type == "date" || type == "datetime" || type == "timestamp")
            v = "'2026-01-01' + interval (seq div 4) hour";
        else if (type.find("char") != std::string::npos || type.find("text") != std::string::npos)
            v = "left(concat(1 + seq div 4), " + (col[3] == "0" ? std::string("60") : col[3]) + ")";
        else
            v = "1";
        names += (names.empty() ? "`" : ", `") + column + "`";
        values += (values.empty() ? "" : ", ") + v;
    }
    // The last table has no change of name after it, so it is sent here.
    if (!(error = flush(current)).empty())
        return error;
    std::string analyze = "analyze table ";
    for (size_t i = 0; i < tables.size(); ++i)
        analyze += (i ? ", `" : "`") + tables[i] + "`";
    Rows ignored;
    // With no tables the statement would lack its list, so it is not sent.
    return tables.empty() ? std::string() : Query(conn, analyze, ignored);
}

} // namespace testsupport
