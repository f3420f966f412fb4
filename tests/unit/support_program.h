// Running one of the project's programs as a sysop runs it, from the
// current directory: its exit code, standard output and standard error.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support_files.h"

namespace tv::testing {

struct ProgramOutcome {
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string ShellQuoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs `program` with `args`, standard input empty; the output goes
// through out.txt and err.txt in the current directory.
inline ProgramOutcome RunProgramFile(const std::string& program,
                                     const std::vector<std::string>& args) {
    std::string command = ShellQuoted(program);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    command += " >out.txt 2>err.txt </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile("out.txt"), ReadFile("err.txt")};
}

}  // namespace tv::testing
