// The short form's settings: the file tlvn-setup writes into the game
// directory, so that the BBS's command line needs only the game directory,
// the drop file and the connection:
//
//   tlvn-bridge /srv/tollvane %f /H%H
//
// The file, tlvn-bridge.cfg, holds "key=value" lines ("#" starts a comment):
//   board=synchronet|wwiv|enigma|other   the BBS the door runs behind
//   door=/usr/bin/tollvane               the door's program
//   back=CHANNEL                         as --back (default: the board's)
//   charset=UTF8                         RV_CHARSET for the door, when unset
#pragma once
#include <string>

namespace tv::bridge {

inline constexpr const char* kSettingsName = "tlvn-bridge.cfg";

// The BBS the door runs behind, where it matters to the bridge: how its
// drop files mark "no event", whether its socket carries telnet, whether
// its DOOR32.SYS counts seconds, how it writes a user name.
enum class Board { Other, Synchronet, Wwiv, Enigma };

// "synchronet", "wwiv", "enigma" or "other" (any letter case).
bool BoardFromWord(const std::string& word, Board& board);
const char* BoardWord(Board board);
// The write-back channel a board has, for the settings file's default.
const char* DefaultBack(Board board);

struct BridgeSettings {
    std::string File;     // the settings file read
    std::string GameDir;  // the directory it is in (absolute)
    Board Bbs = Board::Other;
    std::string Door;  // the door's program (absolute)
    std::string Back;  // the channel word; empty: the board's default
    std::string Charset;
};

// Reads the settings from `where`: the game directory (its tlvn-bridge.cfg)
// or the file itself. Returns "" or a message naming the file and the line.
std::string ReadBridgeSettings(const std::string& where, BridgeSettings& s);

}  // namespace tv::bridge
