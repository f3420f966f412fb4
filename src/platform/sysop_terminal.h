// The sysop's terminal: when standard output is a terminal, the local screen
// is shown on it with ncursesw (CP437 glyphs as Unicode, 16 foreground and 8
// background colours, blink), redrawing only the cells that changed. Without
// a terminal the door is headless: the cell buffer is kept but not drawn,
// and messages meant for the sysop's screen only also go to standard error.
//
// The local keyboard gives keys as the BIOS does (key_decoder.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437_glyphs.h"
#include "platform/key_decoder.h"

namespace tv {

// Starts the console. With `headless` (the caller owns standard output, as
// with /STDIO) or when standard output is not a terminal, nothing is drawn.
// `keyboard` false: the local keyboard is not read (standard input is the
// caller's).
void SysopTerminalStart(bool headless, bool keyboard);
// Restores the terminal (idempotent; also registered as a shutdown action).
void SysopTerminalStop();
bool SysopTerminalHeadless();
// True once the console has started without a screen to draw on (no
// terminal, or the caller's standard output): nothing of the local screen is
// ever shown then, so nothing need be drawn into it.
bool LocalScreenUnseen();

// Draws the changed cells and the cursor now. Cheap when nothing changed.
void SysopTerminalRedraw();
// Redraws when the last redraw is more than a few tens of milliseconds old.
void SysopTerminalRedrawIfDue();
// Bytes written to the terminal so far (benchmarks).
uint64_t SysopTerminalBytesWritten();

// A message for the sysop's screen only: copied to standard error (as
// UTF-8) when headless. `text` is CP437 without line end.
void SysopMessage(std::string_view text);
// True when standard error is the caller's line: with /STDIO a BBS often
// hands the door one pseudo-terminal or socket for all three descriptors.
// Nothing meant for the sysop may be written there.
bool StderrReachesCaller();
// True when standard error is the same file as standard input or output
// (the same inode, or the same terminal device): a run whose caller is on
// standard input and output then has the caller there too.
bool StderrIsTheCallersLine();

// The keyboard: descriptor to poll (-1 when there is none).
int KeyboardFd();
// Reads whatever the keyboard has ready without blocking and decodes it;
// true when a key is buffered.
bool LocalKeyPressed();
// The next buffered key byte: a character, or 0 followed (on the next call)
// by the scan code. Only valid when LocalKeyPressed() is true.
uint8_t ReadLocalKey();

// Tests: put keys into the BIOS buffer, bypassing the terminal.
void InjectLocalKey(uint8_t ch);
void InjectLocalScanCode(uint8_t scan);

// True when decoded keys wait in the BIOS buffer (no reading is done).
bool LocalKeysBuffered();
// Tests: empty the BIOS buffer and forget any half-decoded key.
void ResetLocalKeyboard();

}  // namespace tv
