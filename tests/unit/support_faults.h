// Faults a test puts on the files: an immutable file or directory (the way
// to make something unwritable when the tests run as root; see
// support_immutable.h), and failures injected into the platform's file
// layer.
#pragma once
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

}  // namespace tv::testing
