// Where the debug log goes, chosen before the kit starts.
#pragma once

namespace tv {

// RV_DEBUGDIR when it is set and not empty, else the DEBUGDIR setting of the
// configuration file the command line names (parameter 1, or TLVN.CFG),
// read quietly: a file that cannot be read leaves the choice to the door's
// own start-up, which reports it. A relative directory is taken from the
// current directory. Nothing named: the log stays next to the program.
void ChooseDebugLogDirectory(int argc, char** argv);

}  // namespace tv
