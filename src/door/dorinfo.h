// Reading DORINFO1.DEF (and, through it, EXITINFO.BBS) into SessionInfo.
#pragma once
#include "platform/text_types.h"

namespace tv {

void GetDorinfo(const Text& nodeText, const Text& dropDir);

}  // namespace tv
