// A debug log that cannot be written (/DEBUG with the program's directory
// closed to the BBS's user, as for an installed door, or a full disk) ends
// the program with its run-time error, and the sysop is told which file it
// was, once, however often the log is tried on the way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/halt.h"
#include "session/debug_log.h"
#include "session/kit_state.h"
#include "support_temp_dir.h"

namespace tv {
namespace {

TEST(DebugLogFailure, NamesTheFileOnceAndEndsWithTheRunTimeError) {
    testing::TempDir tmp("tv_debuglog");
    const KitState saved = Kit;
    ResetTermination();
    Kit.ProgramDir = tmp.path.string() + "/";
    Kit.ThisNode = "007";
    Kit.DebugEnabled = true;
    // A directory where the log should be: no user can append to it.
    std::filesystem::create_directory(tmp.path / "DEBUG007.RVD");

    ::testing::internal::CaptureStderr();
    const int code = RunProgram([] {
        try {
            WriteDebugLog("GetEnvironment Begin");
        } catch (const RunErrorRequest&) {
        }
        WriteDebugLog("Exit handler");  // the way out logs again
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    Kit = saved;

    const std::string name =
        "\xE2\x96\xA0 Cannot write " + tmp.path.string() + "/DEBUG007.RVD: not a regular file\n";
    EXPECT_EQ(err.find(name), 0u) << err;
    EXPECT_EQ(err.find(name, 1), std::string::npos) << "reported twice: " << err;
    EXPECT_NE(err.find("Runtime error "), std::string::npos) << err;
    EXPECT_NE(code, 0);
    ResetTermination();
}

}  // namespace
}  // namespace tv
