// Child processes.
#pragma once
#include <string>
#include <vector>

namespace qplat {

// Splits a command line by the Windows quoting rules.
std::vector<std::string> split_command_line(const std::string& line);
// Runs a command line through the command processor (COMSPEC when set, else
// /bin/sh -c) sharing our standard handles, and waits. Answers the exit code,
// or -1 when it could not be started.
int run_command_line(const std::string& line);

// Starts a program (args[0], looked up on PATH) with standard input shared,
// standard output and error on out_fd, and every other descriptor closed.
// An intermediate process starts it and exits at once, so the program is
// never our child and leaves no zombie whenever it ends. new_group gives it
// a process group of its own and keeps broken-pipe signals ignored; other
// programs get the default signals. 0 when started, else the errno.
int start_detached(const std::vector<std::string>& args, int out_fd, bool new_group);

// Runs a program on our own standard handles and waits for it, pumping
// window events meanwhile; interrupt and quit keys go to the program alone
// while it runs. on_start, when given, runs once the program has started.
// The exit code, or -1 when it could not be started.
int run_interactive(const std::vector<std::string>& args, void (*on_start)() = nullptr);

}  // namespace qplat
