#pragma once
// The payment dialog as the pages that take money see it. The members module, which owns the
// dialog, installs the runner; a page of another module runs it without depending on members.

#include <functional>

class QWidget;
struct PaymentRec;

// Runs the payment dialog modally on the request; true only when the user settled (OK), and
// only then are the request's channel amounts written.
using PaymentRunner = std::function<bool(PaymentRec& pay, QWidget* parent)>;

// Installs the runner and returns the previous one.
PaymentRunner SetPaymentRunner(PaymentRunner runner);
// The installed runner's answer; false (nothing settled) without one.
bool RunPayment(PaymentRec& pay, QWidget* parent);
