// What the fuzz targets share: a private working directory, a quiet and
// fast kit (no pauses, a fixed clock), the input written to a file, the
// reader run until it returns or ends the program, and checks of the state
// it leaves.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/screen.h"
#include "session/session_info.h"

namespace tvfuzz {

inline void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// Once per process: a fresh directory as the current one, removed at exit.
inline void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    static std::string dir;
    char tmpl[] = "/tmp/tv_fuzz_XXXXXX";
    Require(mkdtemp(tmpl) != nullptr);
    dir = tmpl;
    std::filesystem::current_path(dir);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(dir, ec);
    });
    tv::SetDelayFunction([](int) {});
    tv::SetClockSource([] {
        tv::DosDateTime t;
        t.Year = 2026;
        t.Month = 12;
        t.Day = 22;
        t.Hour = 12;
        return t;
    });
}

inline void WriteInput(const char* name, const uint8_t* data, std::size_t size) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Require(static_cast<bool>(out));
}

// Runs the reader; ending the program (an exit code or a run-time error)
// is one of its expected outcomes.
template <typename Fn>
void RunReader(Fn&& fn) {
    tv::ResetTermination();
    try {
        fn();
    } catch (const tv::HaltRequest&) {
    } catch (const tv::RunErrorRequest&) {
    }
    tv::ResetTermination();
}

// Every SessionInfo text within its size, the flag patterns well formed.
inline void CheckSession() {
    const tv::SessionInfo& s = tv::Session;
    Require(s.UserName.size() <= 35 && s.UserFirstName.size() <= 35);
    Require(s.SysopName.size() <= 35 && s.BaudString.size() <= 35);
    Require(s.BBSName.size() <= 255 && s.UserLocation.size() <= 255);
    Require(s.DropFileDir.size() <= 79 && s.DorinfoNode.size() <= 3);
    Require(s.TermMode <= 1);
    for (const tv::Text* f : {&s.FlagsA, &s.FlagsB, &s.FlagsC, &s.FlagsD}) {
        Require(f->empty() || (f->size() == 8 && f->find_first_not_of("X-") == std::string::npos));
    }
}

inline void CheckScreen() {
    Require(tv::Screen.CursorX >= 1 && tv::Screen.CursorX <= tv::kScreenCols);
    Require(tv::Screen.CursorY >= 1 && tv::Screen.CursorY <= tv::kScreenRows);
}

}  // namespace tvfuzz

// Adjusts the fuzzer's command line before it is parsed:
// - The readers write the sysop's messages to standard error (the console
//   is headless here), thousands of lines a second. Unless the command line
//   says otherwise, the fuzzer discards the target's standard error; its own
//   output and the sanitizers' reports still go to the original one.
// - The fuzzer adds the inputs it finds to the first corpus directory. The
//   seed corpora live in the source tree, so a scratch directory (removed at
//   exit) is put in front of them and they are only read. TV_FUZZ_GROW_CORPUS=1
//   lets the fuzzer add to the first directory given, to grow a seed corpus.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char quiet[] = "-close_fd_mask=2";
    static std::string scratch;
    args.assign(*argv, *argv + *argc);
    bool quietGiven = false, merging = false;
    std::size_t firstInput = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view a = args[i];
        quietGiven = quietGiven || a.starts_with("-close_fd_mask=");
        merging = merging || a.starts_with("-merge=") || a.starts_with("-set_cover_merge=");
        if (!a.starts_with("-") && firstInput == 0) firstInput = i;
    }
    if (!quietGiven) args.push_back(quiet);
    const char* grow = std::getenv("TV_FUZZ_GROW_CORPUS");
    std::error_code ec;
    if (firstInput != 0 && !merging && !(grow && std::string_view(grow) == "1") &&
        std::filesystem::is_directory(args[firstInput], ec)) {
        char tmpl[] = "/tmp/tv_fuzz_corpus_XXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            scratch = tmpl;
            std::atexit([] {
                std::error_code e;
                std::filesystem::remove_all(scratch, e);
            });
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(firstInput), scratch.data());
        }
    }
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}
