/*
 * Replaces the message box handler while a recorder lives: each box goes to Show, which records it
 * under the mutex and returns the next scripted answer or a default, and the destructor puts the
 * previous handler back.
 */
#include "msg_recorder.h"

#include <QStringList>

namespace testsupport {

MsgRecorder::MsgRecorder()
{
    previous = SetMsgBoxHandler([this](const QString& text, const QString& caption, int type) {
        return Show(text, caption, type);
    });
}

MsgRecorder::~MsgRecorder()
{
    SetMsgBoxHandler(previous);
}

void MsgRecorder::Answer(int button)
{
    std::lock_guard<std::mutex> lock(mutex);
    answers.push_back(button);
}

std::vector<ShownMessage> MsgRecorder::Shown() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return shown;
}

QStringList MsgRecorder::Texts() const
{
    std::lock_guard<std::mutex> lock(mutex);
    QStringList out;
    for (const ShownMessage& m : shown)
        out << m.text;
    return out;
}

void MsgRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    shown.clear();
    answers.clear();
}

int MsgRecorder::Show(const QString& text, const QString& caption, int type)
{
    std::lock_guard<std::mutex> lock(mutex);
    shown.push_back({text, caption, type});
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // The low four bits of type hold the button set. Masking drops icon and other flags, so
    // MB_YESNO combined with an icon still answers IDYES.
    const int buttons = type & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

} // namespace testsupport
