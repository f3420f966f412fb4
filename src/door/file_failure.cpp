#include "door/file_failure.h"

#include <cerrno>

#include "platform/halt.h"
#include "term/output.h"

namespace tv {

void FileFailed(const char* what, const Text& file, int err, int fallback) {
    LocalPrintLine(0, 7, 0, Text("\xFE Cannot ") + what + " " + file);
    RunError(RunErrorFromErrno(err, fallback));
}

std::vector<Text> ReadLinesNamingFile(TextReader& reader, const Text& file, std::size_t maxLines) {
    std::vector<Text> lines;
    try {
        Text line;
        while ((maxLines == 0 || lines.size() < maxLines) && reader.ReadLine(line))
            lines.push_back(line);
    } catch (const RunErrorRequest&) {
        LocalPrintLine(0, 7, 0, "\xFE Cannot read " + file);
        throw;
    }
    return lines;
}

FileLock LockOrFail(const Text& lockFile) {
    auto lock = FileLock::Acquire(lockFile);
    if (!lock) FileFailed("lock", lockFile, errno, rterr::kAccessDenied);
    return std::move(*lock);
}

}  // namespace tv
