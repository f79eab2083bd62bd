/*
 * Forks a child that runs a program with stdout and stderr sent to a log file, then watches and
 * ends it. Running reaps the child without blocking and records its exit code, and Stop escalates
 * from SIGTERM to SIGKILL. Once the child is reaped m_pid is -1, so later calls return the stored
 * status.
 */
#include "program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

ProgramProcess::ProgramProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& logPath)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // O_CLOEXEC closes this descriptor at exec, while the dup2 copies on stdout and stderr stay
    // open.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    m_pid = fork();
    if (m_pid == 0) {
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        // The child keeps the inherited environment plus QT_QPA_PLATFORM=xcb; if execv fails it
        // exits with 127, which Running records.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (log >= 0)
        close(log);
}

ProgramProcess::~ProgramProcess()
{
    Stop();
}

bool ProgramProcess::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // A child ended by a signal is recorded as -1.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
        return false;
    }
    return true;
}

int ProgramProcess::Stop()
{
    if (!Running())
        return m_status;
    kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Running()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_status = -1;
    }
    return m_status;
}
