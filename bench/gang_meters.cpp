#include "bench/gang_meters.h"

#include "link/frame.h"
#include "ui/gang_window.h"
#include "ui/tile_widget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace tavrinel {

double ThreadCpuMs() {
    timespec now{};
    // This counts only the calling thread's CPU time, so two readings can be compared only when
    // both come from the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    // This is user plus system time, summed over every thread of the process.
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long MemoryKiB(const char* field) {
    // Returns the number after a matching field prefix: for "VmRSS:" and the line "VmRSS:   5120
    // kB", atol skips the blanks and stops at " kB", giving 5120. It is zero when the field is
    // absent or the file cannot be read.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

std::size_t LineMeters::index(int comNumber) {
    // An out-of-range number is counted on slot 0 or the highest slot instead of failing.
    return static_cast<std::size_t>(std::clamp(comNumber, 0, kHighestComPort));
}

void LineMeters::restart(int comNumber) {
    // -1 means no write yet, so the next write becomes the first reading again.
    m_lines.at(index(comNumber)).firstCpuMs = -1;
}

void LineMeters::noteWrite(int comNumber, bool identification) {
    Line& line = m_lines.at(index(comNumber));
    const double cpu = ThreadCpuMs();
    double unset = -1;
    // The exchange succeeds only while the value is still -1, so only the first write after a
    // restart sets the start, even with concurrent writers.
    line.firstCpuMs.compare_exchange_strong(unset, cpu);
    line.lastCpuMs = cpu;
    if (identification)
        ++line.identifications;
}

double LineMeters::cpuMs(int comNumber) const {
    const Line& line = m_lines.at(index(comNumber));
    // With no writes the result is 0. Otherwise it is the span, e.g. a first reading of 12.5 and a
    // last of 40.0 give 27.5 ms.
    return line.firstCpuMs < 0 ? 0 : line.lastCpuMs - line.firstCpuMs;
}

int LineMeters::identifications(int comNumber) const {
    return m_lines.at(index(comNumber)).identifications;
}

MeteredPort::MeteredPort(std::unique_ptr<SerialPort> port, LineMeters& meters)
    : m_port(std::move(port))
    , m_meters(meters) {}

bool MeteredPort::open(int comNumber) {
    m_com = comNumber;
    return m_port->open(comNumber);
}

bool MeteredPort::write(const Bytes& frame) {
    // The write is metered before it is forwarded, so a failed write still counts.
    m_meters.noteWrite(m_com, frame == frames::kIdentification);
    return m_port->write(frame);
}

WindowWatch::WindowWatch(GangWindow& window) {
    for (TileWidget* tile : window.tiles())
        tile->installEventFilter(this);
    window.installEventFilter(this);
    // The timer should fire every 10 ms; a longer gap between ticks means the GUI thread was held
    // up, and the longest gap is kept.
    m_beat.setInterval(10);
    QObject::connect(&m_beat, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.elapsed();
        m_longestGapMs = std::max(m_longestGapMs, now - m_lastBeatMs);
        m_lastBeatMs = now;
    });
    m_clock.start();
    m_beat.start();
}

bool WindowWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint)
        ++m_repaints;
    return QObject::eventFilter(watched, event);
}

OperatorStandIn::OperatorStandIn(std::string path)
    : m_path(std::move(path)) {
    // As an application-wide filter it sees every widget's Show event; the destructor removes it.
    qApp->installEventFilter(this);
}

OperatorStandIn::~OperatorStandIn() {
    qApp->removeEventFilter(this);
}

bool OperatorStandIn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QDialog*>(watched))
            // Answered from inside the dialog's own event loop.
            QTimer::singleShot(0, dialog, [this, dialog] { answer(dialog); });
    return QObject::eventFilter(watched, event);
}

void OperatorStandIn::answer(QWidget* dialog) {
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        // The path goes into the file-name field and the dialog is accepted, as an operator would
        // do.
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QString::fromStdString(m_path));
        static_cast<QDialog*>(files)->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // The text is kept for the summary before the box is closed with OK. Other dialogs are
        // left alone.
        m_messages.push_back(box->text().toStdString());
        box->button(QMessageBox::Ok)->click();
    }
}

std::string OperatorStandIn::messagesSummary() const {
    // std::map orders the distinct texts alphabetically, e.g. `2 x "No connection", 1 x
    // "Success"`.
    std::map<std::string, int> counts;
    for (const std::string& text : m_messages)
        ++counts[text];
    std::string summary;
    for (const auto& [text, count] : counts)
        summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " x \"" + text + "\"";
    return summary.empty() ? "none" : summary;
}

} // namespace tavrinel
