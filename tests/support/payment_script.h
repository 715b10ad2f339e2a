#pragma once
// Scripts the payment dialog while it lives, then puts the runner it replaced back.

#include "shell/memberdialogs.h"

#include <utility>

namespace testsupport {

class PaymentScript {
public:
    explicit PaymentScript(PaymentRunner runner) : m_previous(SetPaymentRunner(std::move(runner))) {}
    ~PaymentScript() { SetPaymentRunner(std::move(m_previous)); }
    PaymentScript(const PaymentScript&) = delete;
    PaymentScript& operator=(const PaymentScript&) = delete;

private:
    PaymentRunner m_previous;
};

} // namespace testsupport
