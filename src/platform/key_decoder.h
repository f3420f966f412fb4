// The local keyboard as the BIOS gives it: ordinary characters as their
// byte (Enter CR, Backspace BS), special keys as 0 followed by the PC scan
// code (F1-F10 3Bh-44h, Alt-D 20h, arrows and others their own codes).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// Scan codes of the sysop keys.
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanF10 = 0x44;
inline constexpr uint8_t kScanAltD = 0x20;

// Turns the bytes a terminal sends for keys into BIOS key bytes: ordinary
// bytes as themselves (DEL as BS), special keys as 0 and a scan code. A
// sequence may arrive in pieces; when no more bytes come in time, Expire()
// ends a sequence left open (a lone ESC is the Escape key). Alt-D comes as
// ESC d, or with the terminal's meta key as the byte E4h (ä in Latin-1) or,
// in a UTF-8 locale, as C3h A4h; the shifted forms likewise.
class KeyDecoder {
  public:
    // Decodes `bytes`, appending complete keys to `keys`.
    void Feed(std::string_view bytes, std::string& keys);
    // A key sequence is open and waits for more bytes.
    bool Pending() const { return state_ != State::Ground; }
    // No more bytes came: finish the open sequence.
    void Expire(std::string& keys);

  private:
    // Meta: a byte that is Alt-D as a meta key (E4h, C4h) unless UTF-8
    // continuation bytes follow it; Utf8C3: the first byte of the UTF-8
    // form of those two (C3h A4h, C3h 84h).
    enum class State { Ground, Escape, Csi, LinuxFKey, Ss3, Meta, Utf8C3 };
    void FeedByte(uint8_t b, std::string& keys);
    void FinishCsi(uint8_t final, std::string& keys);
    void FinishSs3(uint8_t final, std::string& keys);
    State state_ = State::Ground;
    std::string params_;
    uint8_t held_ = 0;  // the byte Meta holds back
};

}  // namespace tv
