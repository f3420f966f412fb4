// Faults a test puts on the files: an immutable file or directory (the way
// to make something unwritable when the tests run as root; see
// support_immutable.h), and failures injected into the platform's file
// layer.
#pragma once
#include <signal.h>

#include <string>

#include "platform/dos_files.h"
#include "support_immutable.h"

namespace tv::testing {

// Installs a fault hook for as long as it lives.
class FaultHook {
  public:
    explicit FaultHook(FileFaultHook hook) { SetFileFaultHook(hook); }
    ~FaultHook() { SetFileFaultHook(nullptr); }
    FaultHook(const FaultHook&) = delete;
    FaultHook& operator=(const FaultHook&) = delete;
};

// A fault hook that kills the process with SIGKILL at its k-th file
// operation (counted from the hook's installation): for a forked child that
// stands for a door killed at that point.
inline int& KillAtOperationNumber() {
    static int k = 0;
    return k;
}
inline int KillAtOperation(const char*, const std::string&) {
    if (--KillAtOperationNumber() == 0) ::raise(SIGKILL);
    return 0;
}
inline void KillAtFileOperation(int k) {
    KillAtOperationNumber() = k;
    SetFileFaultHook(KillAtOperation);
}

}  // namespace tv::testing
