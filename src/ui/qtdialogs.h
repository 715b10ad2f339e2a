#pragma once
// Installs the Qt implementations of the platform's message boxes, file dialogs and
// file opening. Called once by start-up, after the QApplication exists.

#include <QString>

class QWidget;

void InstallQtDialogs();

// Qt's own texts (file dialogs, standard buttons) in Chinese: loads Qt's zh_CN translations
// from Qt's translations folder. False when they are not installed (the texts stay English).
bool InstallQtTranslations();

// MFC-style filter "Excel文件(*.xls *.xlsx)|*.xlsx;*.xls||" as a Qt name filter list.
QString ToQtNameFilter(const QString& mfcFilter);

// The background colour of every window of the system.
void ApplyWindowBackground(QWidget* window);

class QDialog;
class QHBoxLayout;
// The "确定" (default) and "取消" buttons at the right of a row, wired to accept and reject.
QHBoxLayout* OkCancelRow(QDialog* dialog);
