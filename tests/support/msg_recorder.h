#pragma once
// Records every message box shown while it lives and answers from a script.

#include "platform/msgbox.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>
#include <vector>

namespace testsupport {

struct ShownMessage {
    QString text;
    QString caption;
    int type = 0;
};

class MsgRecorder {
public:
    MsgRecorder();
    ~MsgRecorder();
    MsgRecorder(const MsgRecorder&) = delete;
    MsgRecorder& operator=(const MsgRecorder&) = delete;

    // The answers given to the next boxes, in order; afterwards a box answers IDOK / IDYES.
    void Answer(int button);
    std::vector<ShownMessage> Shown() const;
    QStringList Texts() const;
    void Clear();

private:
    int Show(const QString& text, const QString& caption, int type);
    mutable std::mutex mutex;
    std::vector<ShownMessage> shown;
    std::deque<int> answers;
    MsgBoxHandler previous;
};

} // namespace testsupport
