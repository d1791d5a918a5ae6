// Child processes.
#pragma once
#include <string>
#include <vector>

namespace qplat {

// Splits a command line by the original platform's quoting rules.
std::vector<std::string> split_command_line(const std::string& line);
// Runs a command line through the command processor (COMSPEC when set, else
// /bin/sh -c) sharing our standard handles, and waits. Answers the exit code,
// or -1 when it could not be started.
int run_command_line(const std::string& line);

}  // namespace qplat
