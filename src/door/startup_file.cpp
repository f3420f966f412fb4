/*
 * Looks up the path and opens it in OpenStartupFileAt, which hands back a working reader or ends
 * in CannotOpen, so callers have no failure to test for.
 */
#include "door/startup_file.h"

#include <cerrno>

#include "platform/halt.h"
#include "term/output.h"

namespace tv {

namespace {

[[noreturn]] void CannotOpen(const Text& shownName) {
    // Saved first, since building the text and printing it may change errno before
    // RunErrorFromErrno needs it.
    const int err = errno;
    // EINVAL: a FIFO or a device, which is refused rather than waited on.
    const Text open = "\xFE Cannot open " + shownName;
    const bool irregular = err == EINVAL || err == EISDIR;
    LocalPrintLine(0, 7, 0,
                   irregular ? open + ": not a regular file" : WithFileErrorReason(open, err));
    RunError(RunErrorFromErrno(err, rterr::kFileNotFound));
}

}  // namespace

TextReader OpenStartupFile(const Text& dosName, const Text& shownName) {
    return OpenStartupFileAt(ResolveDosPath(dosName), shownName);
}

TextReader OpenStartupFileAt(const std::string& path, const Text& shownName) {
    std::optional<TextReader> reader =
        TextReader::OpenPath(path, /*stopAtCtrlZ=*/true, /*regularOnly=*/true);
    // CannotOpen reads errno, so nothing may come between the failed open and this call.
    if (!reader) CannotOpen(shownName);
    return std::move(*reader);
}

std::optional<Text> ReadStartupLineOrEnd(TextReader& reader, const Text& shownName) {
    Text line;
    try {
        if (!reader.ReadLine(line, kMaxText)) return std::nullopt;
    } catch (const RunErrorRequest&) {
        LocalPrintLine(0, 7, 0, "\xFE Cannot read " + shownName);
        throw;
    }
    return line;
}

Text ReadStartupLine(TextReader& reader, const Text& shownName) {
    // A blank line and the end of the file look alike here; ReadStartupLineOrEnd tells them apart.
    return ReadStartupLineOrEnd(reader, shownName).value_or(Text());
}

}  // namespace tv
