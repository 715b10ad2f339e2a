#pragma once
// The remote MySQL store: one object is one connection, used by one thread for one action.

#include "data/dbbase.h"
#include "data/remotesettings.h"

#include <memory>
#include <string>

class CDBRemote : public CDBBase {
public:
    // Takes host, port, database, user and password from the connection settings.
    CDBRemote();
    explicit CDBRemote(const RemoteSettings& settings);
    ~CDBRemote() override;

    int SetParams(const DBConnParams& params) override;
    int Open() override;
    int Close() override;
    int Optimize() override { return 0; }
    int Execute(const QString& sql) override;
    int BuildSchema() override { return 0; }

    // Runs the statements of a script file (separated by ";") in one transaction.
    virtual int RunScript(const QString& path);
    virtual int Begin();
    virtual int Commit();
    virtual int Rollback();
    // One UTF-8 statement on the open connection; failures go to the debugger output.
    virtual int ExecuteUtf8(const std::string& sql);

    // Query primitives.
    std::unique_ptr<lumMySqlResult> QueryResult(const std::string& sql, int store = 1);
    int GetServerTime(QString& out);
    int QueryText(const std::string& sql, QString& out);
    int GetRowCount();
    std::string EscapeString(const QString& text);

    void SetOption(int value) { option = value; }
    bool IsOpen() const { return conn != nullptr; }
    bool InTransaction() const { return inTransaction; }
    // The client library's handle, for the few readers that fetch rows themselves.
    MYSQL* Handle() const { return conn; }

private:
    int RunOnConnection(const std::string& sql);
    int Fail();
    void SetReconnect(bool on);

    MYSQL* conn = nullptr;
    QString host;
    QString user;
    QString password;
    QString database;
    int port = 3333;
    int option = 30;
    bool inTransaction = false;
    unsigned long transactionThread = 0;
};

// A connected store for one action, or null when the server cannot be reached.
std::unique_ptr<CDBRemote> OpenRemoteStore();

// The statement as it may be shown in diagnostics: when it names a password column,
// its quoted values are masked.
std::string RedactStatement(const std::string& sql);
