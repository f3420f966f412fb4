// Output to the caller and the local screen, colours and the inline colour
// code. One write goes to the caller through the link and to the local
// screen through the local ANSI interpreter.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/text_types.h"
#include "session/output_state.h"

namespace tv {

// PC colour 0-7 to ANSI colour digit.
inline constexpr char kColorTable[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The colour an inline colour code's two digits select: the first digit is
// the background (8-F: the background digit - 8, blinking), the second the
// foreground (8-F bright). nullopt unless both are 0-9 or upper-case A-F.
struct CodeColor {
    uint8_t bg;
    uint8_t fg;
    uint8_t blink;
};
std::optional<CodeColor> ParseColorCode(char bgDigit, char fgDigit);

// The letters that end an ANSI sequence the kit knows: "ABCDfHJKmus".
inline bool IsAnsiFinalLetter(char c) {
    switch (c) {
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'f':
        case 'H':
        case 'J':
        case 'K':
        case 'm':
        case 'u':
        case 's':
            return true;
        default:
            return false;
    }
}

// The SGR text for a colour ("\e[0;1;37;40m" and so on), ESC included.
Text ColorSequence(uint8_t bg, uint8_t fg, uint8_t blink);
void AppendColorSequence(Text& out, uint8_t bg, uint8_t fg, uint8_t blink);
// The inline colour code's SGR (empty unless TermMode is 1).
Text ColorCodeToAnsi(char bgDigit, char fgDigit);

void WriteText(const Text& text, const Text& lineEndMode, uint8_t bg, uint8_t fg, uint8_t blink);
void PrintLine(uint8_t bg, uint8_t fg, uint8_t blink, const Text& text);
void PrintText(uint8_t bg, uint8_t fg, uint8_t blink, const Text& text);
void LocalWrite(const Text& text, bool lineEnd, uint8_t bg, uint8_t fg, uint8_t blink);
void LocalPrintLine(uint8_t bg, uint8_t fg, uint8_t blink, const Text& text);
void LocalPrintText(uint8_t bg, uint8_t fg, uint8_t blink, const Text& text);
void SendString(const Text& text);
// SendString of a text sent again and again as it stands, its caller form
// kept in `memo` (fossil.h); nullptr: as SendString.
struct RememberedForm;
void SendString(const Text& text, RememberedForm* memo);
void NewLine();
void EraseChar(char c);
void ClearScreen();
void SetColor(uint8_t bg, uint8_t fg, uint8_t blink);
void CursorTo(uint8_t row, uint8_t col);
// The caller's output is drawn on the local screen too: the local display
// is on and the local screen is shown somewhere.
bool MirrorsLocally();
// The local half of SendString: the character walk that feeds ESC sequences
// to the interpreter and everything else to the console text output.
void ShowLocally(const Text& text);

}  // namespace tv
