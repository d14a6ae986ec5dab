#pragma once
// Framing and primitives of the object layer's wire (internal). A frame is a 32-bit
// little-endian length followed by that many bytes: a message type and its fields.
#include <cstdint>
#include <string>
#include <string_view>

namespace com::detail {
// A program identifier names a registry key and an endpoint file: no separators, no control
// characters, not beginning with ".".
bool ValidProgId(std::string_view progId);
}  // namespace com::detail

namespace com::wire {

inline constexpr std::uint32_t kMaxFrame = 16u << 20;  // larger frames end the connection
inline constexpr int kMaxDepth = 64;                   // nesting of arrays, snapshots

enum class Msg : std::uint8_t {
  Create = 1,      // u64 request, text progid
  GetRunning = 2,  // u64 request, text progid
  Call = 3,        // u64 request, u64 object, u8 kind, text member, u32 n, values
  Return = 4,      // u64 request, value
  Fail = 5,        // u64 request, i32 number, text source, text description
  Event = 6,       // u64 object, text name, u32 n, values (one-way)
  Release = 7,     // u64 object, u32 count (one-way)
  Advise = 8,      // u64 object (one-way)
};

enum class Tag : std::uint8_t {
  Empty = 0, Null = 1, Boolean = 2, Integer = 3, Long = 4, Double = 5, Date = 6, String = 7,
  Bytes = 8, Array = 9, Nothing = 10,
  ObjectOfSender = 11,    // u64 id, text type name: the receiver makes a proxy
  ObjectOfReceiver = 12,  // u64 id: one of the receiver's own objects coming back
  Snapshot = 13,          // text type name, u32 n, (text name, value)...
  Collection = 14,        // u32 n, (u8 has key, text key, value)...
  Byte = 15, ErrorValue = 16,
};

// A malformed frame; the connection that sent it is dropped.
struct ProtocolError {};

class Writer {
 public:
  Writer() { buf_.resize(4); }
  void U8(std::uint8_t v) { buf_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { Le(v, 2); }
  void U32(std::uint32_t v) { Le(v, 4); }
  void U64(std::uint64_t v) { Le(v, 8); }
  void F64(double v);
  void Text(std::string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    buf_.append(s);
  }
  // The finished frame with its length in front.
  const std::string& Frame();

 private:
  void Le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) buf_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string buf_;
};

// Reads a frame's body; running past its end throws ProtocolError.
class Reader {
 public:
  explicit Reader(std::string_view body) : p_(body) {}
  std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  std::uint64_t U64() { return Le(8); }
  double F64();
  std::string Text();
  bool AtEnd() const { return p_.empty(); }

 private:
  std::uint64_t Le(int n);
  std::string_view p_;
};

// Splits complete frames off the front of buf; returns false when no complete frame is there.
// Throws ProtocolError for an oversized length.
bool NextFrame(std::string& buf, std::string& body);

}  // namespace com::wire
