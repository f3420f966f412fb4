// The sysop's terminal: when standard output is a terminal, the local screen
// is shown on it with ncursesw (CP437 glyphs as Unicode, 16 foreground and 8
// background colours, blink), redrawing only the cells that changed. Without
// a terminal the door is headless: the cell buffer is kept but not drawn,
// and messages meant for the sysop's screen only also go to standard error.
//
// The local keyboard gives keys as the BIOS does: ordinary characters as
// their byte (Enter CR, Backspace BS), special keys as 0 followed by the PC
// scan code (F1-F10 3Bh-44h, Alt-D 20h, arrows and others their own codes).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// Scan codes of the sysop keys.
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanF10 = 0x44;
inline constexpr uint8_t kScanAltD = 0x20;

// Starts the console. With `headless` (the caller owns standard output, as
// with /STDIO) or when standard output is not a terminal, nothing is drawn.
// `keyboard` false: the local keyboard is not read (standard input is the
// caller's).
void SysopTerminalStart(bool headless, bool keyboard);
// Restores the terminal (idempotent; also registered as a shutdown action).
void SysopTerminalStop();
bool SysopTerminalHeadless();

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

// Turns the bytes a terminal sends for keys into BIOS key bytes: ordinary
// bytes as themselves (DEL as BS), special keys as 0 and a scan code. A
// sequence may arrive in pieces; when no more bytes come in time, Expire()
// ends a sequence left open (a lone ESC is the Escape key).
class KeyDecoder {
public:
    // Decodes `bytes`, appending complete keys to `keys`.
    void Feed(std::string_view bytes, std::string& keys);
    // A key sequence is open and waits for more bytes.
    bool Pending() const { return state_ != State::Ground; }
    // No more bytes came: finish the open sequence.
    void Expire(std::string& keys);

private:
    enum class State { Ground, Escape, Csi, LinuxFKey, Ss3 };
    void FeedByte(uint8_t b, std::string& keys);
    void FinishCsi(uint8_t final, std::string& keys);
    void FinishSs3(uint8_t final, std::string& keys);
    State state_ = State::Ground;
    std::string params_;
};

// CP437 byte to its Unicode code point (all 256, ☺ ♥ ♦ ♣ ♠ below 32 included).
char32_t Cp437ToUnicode(uint8_t ch);
// A CP437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace tv
