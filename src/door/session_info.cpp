// The kit's one SessionInfo and its start-up defaults.
#include "door/session_info.h"

namespace tv {

SessionInfo Session;

void ResetSessionInfo() {
    Session = SessionInfo{};
}

}  // namespace tv
