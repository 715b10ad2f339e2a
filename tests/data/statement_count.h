#pragma once
// Counting the statements a store operation sends, for the tests that keep round trips down.

#include "data/dbremote.h"

#include <gtest/gtest.h>

#include <functional>

// Statements the store's connection sent while work ran (the counter's own query left out).
inline int StatementsSent(CDBRemote& s, const std::function<void()>& work)
{
    const char* sql = "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME='QUESTIONS'";
    QString before, after;
    EXPECT_EQ(s.QueryText(sql, before), 0);
    work();
    EXPECT_EQ(s.QueryText(sql, after), 0);
    return after.toInt() - before.toInt() - 1;
}
