/*
 * Keeps one replaceable callable per runner type, through which pages open dialogs supplied by
 * another module. Setting a runner hands back the stored one; running calls a copy of it, and an
 * empty slot answers false.
 */
#include "shell/memberdialogs.h"

namespace {

// The type alone selects the slot, so runner types must keep different signatures: two aliases of
// one std::function type would share a slot.
template <typename Runner>
Runner& Slot()
{
    static Runner runner;
    return runner;
}

template <typename Runner>
Runner Exchange(Runner next)
{
    Runner previous = std::move(Slot<Runner>());
    Slot<Runner>() = std::move(next);
    return previous;
}

// A copy: the dialog runs a nested event loop in which a test or a page may install another.
template <typename Runner, typename... Args>
bool Run(Args&&... args)
{
    const Runner runner = Slot<Runner>();
    return runner && runner(std::forward<Args>(args)...);
}

} // namespace

PaymentRunner SetPaymentRunner(PaymentRunner runner) { return Exchange(std::move(runner)); }
bool RunPayment(PaymentRec& pay, QWidget* parent) { return Run<PaymentRunner>(pay, parent); }

MemberEditorRunner SetMemberEditorRunner(MemberEditorRunner runner) { return Exchange(std::move(runner)); }
bool RunMemberEditor(MemberRec& rec, QWidget* parent, int& existingMemberId)
{
    // Cleared here so that the caller reads 0 even when no runner is installed.
    existingMemberId = 0;
    return Run<MemberEditorRunner>(rec, parent, existingMemberId);
}

CardRenewalRunner SetCardRenewalRunner(CardRenewalRunner runner) { return Exchange(std::move(runner)); }
bool HasCardRenewalRunner() { return static_cast<bool>(Slot<CardRenewalRunner>()); }
bool RunCardRenewal(MemberCardRec& card, const CardTypeRec& type, QWidget* parent, int& months)
{
    months = 0;
    return Run<CardRenewalRunner>(card, type, parent, months);
}
