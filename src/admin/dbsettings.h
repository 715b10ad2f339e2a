#pragma once
// The database settings page: the backup folder and the automatic-backup flag of cfg.ini, and
// the start of the stand-alone import.
// The settings window keeps one but shows it nowhere.

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;

class CDlgDBSettings : public QWidget {
    Q_OBJECT

public:
    explicit CDlgDBSettings(QWidget* parent = nullptr);

    // The chosen folder, or empty when cancelled; tests replace it.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
    FolderChooser m_chooseFolder;

    // Empty and 0 until the page first opens.
    QString m_strPath;
    int m_bAutoBk = 0;

    // What the page does when it opens: the two keys into the page.
    void LoadSettings();
    // "...": a chosen folder is written at once.
    void ChooseFolder();
    // The automatic-backup box.
    void OnAutoBackupClicked();
    // "恢复": a file is asked for, and nothing is done with it.
    void OnRestore();
    // "单机版数据导入": the stand-alone import, with this page as the owner of its windows.
    void OnImportStandalone();

    QLineEdit* PathEdit() const { return m_path; }
    QCheckBox* AutoBackupCheck() const { return m_autoBk; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_path = nullptr;
    QCheckBox* m_autoBk = nullptr;
    bool m_loaded = false;
};
