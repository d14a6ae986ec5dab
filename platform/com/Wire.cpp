/*
 * Encodes and decodes the wire's primitives and cuts frames out of a byte stream. Writer reserves
 * four bytes that Frame fills with the body length, NextFrame reads that length back, and Reader
 * consumes the body from its front.
 */
#include "com/Wire.h"

#include <cstring>

namespace com::wire {

void Writer::F64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  U64(bits);
}

const std::string& Writer::Frame() {
  auto n = static_cast<std::uint32_t>(buf_.size() - 4);
  for (int i = 0; i < 4; ++i) buf_[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return buf_;
}

std::uint64_t Reader::Le(int n) {
  if (p_.size() < static_cast<std::size_t>(n)) throw ProtocolError{};
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t(static_cast<unsigned char>(p_[i])) << (8 * i);
  p_.remove_prefix(n);
  return v;
}

double Reader::F64() {
  std::uint64_t bits = U64();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string Reader::Text() {
  std::uint32_t n = U32();
  if (p_.size() < n) throw ProtocolError{};
  std::string s(p_.substr(0, n));
  p_.remove_prefix(n);
  return s;
}

bool NextFrame(std::string& buf, std::string& body) {
  if (buf.size() < 4) return false;
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= std::uint32_t(static_cast<unsigned char>(buf[i])) << (8 * i);
  if (n > kMaxFrame) throw ProtocolError{};
  // An incomplete frame leaves buf untouched, so the caller can append bytes and try again; length
  // 5 needs 9 bytes.
  if (buf.size() < 4 + static_cast<std::size_t>(n)) return false;
  body.assign(buf, 4, n);
  buf.erase(0, 4 + static_cast<std::size_t>(n));
  return true;
}

}  // namespace com::wire
