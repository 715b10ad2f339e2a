/*
 * Shows message boxes through one replaceable handler, kept under a mutex, with stderr as the
 * fallback.
 */
#include "platform/msgbox.h"

#include <mutex>
#include <cstdio>

namespace {
std::mutex g_handlerMutex;
MsgBoxHandler& Handler()
{
    static MsgBoxHandler handler;
    return handler;
}

// The mask drops icon and default-button flags: MB_YESNO | MB_ICONQUESTION is 0x24, leaving 4,
// hence IDYES.
int FirstButton(int type)
{
    switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}
} // namespace

MsgBoxHandler SetMsgBoxHandler(MsgBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    MsgBoxHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

int ShowMessageBox(const QString& text, const QString& caption, int type)
{
    MsgBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        // Copied so the call runs unlocked; a handler may itself open a box.
        handler = Handler();
    }
    if (handler)
        return handler(text, caption, type);
    std::fprintf(stderr, "[%s] %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    return FirstButton(type);
}
