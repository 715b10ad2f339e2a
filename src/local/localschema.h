#pragma once
// The statement texts of the local files: the built-in stand-alone schema with its seed
// rows, and the member table of the company cache.

#include <array>
#include <string>
#include <vector>

// The table list: 21 CREATE TABLE statements and a closing empty entry.
const std::vector<std::string>& BuiltInTableList();
// The four views of the stand-alone layout.
const std::vector<std::string>& BuiltInViewList();
// The seed statements; the administrator's password column gets adminPwdHash.
std::vector<std::string> BuiltInSeedStatements(const std::string& adminPwdHash);

// The right names of the stand-alone rights table, in POW_ID order.
extern const std::array<const char*, 21> kRightNames;

// The member table of a cache file, its columns in order.
extern const std::array<const char*, 28> kCacheMemberColumns;
// CREATE TABLE of that layout under the given name; without the nickname it is the
// layout of version 10.
std::string CacheMemberTableSql(const char* tableName, bool withNickName);
