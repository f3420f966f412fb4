#include "door/file_failure.h"

#include "platform/halt.h"
#include "term/output.h"

namespace tv {

void FileFailed(const char* what, const Text& file, int err, int fallback) {
    LocalPrintLine(0, 7, 0, Text("\xFE Cannot ") + what + " " + file);
    RunError(RunErrorFromErrno(err, fallback));
}

}  // namespace tv
