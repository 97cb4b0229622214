// Turns the bytes a terminal sends for key presses into PC keys.
//
// A key is one character for an ordinary key, or for an extended key a zero
// byte followed by its PC scan code ("\0" "I" for PgUp). The decoder is fed
// one byte at a time; a byte that may begin a longer sequence (ESC, the lead
// byte of a UTF-8 character) is held until the sequence is complete, or until
// the caller reports that kEscapeTimeout passed with no further byte, which
// makes a held ESC the ESC key.
//
//   bytes                                  key
//   ESC [ 5 ~, ESC [ 5 ^ / $ / @ (rxvt)    PgUp     "\0" + 73
//   ESC [ 6 ~ (and the same variants)      PgDn     "\0" + 81
//   ESC [ A / B / C / D, ESC O A..D        Up 72, Down 80, Right 77, Left 75
//   ESC [ H, ESC O H, ESC [ 1 ~, ESC [ 7 ~ Home 71
//   ESC [ F, ESC O F, ESC [ 4 ~, ESC [ 8 ~ End 79
//   ESC [ 2 ~ / ESC [ 3 ~                  Ins 82 / Del 83
//   ESC O P..S, ESC [ 11..15 ~, ESC [[A..E F1-F5 59-63
//   ESC [ 17..21 ~                         F6-F10 64-68
//   ESC [ 23 ~ / ESC [ 24 ~                F11 133 / F12 134
//   CR or LF (a LF straight after CR is    Enter    13
//   dropped)
//   DEL (127) or BS (8)                    Backspace 8
//   ESC then nothing within the timeout    ESC      27
//   UTF-8 character                        its CP437 byte, '?' when CP437
//                                          lacks it or the bytes are not UTF-8
// Modifier parameters (ESC [ 5 ; 5 ~) are ignored; other escape sequences
// give no key. ESC followed by a byte that starts no sequence gives ESC and
// then that byte's key.
#ifndef TERMINAL_KEY_DECODER_H_
#define TERMINAL_KEY_DECODER_H_

#include <chrono>
#include <string>
#include <vector>

namespace term {

// PC scan codes of the extended keys.
enum ScanCode : int {
  kScanF1 = 59,
  kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

inline constexpr char kKeyEnter = 13;
inline constexpr char kKeyBackspace = 8;
inline constexpr char kKeyEscape = 27;

// How long a held ESC waits for the rest of a sequence.
inline constexpr std::chrono::milliseconds kEscapeTimeout{50};

// The key text of an extended key: a zero byte and `scan_code`.
std::string ExtendedKey(int scan_code);

class KeyDecoder {
 public:
  // Feeds one byte; appends every key it completes to `keys`.
  void Feed(unsigned char byte, std::vector<std::string>& keys);
  // Reports that kEscapeTimeout passed with no byte: what is held is given up
  // (a lone ESC becomes the ESC key, a cut UTF-8 character '?', a cut escape
  // sequence nothing).
  void Timeout(std::vector<std::string>& keys);
  // Whether bytes are held waiting for more.
  bool pending() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kCsi, kCsiBracket, kSs3, kUtf8 };

  void Ground(unsigned char byte, std::vector<std::string>& keys);
  void FinishCsi(char final_byte, std::vector<std::string>& keys);
  void FinishSs3(char final_byte, std::vector<std::string>& keys);

  State state_ = State::kGround;
  std::string params_;
  char32_t code_point_ = 0;
  int utf8_remaining_ = 0;
  bool after_cr_ = false;
};

}  // namespace term

#endif  // TERMINAL_KEY_DECODER_H_
