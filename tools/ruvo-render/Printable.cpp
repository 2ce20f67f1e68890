/*
 * Copies text byte by byte, replacing control bytes with visible escapes; bytes from 0x80 up pass
 * unchanged, which keeps UTF-8 names readable, while 0x07 becomes \x07.
 */
#include "tools/ruvo-render/Printable.h"

#include <cstdio>

std::string printable(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == 0x1B) {
      out += "\\e";
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    }
  }
  return out;
}
