#pragma once
// A short notice over a page ("已加入小推车"): shown without taking focus, it stays a
// moment, fades out and deletes itself. The caller keeps no pointer to it.

#include <QDialog>
#include <QFont>
#include <QString>

class QLabel;
class QPropertyAnimation;
class QTimer;

class CDlgRemind : public QDialog {
    Q_OBJECT

public:
    static constexpr int kHoldMs = 80;
    static constexpr int kFadeMs = 500;

    CDlgRemind(const QString& caption, const QString& text, QWidget* parent = nullptr);

    // Makes a notice over the page, shows and centres it; it ends by itself.
    static CDlgRemind* Show(const QString& caption, const QString& text, QWidget* page);

    // How long the notice stays before and while it fades; set before it is shown.
    void SetDurations(int holdMs, int fadeMs);
    void CenterOver(QWidget* page);

    QString Caption() const { return m_caption; }
    QString Text() const { return m_text; }
    bool IsFading() const { return m_fading; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Esc would end the notice at once; it fades like every other end.
    void reject() override;

private:
    void StartFade();

    QString m_caption;
    QString m_text;
    QFont m_font;
    QLabel* m_label = nullptr;
    QTimer* m_holdTimer = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    int m_holdMs = kHoldMs;
    int m_fadeMs = kFadeMs;
    bool m_started = false;
    bool m_fading = false;
    bool m_faded = false;
};
