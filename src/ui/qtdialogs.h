#pragma once
// Installs the Qt implementations of the platform's message boxes, file dialogs and
// file opening. Called once by start-up, after the QApplication exists.

#include <QString>

#include <memory>

class QDialog;
class QHBoxLayout;
class QMessageBox;
class QPushButton;
class QWidget;

void InstallQtDialogs();
// The box the installed handler shows: text, caption, icon and buttons of the MB_ type, the
// buttons in Chinese.
std::unique_ptr<QMessageBox> BuildMessageBox(const QString& text, const QString& caption, int type);
// The file dialog InstallQtDialogs installs.
struct FileDialogRequest;
QString RunQtFileDialog(const FileDialogRequest& request);

// Qt's own texts (file dialogs, standard buttons) in Chinese: loads Qt's zh_CN translations
// from Qt's translations folder. False when they are not installed (the texts stay English).
bool InstallQtTranslations();

// MFC-style filter "Excel文件(*.xls *.xlsx)|*.xlsx;*.xls||" as a Qt name filter list.
QString ToQtNameFilter(const QString& mfcFilter);

// The background colour of every window of the system.
void ApplyWindowBackground(QWidget* window);

// A dialog's OK button (none given: a "确定") and a "取消" button, right-aligned in a row:
// OK is the default and accepts, "取消" rejects.
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton* ok = nullptr);

// A tabbed window's "退出" button, right-aligned in a row: it closes the dialog (reject).
QHBoxLayout* QuitRow(QDialog* dialog);
