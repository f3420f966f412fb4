// The serial-link operations the kit uses, over the caller link of this run.
// In a local session every operation returns at once.
#pragma once
#include <cstdint>

#include "platform/caller_link.h"
#include "platform/text_types.h"
#include "term/caller_colors.h"
#include "term/caller_cursor.h"

namespace tv {

struct FossilState {
    bool FossilActive = false;
    uint8_t FossilRevision = 0;
    uint8_t FossilInitFunction = 0;
};
extern FossilState Fossil;

bool OpenComPort();
void FossilInit(uint8_t port);
void EnableFlowControl();
bool CharWaiting();
bool CarrierPresent();
bool TransmitEmpty();
uint8_t ReceiveChar();
// Single-byte send with the one-minute rule (exit code 7).
void SendChar(uint8_t b);
// Block write: offers the whole text, returns how many bytes were taken.
std::size_t BlockWrite(const Text& text);
// The same for a text offered again and again as it stands, the link's
// wire form of it kept in `memo`.
std::size_t BlockWrite(const Text& text, WireMemo& memo);
// The text as the caller receives it: its colours as a BBS terminal shows
// them (caller_colors.h), and followed for the caller's cursor, a line feed
// that would scroll a picture left out (caller_cursor.h). Returns `text`
// itself when nothing changed, else `scratch` holding the new form.
const Text& CallerForm(const Text& text, Text& scratch);

// The caller form of a text that is sent again and again as it stands (a
// block of a display file), kept with the state of the colour rewrite and
// of the cursor's follower it began from and the state it left: the same
// text from the same state takes the same form and leaves the same state.
struct RememberedForm {
    bool known = false;
    bool same = false;  // the form is the text itself
    CallerColors::State colorsBefore, colorsAfter;
    CallerCursor cursorBefore, cursorAfter;
    Text form;
    WireMemo wire;  // the link's form of `form` (or of the text, when the same)
};
// CallerForm, from `memo` when it holds the form for the present state
// (else worked out and remembered there).
const Text& CallerForm(const Text& text, Text& scratch, RememberedForm& memo);
// The caller's height as the connection last reported it (a telnet client's
// window size), when it did, for the cursor's follower.
void TakeCallerHeight();
// The caller's terminal takes UTF-8 (output translated, keys decoded).
void SetCallerUtf8(bool on);
// The text to the caller only (its colours as a BBS terminal shows them,
// see caller_colors.h), in block writes under the session checks,
// until all of it is taken; nothing on the local screen.
void SendCallerOnly(const Text& text);

}  // namespace tv
