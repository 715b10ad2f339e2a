#pragma once
// File choosers and opening a saved file with the desktop's program for it.
// The window layer installs the real dialogs; tests install their own answers.

#include <QString>
#include <functional>

struct FileDialogRequest {
    bool save = false;     // a save dialog, else an open dialog
    QString title;
    QString defaultName;   // file name proposed (save) or folder to start in
    QString defaultExt;    // extension added when the user typed none ("xls")
    QString filter;        // "Excel文件(*.xls *.xlsx)|*.xlsx;*.xls||" style: label|patterns pairs
};

// The chosen path, or empty when the user cancelled.
using FileDialogHandler = std::function<QString(const FileDialogRequest& request)>;

QString RunFileDialog(const FileDialogRequest& request);
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

// Opens a file with the desktop's program for it; false when nothing could be started.
using OpenFileHandler = std::function<bool(const QString& path)>;
bool OpenFileWithShell(const QString& path);
OpenFileHandler SetOpenFileHandler(OpenFileHandler handler);
