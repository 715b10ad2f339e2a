#pragma once
// One message-box function for every layer. The window layer installs the
// handler that shows the box; tests install a recorder.

#include <QString>
#include <functional>

enum : int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100, // the second button is the default (Enter presses it)
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

using MsgBoxHandler = std::function<int(const QString& text, const QString& caption, int type)>;

// Installs the handler and returns the previous one.
MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler);
// Shows a box through the installed handler. Without one (no window layer,
// headless tools) the text goes to the standard error stream and the box
// answers as if its first button was pressed.
int ShowMessageBox(const QString& text, const QString& caption, int type);
