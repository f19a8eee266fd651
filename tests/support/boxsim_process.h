/*
 * Spawns a child program with its standard input and output on pipes, so a test can write console
 * commands and read answer lines; standard error goes to /dev/null. The constructor creates the
 * pipes and starts the child, command() writes one line and then calls readLine(), which keeps
 * unread bytes in a buffer across calls and splits them at newlines. terminate() and waitForExit()
 * reap the child and reset the pid; otherwise the destructor kills it with SIGKILL and reaps it.
 * started() tells whether the spawn worked.
 */
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavrinel::testing {

// How long a test waits for the simulator program: generous, so that a loaded
// machine does not fail the tests.
inline constexpr int kBoxsimPatienceMs = 5000;

// One running tavrinel-boxsim with pipes to its standard input and output.
class BoxsimProcess {
public:
    // Starts `program` (tavrinel-boxsim) with `arguments`.
    BoxsimProcess(const std::string& program, const std::vector<std::string>& arguments) {
        int input[2];
        int output[2];
        // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions below put
        // copies on descriptors 0 and 1 without that flag, so only those reach the program.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // argv[0] is the program path itself; `strings` owns the storage argv points into, so it
        // must live until posix_spawn has run.
        std::vector<std::string> strings{program};
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : strings)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, so `program` must be a path; the child gets the test's
        // own environment.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes the child's ends; while output[1] stayed open here, read() would never
        // see end of file after the child exits.
        close(input[0]);
        close(output[1]);
        m_stdin = input[1];
        m_stdout = output[0];
    }

    ~BoxsimProcess() {
        if (m_pid > 0) {
            // Reaping after the kill leaves no zombie; after terminate() or waitForExit() m_pid is
            // -1 and this is skipped.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        closeStdin();
        if (m_stdout >= 0)
            close(m_stdout);
    }

    bool started() const { return m_pid > 0; }

    // The next line on its standard output, "" when none came in time.
    std::string readLine() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoxsimPatienceMs);
        while (true) {
            // Example: with "OK\nREADY" buffered, this returns "OK" and leaves "READY" for the
            // next call.
            const auto end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            // Recomputed on each pass, so the 5000 ms limit covers the whole line, not each chunk.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{m_stdout, POLLIN, 0};
            // Timeout or poll error gives ""; any partial line stays in m_buffer.
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return "";
            char chunk[256];
            const ssize_t count = read(m_stdout, chunk, sizeof chunk);
            // Zero means the child closed its output (end of file).
            if (count <= 0)
                return "";
            m_buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

    // Sends a console command and waits for its answer line.
    std::string command(const std::string& line) {
        const std::string text = line + "\n";
        // A short write counts as failure and no answer is read.
        if (write(m_stdin, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return "";
        return readLine();
    }

    void closeStdin() {
        if (m_stdin >= 0)
            close(m_stdin);
        m_stdin = -1;
    }

    // WNOHANG gives 0 while the child still runs; once it has exited, this call reaps it and
    // returns false.
    bool running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

    // Sends SIGTERM and returns the exit status, -1 when it did not end normally.
    int terminate() {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, SIGTERM);
        int status = 0;
        const pid_t waited = waitpid(m_pid, &status, 0);
        m_pid = -1;
        // A child killed by the signal is not WIFEXITED and gives -1; one that catches SIGTERM and
        // exits gives its exit code.
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int waitForExit() {
        int status = 0;
        const pid_t waited = waitpid(m_pid, &status, 0);
        m_pid = -1;
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffer;
};

} // namespace tavrinel::testing
