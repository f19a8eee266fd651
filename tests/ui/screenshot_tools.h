#pragma once

// What the screenshot program's pictures have in common: waiting for the
// window, saving it, and a clock that holds a station in the middle of a run.

#include "platform/clock.h"
#include "tests/support/virtual_clock.h"

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

namespace tavrinel::screenshots {

// Lets the GUI thread's events run until `done` or `timeoutMs`.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline bool Save(QWidget& window, const QString& directory, const char* name) {
    // The last state the core published is drawn before the picture is taken.
    QApplication::processEvents();
    const QString path = QDir(directory).filePath(QString::fromLatin1(name) + ".png");
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The core's clock: the virtual clock the simulated box runs on, which can
// hold the core thread in a pause once the run has got so far, so that a
// picture shows the window in the middle of a run.
class HoldingClock : public Clock {
public:
    explicit HoldingClock(testing::VirtualClock& clock)
        : m_clock(clock) {}

    void sleep(int milliseconds) override {
        m_clock.sleep(milliseconds);
        std::unique_lock lock(m_mutex);
        if (m_holdAtMs >= 0 && m_clock.monotonicMs() >= m_holdAtMs) {
            m_holdAtMs = -1;
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_held; });
        }
    }
    std::int64_t monotonicMs() const override { return m_clock.monotonicMs(); }
    DateTime now() const override { return m_clock.now(); }
    std::string shortDateText(const DateTime& when) const override {
        return m_clock.shortDateText(when);
    }
    std::string timeText(const DateTime& when) const override { return m_clock.timeText(when); }

    // Holds the core thread once `afterMs` of virtual time have passed from now.
    void holdAfter(std::int64_t afterMs) {
        std::lock_guard lock(m_mutex);
        m_holdAtMs = m_clock.monotonicMs() + afterMs;
    }
    bool held() {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }

private:
    testing::VirtualClock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_holdAtMs = -1;
    bool m_held = false;
};

} // namespace tavrinel::screenshots
