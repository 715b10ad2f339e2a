#pragma once
// The moves on class memberships as random numbers choose them, at one desk among its own
// students: enrol, renew, owe and pay, refer, give lessons, change class, withdraw, take lessons,
// correct and undo. The model test drives one desk; the cluster soak one desk per node, each on
// a thread of its own, so a desk's moves touch only its own students' rows.
#include "moves_fixture.h"

#include <map>
#include <ostream>
#include <string>

namespace enroltest {
namespace booksmoves {

constexpr int kStudents = 3;
constexpr int kKinds = 9;
// What every student's balance starts at.
constexpr int kStartBalance = 300;

// One move as drawn: its kind and four numbers that choose whom and how much. Kind 0 does
// nothing, so that a shrunk sequence loses its moves one by one.
struct Move {
    int kind = 0;
    int a = 0, b = 0, c = 0, d = 0;
};

std::string Describe(const Move& m);
// The name of a kind of move.
std::string KindName(int kind);
void showValue(const Move& m, std::ostream& os);

// A desk: its connection and its students.
struct MovesDesk {
    CDBRemote* store = nullptr;
    int students[kStudents] = {};
    // Why undos were refused, for the summary.
    std::map<std::string, int> refusals;
};

class BooksMoves : public MovesStore {
protected:
    // The move at the desk: true when it stood. made takes the history row it made for its undo;
    // wasLast whether it was the undo of lastMade.
    bool Step(MovesDesk& desk, const Move& m, int lastMade, int& made, bool& wasLast);
    // What a move may change of the desk's students, and an undo must give back, read on reader;
    // 0, or the code of a read that failed.
    [[nodiscard]] int State(CDBRemote& reader, const MovesDesk& desk, std::string& state);
    // What does not hold of the desk's students' books (schoolbooks.h), and each balance against
    // its start less what the journal took from it plus what was refunded into it, read on
    // reader; 0, or the code of a read that failed.
    [[nodiscard]] int Broken(CDBRemote& reader, const MovesDesk& desk, std::string& wrong);

private:
    bool Enrol(MovesDesk& desk, const Move& m, int& made);
    bool PayArrears(MovesDesk& desk, const Move& m);
    bool GiveLessons(MovesDesk& desk, const Move& m, int& made);
    bool ChangeClass(MovesDesk& desk, const Move& m, int& made);
    bool Withdraw(MovesDesk& desk, const Move& m);
    bool TakeLesson(MovesDesk& desk, const Move& m);
    bool Correct(MovesDesk& desk, const Move& m);
    bool Undo(MovesDesk& desk, const Move& m, int lastMade, bool& wasLast);

    MemberRec Fetched(MovesDesk& desk, int student);
    std::unique_ptr<ClassMemberRec> Membership(MovesDesk& desk, int student, int cls);
    std::vector<std::unique_ptr<ClassMemberRec>> History(MovesDesk& desk, int student, int cls);
    std::vector<std::unique_ptr<ClassMemberRec>> AllHistory(MovesDesk& desk);
    template <typename Pass>
    std::unique_ptr<ClassMemberRec> Pick(MovesDesk& desk, int n, Pass pass);
};

} // namespace booksmoves
} // namespace enroltest
