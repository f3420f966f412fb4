// The kit's one SessionInfo and its start-up defaults.
#include "session/session_info.h"

namespace tv {

SessionInfo Session;

void ResetSessionInfo() {
    Session = SessionInfo{};
}

}  // namespace tv
