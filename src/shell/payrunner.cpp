#include "shell/payrunner.h"

namespace {

PaymentRunner& TheRunner()
{
    static PaymentRunner runner;
    return runner;
}

} // namespace

PaymentRunner SetPaymentRunner(PaymentRunner runner)
{
    PaymentRunner previous = std::move(TheRunner());
    TheRunner() = std::move(runner);
    return previous;
}

bool RunPayment(PaymentRec& pay, QWidget* parent)
{
    // A copy: the dialog may run a nested event loop in which a test or a page installs another.
    const PaymentRunner runner = TheRunner();
    return runner && runner(pay, parent);
}
