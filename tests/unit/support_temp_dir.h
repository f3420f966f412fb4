// A scratch directory for one test: a fresh directory under /tmp, made the
// current directory unless asked otherwise. At the end the current
// directory the test started in is back and the scratch directory is gone
// with everything in it.
#pragma once
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace tv::testing {

class TempDir {
  public:
    enum class Cwd { Enter, Stay };

    // The directory is named /tmp/<prefix>_XXXXXX.
    explicit TempDir(const std::string& prefix, Cwd cwd = Cwd::Enter)
        : saved(std::filesystem::current_path()) {
        std::string name = "/tmp/" + prefix + "_XXXXXX";
        if (mkdtemp(name.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
        path = name;
        if (cwd == Cwd::Enter) std::filesystem::current_path(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::current_path(saved, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;   // the scratch directory
    std::filesystem::path saved;  // the current directory before it
};

}  // namespace tv::testing
