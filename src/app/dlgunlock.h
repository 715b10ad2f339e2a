#pragma once
// The lock screen: a modal password prompt over the main window that only the logged-in
// user's password dismisses. Three wrong tries end the session.

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;

class CDlgUnlock : public QDialog {
    Q_OBJECT

public:
    // True when the typed text is the logged-in user's password (case-sensitive).
    using PasswordCheck = std::function<bool(const QString& typed)>;
    // The result of exec() after the third wrong password: the caller ends the program.
    static constexpr int LockedOut = 2;
    static constexpr int kMaxTries = 3;

    explicit CDlgUnlock(PasswordCheck check, QWidget* parent = nullptr);

    // Cancel and Esc minimise the program instead of closing; by default the parent's
    // top-level window is minimised (this dialog when there is no parent).
    void SetMinimiseHandler(std::function<void()> handler) { m_minimise = std::move(handler); }

    int m_failCount = 0;

    QLineEdit* PasswordEdit() const { return m_pwdEdit; }

public slots:
    void accept() override;
    void reject() override;

private:
    PasswordCheck m_check;
    std::function<void()> m_minimise;
    QLineEdit* m_pwdEdit = nullptr;
};
