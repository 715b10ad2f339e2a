#pragma once
// The member editor as the pages of other modules see it. The members module, which owns the
// editor, installs the runner; a school dialog creates a student without depending on members.

#include <functional>

class QWidget;
struct MemberRec;

// Runs the member editor modally on the record; true only after OK. The editor only fills the
// record; the opener stores it. existingMemberId is the id of an existing member the editor
// ended with instead (the record then stays as it was), else 0.
using MemberEditorRunner = std::function<bool(MemberRec& rec, QWidget* parent, int& existingMemberId)>;

// Installs the runner and returns the previous one.
MemberEditorRunner SetMemberEditorRunner(MemberEditorRunner runner);
// The installed runner's answer; false (nothing edited) without one.
bool RunMemberEditor(MemberRec& rec, QWidget* parent, int& existingMemberId);
