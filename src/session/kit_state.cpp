// The kit's variables.
#include "session/kit_state.h"

namespace tv {

KitState Kit;
char ClubGlyph = '\x05';

}  // namespace tv
