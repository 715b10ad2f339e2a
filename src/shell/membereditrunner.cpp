#include "shell/membereditrunner.h"

namespace {

MemberEditorRunner& TheRunner()
{
    static MemberEditorRunner runner;
    return runner;
}

} // namespace

MemberEditorRunner SetMemberEditorRunner(MemberEditorRunner runner)
{
    MemberEditorRunner previous = std::move(TheRunner());
    TheRunner() = std::move(runner);
    return previous;
}

bool RunMemberEditor(MemberRec& rec, QWidget* parent, int& existingMemberId)
{
    existingMemberId = 0;
    // A copy: the editor runs a nested event loop in which another runner may be installed.
    const MemberEditorRunner runner = TheRunner();
    return runner && runner(rec, parent, existingMemberId);
}
