// The output's variables.
#include "session/output_state.h"

namespace tv {

OutputState Output;

}  // namespace tv
