/*
 * Encodes and decodes DWORD registry values as four little-endian bytes, and names each RegStatus
 * for logs.
 */
#include "platform/ports/registry.h"

namespace ov {

RegValue RegValue::dword(std::uint32_t v) {
  std::string d(4, '\0');
  // For example, 0x12345678 is stored as the bytes 78 56 34 12.
  for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return {RegType::Dword, d};
}

std::uint32_t RegValue::asDword() const {
  std::uint32_t v = 0;
  // Shorter data decodes only the bytes present and leaves the higher bytes zero; bytes past the
  // fourth are ignored.
  for (std::size_t i = 0; i < 4 && i < data.size(); ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  return v;
}

const char* toString(RegStatus status) {
  switch (status) {
    case RegStatus::Ok: return "ok";
    case RegStatus::NotFound: return "not found";
    case RegStatus::AccessDenied: return "access denied";
    case RegStatus::HasSubkeys: return "key has subkeys";
    case RegStatus::BadArgument: return "bad argument";
    case RegStatus::IoError: return "i/o error";
  }
  // Reached only for a value outside the enum.
  return "unknown";
}

}  // namespace ov
