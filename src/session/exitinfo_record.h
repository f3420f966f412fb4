// The EXITINFO.BBS record: exactly 2363 bytes, little-endian; texts are a
// length byte and the characters. One type reads and writes the whole
// record and carries the bytes it does not know unchanged.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_types.h"

namespace tv {

namespace exitinfo {
inline constexpr std::size_t kRecordSize = 2363;
// Offsets of the fields the door reads or writes.
inline constexpr std::size_t kTotalCalls = 2;      // int32
inline constexpr std::size_t kAddress1 = 354;      // text 50
inline constexpr std::size_t kAddress2 = 405;      // text 50
inline constexpr std::size_t kAddress3 = 456;      // text 50
inline constexpr std::size_t kHandle = 507;        // text 35
inline constexpr std::size_t kDataPhone = 628;     // text 15
inline constexpr std::size_t kVoicePhone = 644;    // text 15
inline constexpr std::size_t kLastTime = 660;      // text 5 HH:MM
inline constexpr std::size_t kLastDate = 666;      // text 8 MM-DD-YY
inline constexpr std::size_t kAttribute1 = 675;    // byte
inline constexpr std::size_t kAttribute2 = 676;    // byte
inline constexpr std::size_t kFlagsA = 677;        // byte (B, C, D follow)
inline constexpr std::size_t kCredit = 681;        // int32
inline constexpr std::size_t kMsgsPosted = 689;    // uint16
inline constexpr std::size_t kSecurity = 691;      // uint16
inline constexpr std::size_t kLastRead = 693;      // int32
inline constexpr std::size_t kNoCalls = 697;       // int32
inline constexpr std::size_t kUploads = 701;       // int32
inline constexpr std::size_t kDownloads = 705;     // int32
inline constexpr std::size_t kUploadsK = 709;      // int32
inline constexpr std::size_t kDownloadsK = 713;    // int32
inline constexpr std::size_t kTodayMinutes = 721;  // int16 minutes used today
inline constexpr std::size_t kScreenLength = 723;  // uint16
inline constexpr std::size_t kFirstDate = 1128;    // text 8
inline constexpr std::size_t kBirthDate = 1137;    // text 8
inline constexpr std::size_t kSubDate = 1146;      // text 8
inline constexpr std::size_t kDateFormat = 1157;   // byte 0-3
inline constexpr std::size_t kEventStatus = 1257;  // byte, 1 = enabled
inline constexpr std::size_t kEventTime = 1258;    // text 5 HH:MM
inline constexpr std::size_t kEventForced = 1266;  // boolean
inline constexpr std::size_t kTimeLimit = 1293;    // uint16 minutes for this call
inline constexpr std::size_t kSysopPages = 1303;   // uint16
inline constexpr std::size_t kRipGraphics = 2276;  // boolean
}  // namespace exitinfo

class ExitInfoRecord {
  public:
    std::array<uint8_t, exitinfo::kRecordSize> Bytes{};

    uint8_t Byte(std::size_t off) const { return Bytes[off]; }
    void SetByte(std::size_t off, uint8_t v) { Bytes[off] = v; }
    uint16_t U16(std::size_t off) const;
    int16_t I16(std::size_t off) const { return static_cast<int16_t>(U16(off)); }
    int32_t I32(std::size_t off) const;
    void SetU16(std::size_t off, uint16_t v);
    void SetI16(std::size_t off, int16_t v) { SetU16(off, static_cast<uint16_t>(v)); }
    void SetI32(std::size_t off, int32_t v);
    // A length-prefixed text of at most `maxLen` characters (a length byte
    // above maxLen reads as maxLen).
    Text Str(std::size_t off, std::size_t maxLen) const;
    void SetStr(std::size_t off, std::size_t maxLen, std::string_view s);

    // The whole record as bytes / from bytes (exactly kRecordSize).
    std::string_view Raw() const {
        return {reinterpret_cast<const char*>(Bytes.data()), Bytes.size()};
    }
    void LoadRaw(std::string_view raw);  // copies min(raw.size(), size) bytes
};

// Reads the first record of the file at the Linux path. Returns false when
// the file cannot be opened or is shorter than one record (errno set).
bool ReadExitInfoFile(const std::string& path, ExitInfoRecord& rec);

namespace exitinfo {
// ShortFile: the file ended before one whole record (errno EIO).
enum class ReadResult { Ok, OpenFailed, ReadFailed, ShortFile };
// Reads record 1 of the file at the Linux path. A file shorter than one
// record, or one that cannot be read at all, fails the read; `err` is the
// errno of the failure.
ReadResult ReadFirstRecord(const std::string& path, ExitInfoRecord& rec, int& err);
}  // namespace exitinfo

}  // namespace tv
