// RV_CHARSET=AUTO: finding out whether the caller's terminal speaks UTF-8.
// The probe asks for the cursor position, writes one two-byte UTF-8
// character and asks again: a UTF-8 terminal has moved one column, any other
// two. It runs inside the terminal query wait of the start-up, so it adds no
// wait of its own; the answers are taken out of the caller's input and never
// reach the game as keys. Afterwards the character is rubbed out and the
// cursor put back where the probe began (by the answers, or, from a terminal
// that does not answer, by the cursor it saved). A terminal that does not
// answer is taken as CP437. The probe also asks where the cursor is at the
// screen's bottom right corner: the caller's height (caller_cursor.h).
#pragma once

namespace tv {

// Sends the probe when RV_CHARSET is AUTO and a caller is connected.
void StartCharsetProbe();
// The probe waits for answers still to come.
bool CharsetProbePending();
// Settles the caller's character set from the answers and rubs out the
// probe character.
void FinishCharsetProbe();

}  // namespace tv
