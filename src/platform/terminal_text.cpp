// Windows-1252 and UTF-8, and the lines that mix the program's text with the user's
// bytes. Platform-neutral, so that both builds test it; only POSIX converts with it.
#include "platform/terminal_text.h"

namespace platform {

namespace {

// The code points of the bytes 80 to FF, as MultiByteToWideChar gives them under 1252;
// below 80 a byte is its own code point.
constexpr uint16_t kUpperHalf[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of text and its code point; 0 when
// the bytes there are no valid sequence.
std::size_t decodeUtf8(std::string_view text, uint32_t& codePoint) {
  const auto byte = [&text](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  std::size_t length = 0;
  uint8_t low = 0x80;  // the bounds of the second byte, narrower for some leads
  uint8_t high = 0xBF;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(byte(i))) return 0;
    codePoint = codePoint << 6 | (byte(i) & 0x3Fu);
  }
  return length;
}

void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | codePoint >> 6));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | codePoint >> 12));
    out.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

// The Windows-1252 byte of a code point, or -1 when 1252 has none.
int windows1252Byte(uint32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (int i = 0; i < 128; ++i) {
    if (kUpperHalf[i] == codePoint) return 0x80 + i;
  }
  return -1;
}

}  // namespace

uint16_t windows1252ToUnicode(uint8_t byte) { return byte < 0x80 ? byte : kUpperHalf[byte - 0x80]; }

bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    uint32_t codePoint = 0;
    const std::size_t length = decodeUtf8(text.substr(at), codePoint);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) appendUtf8(out, windows1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

Windows1252Text utf8ToWindows1252(std::string_view text) {
  Windows1252Text result;
  result.text.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    uint32_t codePoint = 0;
    const std::size_t length = decodeUtf8(text.substr(i), codePoint);
    if (length == 0) {
      result.text.push_back(text[i]);  // not UTF-8: the byte as it is
      ++i;
      continue;
    }
    const int byte = windows1252Byte(codePoint);
    if (byte < 0) {
      if (result.unmappable.empty()) {
        result.unmappable = std::string(text.substr(i, length));
        result.unmappableCodePoint = codePoint;
        result.unmappableAt = i;
      }
      // The rest is still converted, so that the text stays as long as it would be.
      result.text.push_back('?');
    } else {
      result.text.push_back(static_cast<char>(byte));
    }
    i += length;
  }
  return result;
}

MixedText& MixedText::text(std::string_view ownText) {
  pieces_.push_back(Piece{true, std::string(ownText)});
  return *this;
}

MixedText& MixedText::bytes(std::string_view userBytes) {
  pieces_.push_back(Piece{false, std::string(userBytes)});
  return *this;
}

MixedText& MixedText::append(const MixedText& other) {
  pieces_.insert(pieces_.end(), other.pieces_.begin(), other.pieces_.end());
  return *this;
}

std::string MixedText::flat() const {
  std::string out;
  for (const Piece& piece : pieces_) out += piece.content;
  return out;
}

std::string MixedText::forTerminal(TerminalEncoding encoding) const {
  std::string out;
  for (const Piece& piece : pieces_) {
    out += piece.ownText && encoding == TerminalEncoding::Utf8 ? windows1252ToUtf8(piece.content)
                                                               : piece.content;
  }
  return out;
}

std::string controlBytesEscaped(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(bytes.size());
  const auto escape = [&](uint8_t byte) {
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0x0F];
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && i + 1 < bytes.size() && static_cast<uint8_t>(bytes[i + 1]) >= 0x80 &&
               static_cast<uint8_t>(bytes[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: a terminal reading UTF-8 takes U+009B as the start of an escape
      // sequence, as it takes ESC [.
      escape(byte);
      escape(static_cast<uint8_t>(bytes[++i]));
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

MixedText MixedText::withControlBytesEscaped() const {
  MixedText shown;
  for (const Piece& piece : pieces_) {
    if (piece.ownText) {
      shown.text(piece.content);
    } else {
      shown.bytes(controlBytesEscaped(piece.content));
    }
  }
  return shown;
}

}  // namespace platform
