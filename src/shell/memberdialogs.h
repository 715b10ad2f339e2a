#pragma once
// The members module's dialogs as the pages of other modules see them. The members module,
// which owns the dialogs, installs the runners; a library or school page runs them without
// depending on members. Each Set… returns the runner it replaces.

#include <functional>

class QWidget;
struct CardTypeRec;
struct MemberCardRec;
struct MemberRec;
struct PaymentRec;

// The payment dialog, modal on the request; true only when the user settled (OK), and only
// then are the request's channel amounts written.
using PaymentRunner = std::function<bool(PaymentRec& pay, QWidget* parent)>;
PaymentRunner SetPaymentRunner(PaymentRunner runner);
// False (nothing settled) without a runner.
bool RunPayment(PaymentRec& pay, QWidget* parent);

// The member editor, modal on the record; true only after OK. The editor only fills the
// record; the opener stores it. existingMemberId is the id of an existing member the editor
// ended with instead (the record then stays as it was), else 0.
using MemberEditorRunner = std::function<bool(MemberRec& rec, QWidget* parent, int& existingMemberId)>;
MemberEditorRunner SetMemberEditorRunner(MemberEditorRunner runner);
// False (nothing edited) without a runner.
bool RunMemberEditor(MemberRec& rec, QWidget* parent, int& existingMemberId);

// The card renewal dialog on a card, renewing it as the given type; true after OK, when the
// card carries the staged renewal (new expiry apart, status, uses, renewing teacher) for the
// caller to write, and months the months its periods buy. Nothing is written by the dialog.
using CardRenewalRunner = std::function<bool(MemberCardRec& card, const CardTypeRec& type, QWidget* parent, int& months)>;
CardRenewalRunner SetCardRenewalRunner(CardRenewalRunner runner);
// Whether a runner is installed.
bool HasCardRenewalRunner();
// False (nothing staged) without a runner.
bool RunCardRenewal(MemberCardRec& card, const CardTypeRec& type, QWidget* parent, int& months);
