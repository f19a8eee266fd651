/*
 * Reads the monotonic clock in nanoseconds and sleeps until absolute deadlines on that clock.
 * Milliseconds and microseconds are derived from it by division, and a relative sleep becomes now
 * plus the duration. The local date and time come from the C library and are formatted with the
 * system locale.
 */
#include "platform/qt/system_clock.h"

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

#include <QDate>
#include <QLocale>
#include <QTime>

namespace tavrinel {

SystemClock::SystemClock() {
    // Timer slack applies per thread; the clock is made on the thread that uses it.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

std::int64_t SystemClock::monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are scaled to nanoseconds and the fraction is added: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SystemClock::sleepUntilNs(std::int64_t deadlineNs) {
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
    deadline.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
    // clock_nanosleep returns the error number rather than setting errno. Because the deadline is
    // absolute, a sleep cut short by a signal resumes with no drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void SystemClock::sleep(int milliseconds) {
    if (milliseconds <= 0)
        return;
    sleepUntilNs(monotonicNs() + static_cast<std::int64_t>(milliseconds) * 1'000'000);
}

std::int64_t SystemClock::monotonicMs() const {
    return monotonicNs() / 1'000'000;
}

std::int64_t SystemClock::monotonicUs() const {
    return monotonicNs() / 1'000;
}

DateTime SystemClock::now() const {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string SystemClock::shortDateText(const DateTime& when) const {
    const QDate date(when.year, when.month, when.day);
    return QLocale::system().toString(date, QLocale::ShortFormat).toLatin1().toStdString();
}

std::string SystemClock::timeText(const DateTime& when) const {
    // The locale's long time format shows seconds; the time zone is left out.
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removing 't' drops the time zone field from the format, so "HH:mm:ss t" becomes "HH:mm:ss ",
    // which is trimmed below.
    format.remove(QLatin1Char('t'));
    const QTime time(when.hour, when.minute, when.second);
    return locale.toString(time, format.trimmed()).toLatin1().toStdString();
}

} // namespace tavrinel
