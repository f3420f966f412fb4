// What the macros of a display file stand for. The caller's EXITINFO.BBS
// record is the one the display file read afresh into SessionInfo.
#include "term/display_macros.h"

#include "session/case437.h"
#include "session/debug_log.h"
#include "session/exitinfo_record.h"
#include "session/session_info.h"
#include "session/text.h"

namespace tv {
namespace {

// A reference to the header's text, not a second copy, so both macro tables and the display file
// show the same words.
const Text& kNotAvailable = kMacroNotAvailable;

// `bit` counts from 0, so with the pattern "--X-----" index 2 gives YES and index 1 gives NO. An
// index past the end of a short or empty pattern gives NO instead of reading outside it.
Text YesNo(const Text& pattern, std::size_t bit) {
    return bit < pattern.size() && pattern[bit] == 'X' ? "YES" : "NO";
}

// The parameter is 32 bits wide, so an unsigned 16-bit value such as 40000 stays positive.
Text Num(int32_t v) {
    return IntToStr(v);
}

// The macros both tables share (X, Y, Z, 0, 1, 2); false when the letter is
// not one of them.
bool SharedMacro(char letter, const AttributePatterns& p, Text& out) {
    // `out` is written only where true is returned; on false the caller goes on to its own table.
    switch (letter) {
        case 'X':
            out = Session.TermMode == 1 ? "YES" : "NO";
            return true;
        case 'Y':
            // Index 2 is the bit of value 4: a first attribute byte of 4 answers YES here and NO
            // for Z.
            out = YesNo(p.first, 2);
            return true;
        case 'Z':
            out = YesNo(p.first, 1);
            return true;
        case '0':
            out = YesNo(p.first, 6);
            return true;
        case '1':
            out = YesNo(p.first, 7);
            return true;
        case '2':
            out = YesNo(p.second, 0);
            return true;
        default:
            return false;
    }
}

}  // namespace

// Ctrl-F and a letter: facts about the caller.
Text UserMacro(char letter, const AttributePatterns& p) {
    namespace ex = exitinfo;
    // ShowFile stores the record in Session before it walks the first line, so the fields read
    // here belong to the file being shown.
    const ExitInfoRecord& r = Session.ExitInfo;
    Text out;
    // The shared letters are settled first, so a case for one of them in the switch below would
    // never be reached.
    if (SharedMacro(letter, p, out)) return out;
    switch (letter) {
        case 'A':
            return ProperName(Session.UserName);
        case 'B':
            return ProperName(Session.UserLocation);
        case 'C':
            return "Hidden";
        case 'D':
            return r.Str(ex::kDataPhone, 15);
        case 'E':
            return r.Str(ex::kVoicePhone, 15);
        case 'F':
            return r.Str(ex::kLastDate, 8);
        case 'G':
            return r.Str(ex::kLastTime, 5);
        case 'H':
            return Session.FlagsA;
        case 'I':
            return Session.FlagsB;
        case 'J':
            return Session.FlagsC;
        case 'K':
            return Session.FlagsD;
        case 'L':
            return Num(r.I32(ex::kCredit));
        case 'M':
            return Num(r.U16(ex::kMsgsPosted));
        case 'N':
            return Num(r.I32(ex::kLastRead));
        case 'O':
            return Num(r.U16(ex::kSecurity));
        case 'P':
            return Num(r.I32(ex::kNoCalls));
        case 'Q':
            return Num(r.I32(ex::kUploads));
        case 'R':
            return Num(r.I32(ex::kUploadsK));
        case 'S':
            return Num(r.I32(ex::kDownloads));
        case 'T':
            return Num(r.I32(ex::kDownloadsK));
        case 'U':
            return Num(r.I16(ex::kTodayMinutes));
        case 'V':
            return Num(r.U16(ex::kScreenLength));
        case 'W':
            return ProperName(Session.UserFirstName);
        case '3':
            return r.Str(ex::kHandle, 35);
        case '4':
            return r.Str(ex::kFirstDate, 8);
        case '5':
            return r.Str(ex::kBirthDate, 8);
        case '6':
            return r.Str(ex::kSubDate, 8);
        case '$':
            return r.Str(ex::kAddress1, 50);
        case '%':
            return r.Str(ex::kAddress2, 50);
        case '&':
            return r.Str(ex::kAddress3, 50);
        case '<':
            // The four known formats are nine characters wide, the numeric ones padded with a
            // space to match "DD-Mmm-YY". Any other value inserts nothing, not N/A.
            switch (r.Byte(ex::kDateFormat)) {
                case 0:
                    return "DD-MM-YY ";
                case 1:
                    return "MM-DD-YY ";
                case 2:
                    return "YY-MM-DD ";
                case 3:
                    return "DD-Mmm-YY";
                default:
                    return "";
            }
        default:
            // A Ctrl-K straight after Ctrl-F also ends here; WalkLine then handles that Ctrl-K and
            // replaces this text.
            return kNotAvailable;
    }
}

// Ctrl-K and a letter (other than "[" and "]"): facts about the system.
Text SystemMacro(char letter, const AttributePatterns& p) {
    namespace ex = exitinfo;
    const ExitInfoRecord& r = Session.ExitInfo;
    Text out;
    if (SharedMacro(letter, p, out)) return out;
    // A letter can mean something else here than after Ctrl-F: A is a call count here and the
    // caller's name there.
    switch (letter) {
        case 'A':
            return Num(r.I32(ex::kTotalCalls));
        case 'F':
            return Num(r.U16(ex::kSysopPages));
        case 'I':
            // Ctrl-K counts as a code byte, so a file holding this macro is walked again at each
            // showing and the time is current.
            return ClockTime();
        case 'J':
            return DebugDate();
        case 'L':
        case 'N':
        case 'P':
            return "0";
        case 'M':
        case 'U':
            return Num(r.I16(ex::kTodayMinutes));
        case 'O':
            return Num(Session.MinutesLeft);
        case 'R':
            // Keeps what stands before the first space: "9600 ARQ" gives "9600". Without a space,
            // find returns npos and the whole string is kept.
            return Session.BaudString.substr(0, Session.BaudString.find(' '));
        case 'S':
            return Num(r.I32(ex::kDownloads));
        case 'T':
            return Num(r.I32(ex::kDownloadsK));
        case 'V':
            return Num(r.U16(ex::kScreenLength));
        case 'W':
            // Goes out as stored, while the Ctrl-F macro of the same letter passes it through
            // ProperName.
            return Session.UserFirstName;
        default:
            return kNotAvailable;
    }
}

// Ctrl-K ] and three digits: the BBS's prompt texts.
const Text* PromptText(const Text& digits) {
    // Static, because the function hands out pointers to these texts; they stay valid after the
    // return and the caller must not free them.
    static const Text kMessageFrom = "***MESSAGE*** from";
    static const Text kOnNode = "on node";
    static const Text kPressReturn = "Press (RETURN) to continue:";
    // The whole text must match. Near the end of a line WalkLine can pass fewer than three
    // characters, and "49" finds no prompt.
    if (digits == "497") return &kMessageFrom;
    if (digits == "496") return &kOnNode;
    if (digits == "258") return &kPressReturn;
    return nullptr;
}

}  // namespace tv
