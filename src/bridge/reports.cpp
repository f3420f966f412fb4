// Where the bridge's reports go.
#include "bridge/reports.h"

#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/file_lock.h"
#include "session/debug_log.h"

namespace tv::bridge {

namespace {

// Long enough to read one line before the BBS draws its menu over it;
// TLVN_NOTICE_SECONDS (0 to 30) sets it.
int NoticeSeconds() {
    const char* v = std::getenv("TLVN_NOTICE_SECONDS");
    if (v == nullptr || *v == '\0') return 3;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    // The whole value must be a number in range; otherwise the default holds, with no clamping:
    // "31" and "5s" both give 3, while "0" gives no pause.
    return *end == '\0' && n >= 0 && n <= 30 ? static_cast<int>(n) : 3;
}

// Carries on after a short write or an interrupting signal. Any other failure ends it silently, as
// the notice is only a courtesy and the reason is already logged.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void Reports::Line(const std::string& message) {
    if (stderrIsCallers_) {
        ToSystemLog(LOG_NOTICE, message);
        return;
    }
    std::fprintf(stderr, "%s%s\n", bbsNamesLines_ ? "" : "tlvn-bridge: ", message.c_str());
}

void Reports::ToSystemLog(int priority, const std::string& message) {
    // Opened at the first message only, so a run with nothing for the system log never opens it.
    if (!logOpen_) {
        ::openlog("tlvn-bridge", LOG_PID, LOG_USER);
        logOpen_ = true;
    }
    ::syslog(priority, "%s", message.c_str());
}

void Reports::ToErrorLog(const std::string& reason) {
    // Failures before the game directory is known, such as a wrong --board in the long form, have
    // no such log to go to.
    if (gameDir_.empty()) return;
    // The door's own record: the date, the caller, the reason.
    const std::string log = gameDir_ + "/TLVN_ERR.LOG";
    const std::string record =
        DebugDate() + "\r\nUser online: " + userName_ + "\r\ntlvn-bridge: " + reason + "\r\n\r\n";
    // The lock is held until the function returns, so it covers the whole append.
    std::optional<FileLock> lock = FileLock::Acquire(log);
    if (!lock || !AppendToFile(log, record)) {
        ToSystemLog(LOG_ERR, "cannot write " + log + ": " + std::strerror(errno));
    }
}

int Reports::AfterRun(int code, const std::string& reason) {
    if (stderrIsCallers_) {
        ToSystemLog(LOG_ERR, reason);
    } else {
        Line(reason);
        ToSystemLog(LOG_ERR, reason);
    }
    ToErrorLog(reason);
    return code;
}

// The reason is recorded before the notice and the pause, so it is kept even if the bridge is
// ended while waiting. Without a caller's descriptor there is neither notice nor pause.
int Reports::CannotRun(int code, const std::string& reason) {
    AfterRun(code, reason);
    if (callerFd_ >= 0) {
        WriteAll(callerFd_, std::string("\r\n") + kCallerNotice + "\r\n");
        const timespec pause{NoticeSeconds(), 0};
        ::nanosleep(&pause, nullptr);
    }
    return code;
}

}  // namespace tv::bridge
