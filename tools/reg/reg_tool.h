// The `reg` command: query, add, delete, export and import values of the per-user
// registry with the familiar syntax. Returns the process exit status: 0 on success,
// 1 on failure or a cancelled confirmation.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

int RunReg(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
