#pragma once
// SHA-256 of a byte string, as lower-case hex: the fingerprint the golden
// tests compare renders, states and chunks by.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace testsupport {

std::string Sha256Hex(std::span<const uint8_t> bytes);

template <class T>
std::string Sha256Hex(std::span<const T> values) {
  return Sha256Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(values.data()), values.size_bytes()));
}

}  // namespace testsupport
