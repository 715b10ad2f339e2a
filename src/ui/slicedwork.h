#pragma once
// Work the window thread does a slice at a time: each turn of the event loop runs the steps
// for a few milliseconds, so that input, painting and posted messages get their turn between
// slices. Steps run one after another, in the order they were added.

#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <functional>

class SlicedWork {
public:
    // Does a little and answers true once its work is done; it is called again until then.
    using Step = std::function<bool()>;

    SlicedWork()
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { RunSlice(); });
    }
    SlicedWork(const SlicedWork&) = delete;
    SlicedWork& operator=(const SlicedWork&) = delete;

    void Add(Step step)
    {
        m_steps.push_back(std::move(step));
        if (!m_running)
            m_timer.start();
    }
    bool Busy() const { return !m_steps.empty(); }

private:
    static constexpr qint64 kSliceMs = 8;

    void RunSlice()
    {
        // A step that opens a message box runs an event loop of its own: no slice inside it.
        if (m_running)
            return;
        m_running = true;
        QElapsedTimer slice;
        slice.start();
        while (!m_steps.empty() && slice.elapsed() < kSliceMs) {
            if (m_steps.front()())
                m_steps.pop_front();
        }
        m_running = false;
        if (!m_steps.empty())
            m_timer.start();
    }

    std::deque<Step> m_steps;
    QTimer m_timer;
    bool m_running = false;
};
