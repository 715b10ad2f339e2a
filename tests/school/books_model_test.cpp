// Random sequences of the moves on class memberships at one desk against the real server:
// three students in two classes enrol, renew, owe and pay, refer, give lessons, change class,
// withdraw, take lessons, correct and undo. After every step the school's books hold
// (schoolbooks.h) and every balance is its start less what the journal took from it plus what
// was refunded into it; a refused move changes nothing, and the undo of the last move gives
// back the state before it. RapidCheck shrinks a failing sequence to its shortest form;
// RC_PARAMS="seed=N" runs a printed seed again.
#include "books_moves.h"

#include <rapidcheck.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>

namespace enroltest {
namespace booksmodel {

using booksmoves::Describe;
using booksmoves::kKinds;
using booksmoves::kStudents;
using booksmoves::Move;

class BooksModel : public booksmoves::BooksMoves {
protected:
    void SetUp() override
    {
        BooksMoves::SetUp();
        if (HasFatalFailure())
            return;
        const char* names[kStudents] = {"甲同学", "乙同学", "丙同学"};
        desk.store = store.get();
        for (int i = 0; i < kStudents; ++i)
            desk.students[i] = Student(names[i], "300").mem_uId;
    }
    void Fresh()
    {
        for (const char* table : {"t_clsmem", "t_baobanhis", "t_baobanfx", "liushui", "qiankuan", "t_daka", "yajin"})
            ASSERT_EQ(Exec(std::string("delete from ") + table), 0) << table;
        ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=%d", booksmoves::kStartBalance)), 0);
    }
    std::string State()
    {
        std::string state;
        if (BooksMoves::State(*store, desk, state) != 0)
            return "<error: " + store->GetLastErrorText().toStdString() + ">";
        return state;
    }
    std::string Broken()
    {
        std::string wrong;
        if (BooksMoves::Broken(*store, desk, wrong) != 0)
            return "读取失败 " + store->GetLastErrorText().toStdString();
        return wrong;
    }

    void Run(const std::vector<Move>& moves);

    booksmoves::MovesDesk desk;
    bool reported = false;
    int tried[kKinds] = {};
    int stoodCount[kKinds] = {};
};

void BooksModel::Run(const std::vector<Move>& moves)
{
    Fresh();
    int lastMade = 0;        // the history row of the last move that stood, when it made one
    std::string beforeLast;  // the state before that move
    std::string trail;
    for (const Move& m : moves) {
        if (m.kind == 0)
            continue;
        trail += Describe(m) + " ";
        const std::string before = State();
        int made = 0;
        bool wasLast = false;
        const bool stood = Step(desk, m, lastMade, made, wasLast);
        std::string wrong = Broken();
        if (wrong.empty() && !stood && State() != before)
            wrong = ": a refused move changed " + before + " into " + State();
        if (wrong.empty() && stood && wasLast && State() != beforeLast)
            wrong = ": the undo left " + State() + " instead of " + beforeLast;
        if (!wrong.empty()) {
            // The first failure as found, before the shrinking that may take a while.
            if (!reported) {
                std::cout << "[model] first failure: " << trail << "\n" << wrong << std::endl;
                reported = true;
            }
            RC_FAIL(trail + "\n" + wrong);
        }
        ++tried[m.kind];
        stoodCount[m.kind] += stood;
        if (stood) {
            lastMade = made;
            beforeLast = before;
        }
    }
}

TEST_F(BooksModel, RandomSequencesOfMovesKeepTheBooks)
{
    // A seed of its own unless RC_PARAMS names one, printed so that the run can be repeated.
    std::string params = std::getenv("RC_PARAMS") ? std::getenv("RC_PARAMS") : "";
    if (params.find("seed=") == std::string::npos) {
        const auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        params += " seed=" + std::to_string(seed);
    }
    if (params.find("max_success=") == std::string::npos)
        params += " max_success=200";
    // A failing sequence shrinks far enough to read within the suite's time.
    if (params.find("max_shrinks=") == std::string::npos)
        params += " max_shrinks=150";
    setenv("RC_PARAMS", params.c_str(), 1);
    std::cout << "[model] RC_PARAMS=\"" << params << "\"" << std::endl;
    int sequences = 0;
    const bool held = rc::check("the school's books hold after every move", [&] {
        const int length = *rc::gen::inRange(20, 41);
        // Drawn at full size: every kind of move as likely from the first sequence on.
        const auto moves = *rc::gen::resize(
            100, rc::gen::container<std::vector<Move>>(
                     static_cast<std::size_t>(length),
                     rc::gen::construct<Move>(rc::gen::inRange(0, kKinds), rc::gen::inRange(0, 1000),
                                              rc::gen::inRange(0, 1000), rc::gen::inRange(0, 1000),
                                              rc::gen::inRange(0, 1000))));
        if (++sequences % 50 == 0)
            std::cout << "[model] " << sequences << " sequences" << std::endl;
        Run(moves);
    });
    std::cout << "[model] " << sequences << " sequences; moves that stood of those tried:";
    for (int k = 1; k < kKinds; ++k)
        std::cout << " " << booksmoves::KindName(k) << " " << stoodCount[k] << "/" << tried[k];
    std::cout << "\n";
    for (const auto& [why, n] : desk.refusals)
        std::cout << "[model] undo refused " << n << "x: " << why << "\n";
    EXPECT_TRUE(held);
}

} // namespace booksmodel
} // namespace enroltest
