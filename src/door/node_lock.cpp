// The node's lock file in the drop-file directory.
#include "door/node_lock.h"

#include <cerrno>

namespace tv {

std::optional<FileLock> TakeNodeLock(const std::string& dropDir, bool& busy) {
    std::string name = dropDir;
    if (!name.empty() && name.back() != '\\' && name.back() != '/') name += '/';
    name += kNodeLockName;
    std::optional<FileLock> lock = FileLock::Acquire(name, 0);
    busy = !lock && (errno == EAGAIN || errno == EACCES);
    return lock;
}

}  // namespace tv
