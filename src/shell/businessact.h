#pragma once
// One business act, run by CActRunner through its steps in this order: check, money, write,
// apply to the session, notify. A step that fails stops the act. The money is settled in the
// payment dialog before the write; the write is one RunTransaction on the one connection the
// runner opens; the session changes only after the commit. So a failed act leaves the
// database and the session as they were.

#include "platform/msgbox.h"
#include "shell/actrights.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CDBRemote;
class CSession;
class QWidget;
struct PaymentRec;
struct TeacherRec;

// A refusal as the page shows it.
struct ActMessage {
    QString text;
    QString caption = QStringLiteral("提示");
    int flags = MB_OK | MB_ICONWARNING;
    bool Empty() const { return text.isEmpty(); }
};

// The records an act works on, by company and, for an act of one branch, by branch: the runner
// refuses the act when one of them lies outside the session's company or its current branch.
class ActRecords {
public:
    void Company(int companyId) { m_records.push_back({companyId, 0}); }
    void Branch(int companyId, int branchId) { m_records.push_back({companyId, branchId}); }
    // A record that names only its branch (a classroom, a check-in): the branch must be one of
    // the session's company.
    void OfBranch(int branchId) { m_records.push_back({kBranchsCompany, branchId}); }

    static constexpr int kBranchsCompany = -1;
    struct Record {
        int company; // kBranchsCompany: whichever company the branch is of
        int branch;  // 0: any branch of the company
    };
    const std::vector<Record>& All() const { return m_records; }

private:
    std::vector<Record> m_records;
};

class CBusinessAct {
public:
    // Every act names its kind, whose rights the runner asks of the operator.
    explicit CBusinessAct(ActKind kind) : m_kind(kind) {}
    virtual ~CBusinessAct() = default;
    ActKind Kind() const { return m_kind; }
    // The records the act changes, for the runner's look at their company and branch.
    virtual void Records(ActRecords& records) const
    {
        if (m_touches)
            m_touches(records);
    }
    // The records of an act made of steps, named where it is made.
    void Touches(std::function<void(ActRecords&)> records) { m_touches = std::move(records); }
    // Refuses before any money is asked for; an empty message lets the act go on.
    virtual ActMessage Check(const CSession& /*session*/) { return {}; }
    // Acts that read the server before the money (what the payment dialog shows) say so; Read
    // then runs on the act's connection after the check: 0, or the code with the reason.
    virtual bool ReadsFirst() const { return false; }
    [[nodiscard]] virtual int Read(CDBRemote& /*store*/, QString& /*failure*/) { return 0; }
    // The request the payment dialog settles, or null when the act takes no money. Asked for
    // after the check.
    virtual PaymentRec* Payment() { return nullptr; }
    // The writes, as one RunTransaction on the store; 0, or the code with the reason in failure.
    [[nodiscard]] virtual int Write(CDBRemote& store, QString& failure) = 0;
    // After the commit: the session takes what the server holds now (the same connection),
    // through its typed updates.
    virtual void Apply(CDBRemote& /*store*/, CSession& /*session*/) {}
    // Last: what the session's notices do not tell (another page to reload, say).
    virtual void Notify(CSession& /*session*/) {}
    // The text when the connection cannot be opened.
    virtual QString NoServerText() const { return QStringLiteral("连接服务器失败（可能是网速太慢）"); }
    // How the desk is told that the connection could not be opened, and that the write failed
    // with reason: the act's own captions and texts, shown by ShowActResult.
    virtual ActMessage ConnectFailure() const { return {NoServerText(), QStringLiteral("错误"), MB_OK | MB_ICONERROR}; }
    virtual ActMessage WriteFailure(const QString& reason) const
    {
        return {reason, QStringLiteral("错误"), MB_OK | MB_ICONERROR};
    }

protected:
    // The staff account the act is done for, as the runner gives it (the logged-in user).
    const TeacherRec& Operator() const;

private:
    friend class CActRunner;
    ActKind m_kind;
    std::function<void(ActRecords&)> m_touches;
    const TeacherRec* m_operator = nullptr;
};

// The small acts that check nothing and take no money: one write (a single statement, or its
// own RunTransaction) run as one RunTransaction, failing with the store's text, then its change
// of the session.
class CStoreWriteAct : public CBusinessAct {
public:
    using WriteStep = std::function<int(CDBRemote& store)>;
    using ApplyStep = std::function<void(CSession& session)>;
    CStoreWriteAct(ActKind kind, WriteStep write, ApplyStep apply = {}, QString noServerText = {})
        : CBusinessAct(kind), m_write(std::move(write)), m_apply(std::move(apply)), m_noServer(std::move(noServerText)) {}

    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;
    QString NoServerText() const override { return m_noServer.isEmpty() ? CBusinessAct::NoServerText() : m_noServer; }

private:
    WriteStep m_write;
    ApplyStep m_apply;
    QString m_noServer;
};

// Where an act stopped.
enum class ActStep { Check, Read, Money, Connect, Write, Done };

struct ActResult {
    ActStep step = ActStep::Done;
    int rc = 0;
    // Refused by the runner (step Check): the operator lacks the act's right, or a record lies
    // outside the session's company or branch. Shown in its own words, whoever ran the act.
    bool refused = false;
    // The check's refusal, or the reason of a failed connection or write (empty when the user
    // cancelled the payment).
    ActMessage message;
    bool Ok() const { return step == ActStep::Done; }
    bool Cancelled() const { return step == ActStep::Money; }
};

class CActRunner {
public:
    using StoreOpener = std::function<std::unique_ptr<CDBRemote>()>;
    // The payment dialog runs over parent; the store comes from OpenRemoteStore unless a
    // test gives its own opener.
    explicit CActRunner(QWidget* parent = nullptr, StoreOpener opener = {});
    ~CActRunner();
    CActRunner(const CActRunner&) = delete;
    CActRunner& operator=(const CActRunner&) = delete;

    ActResult Run(CBusinessAct& act);

    // Opens the store ahead of Run, for the reads the act's input needs (the acts then write on
    // the same connection); false when it cannot be opened. The store stays open with the runner.
    bool Open();
    // The store Open (or a Run) opened; null before.
    CDBRemote* Store() const { return m_store.get(); }

private:
    QWidget* m_parent;
    StoreOpener m_opener;
    std::unique_ptr<CDBRemote> m_store;
};

// The runner's refusal of act for operator in session, before anything else; empty when it may go on.
ActMessage ActRefusal(const CBusinessAct& act, const TeacherRec& user, const CSession& session);
// The same for the logged-in user, shown ahead of a run (before a read or a question that comes
// first); true when the act is refused.
bool ShowRefusalAhead(const CBusinessAct& act);

// Shows where an act stopped, in the act's own words (a cancelled payment shows nothing);
// true when it was done.
bool ShowActResult(const ActResult& result);
