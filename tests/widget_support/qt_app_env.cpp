// One QApplication for a widget test executable, destroyed before main returns:
// destroying it during static destruction crashes in Qt 6.4.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance())
            app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    char name[12] = "widget_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};
[[maybe_unused]] const auto* const g_qtApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
} // namespace
