#include "terminal/key_decoder.h"

#include <cstdlib>

#include "platform/cp437.h"

namespace term {
namespace {

constexpr unsigned char kEsc = 0x1b;

// The scan code for "ESC [ n ~"; 0 when n names no key.
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanIns;
    case 3:
      return kScanDel;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPgUp;
    case 6:
      return kScanPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kScanF1 + n - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kScanF1 + 5 + n - 17;
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      return 0;
  }
}

// The scan code for a final letter shared by "ESC [" and "ESC O".
int LetterKey(char final_byte) {
  switch (final_byte) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kScanF1 + final_byte - 'P';
    default:
      return 0;
  }
}

}  // namespace

std::string ExtendedKey(int scan_code) {
  return std::string(1, '\0') + static_cast<char>(scan_code);
}

void KeyDecoder::Feed(unsigned char byte, std::vector<std::string>& keys) {
  switch (state_) {
    case State::kGround:
      Ground(byte, keys);
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        params_.clear();
      } else if (byte == 'O') {
        state_ = State::kSs3;
      } else {
        keys.emplace_back(1, static_cast<char>(kEsc));
        state_ = State::kGround;
        Ground(byte, keys);
      }
      return;
    case State::kCsi:
      if (byte == '[' && params_.empty()) {
        state_ = State::kCsiBracket;
      } else if ((byte >= 0x30 && byte <= 0x3f) ||
                 (byte >= 0x20 && byte <= 0x2f && byte != '$')) {
        if (params_.size() < 32) params_ += static_cast<char>(byte);
      } else if (byte == '$' || (byte >= 0x40 && byte <= 0x7e)) {
        state_ = State::kGround;
        FinishCsi(static_cast<char>(byte), keys);
      } else {
        // Not part of any sequence: give the sequence up, keep the byte.
        state_ = State::kGround;
        Ground(byte, keys);
      }
      return;
    case State::kCsiBracket:
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        keys.push_back(ExtendedKey(kScanF1 + byte - 'A'));
      }
      return;
    case State::kSs3:
      // Modifier digits (ESC O 2 P) are skipped; the final byte decides.
      if ((byte < '0' || byte > '9') && byte != ';') {
        state_ = State::kGround;
        FinishSs3(static_cast<char>(byte), keys);
      }
      return;
    case State::kUtf8:
      if ((byte & 0xc0) != 0x80) {
        keys.emplace_back(1, '?');
        state_ = State::kGround;
        Ground(byte, keys);
        return;
      }
      code_point_ = (code_point_ << 6) | (byte & 0x3f);
      if (--utf8_remaining_ == 0) {
        state_ = State::kGround;
        keys.emplace_back(1, dos::Cp437FromCodePoint(code_point_));
      }
      return;
  }
}

void KeyDecoder::Timeout(std::vector<std::string>& keys) {
  if (state_ == State::kEscape) keys.emplace_back(1, static_cast<char>(kEsc));
  if (state_ == State::kUtf8) keys.emplace_back(1, '?');
  state_ = State::kGround;
}

void KeyDecoder::Ground(unsigned char byte, std::vector<std::string>& keys) {
  bool after_cr = after_cr_;
  after_cr_ = false;
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte == '\r') {
    after_cr_ = true;
    keys.emplace_back(1, kKeyEnter);
  } else if (byte == '\n') {
    if (!after_cr) keys.emplace_back(1, kKeyEnter);
  } else if (byte == 127 || byte == 8) {
    keys.emplace_back(1, kKeyBackspace);
  } else if (byte < 0x80) {
    keys.emplace_back(1, static_cast<char>(byte));
  } else if (byte >= 0xc2 && byte <= 0xf4) {
    state_ = State::kUtf8;
    utf8_remaining_ = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : 1;
    code_point_ = byte & (byte >= 0xf0 ? 0x07 : byte >= 0xe0 ? 0x0f : 0x1f);
  } else {
    keys.emplace_back(1, '?');
  }
}

void KeyDecoder::FinishCsi(char final_byte, std::vector<std::string>& keys) {
  // Private sequences (ESC [ ? ..., ESC [ < ... for mouse reports) are no keys.
  if (!params_.empty() && (params_[0] < '0' || params_[0] > ';')) return;
  int first = std::atoi(params_.c_str());
  int scan = 0;
  if (final_byte == '~' || final_byte == '^' || final_byte == '$' ||
      final_byte == '@') {
    scan = TildeKey(first);
  } else {
    scan = LetterKey(final_byte);
  }
  if (scan != 0) keys.push_back(ExtendedKey(scan));
}

void KeyDecoder::FinishSs3(char final_byte, std::vector<std::string>& keys) {
  if (final_byte == 'M') {
    keys.emplace_back(1, kKeyEnter);
  } else if (final_byte >= 'p' && final_byte <= 'y') {
    keys.emplace_back(1, static_cast<char>('0' + final_byte - 'p'));
  } else if (int scan = LetterKey(final_byte); scan != 0) {
    keys.push_back(ExtendedKey(scan));
  }
}

}  // namespace term
