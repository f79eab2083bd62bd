// The built program, started as a child process on the test's display.
#pragma once

#include <string>
#include <vector>

class ProgramProcess {
public:
    // Starts `program` with `arguments` on the X display of this process, with the
    // toolkit's X11 platform and the test's HOME and XDG_CONFIG_HOME; its output goes to
    // `logPath`.
    ProgramProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& logPath);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    int Pid() const { return m_pid; }
    bool Running();
    // Asks the program to end, then makes it; returns its exit status (-1 when killed).
    int Stop();

private:
    int m_pid = -1;
    int m_status = -1;
};
