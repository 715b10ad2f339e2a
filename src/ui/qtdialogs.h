#pragma once
// Installs the Qt implementations of the platform's message boxes, file dialogs and
// file opening. Called once by start-up, after the QApplication exists.

#include <QString>

class QWidget;

void InstallQtDialogs();

// MFC-style filter "Excel文件(*.xls *.xlsx)|*.xlsx;*.xls||" as a Qt name filter list.
QString ToQtNameFilter(const QString& mfcFilter);

// The background colour of every window of the system.
void ApplyWindowBackground(QWidget* window);
