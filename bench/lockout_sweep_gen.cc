// Writes a BBS tree for the lockout sweep benchmark:
//   <dir>/BBS/MWORK/USERS.DAT  `users` 256-byte user records
//   <dir>/BBS/DROP.DAT         `drops` 60-byte drop records
//   <dir>/BBS/KESTRUM.CFG      15 lines, DAT=YES, lockout limit LIMIT (3)
//   <dir>/BBS/TRIBBS.SYS       the node's caller file, naming the sysop
// Drop records name users at random places in the user file; one in ten
// names no user at all. Usage: lockout_sweep_gen DIR USERS DROPS [SEED [LIMIT]]
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Stores the low 16 bits of value, low byte first: 10 becomes 0x0A 0x00. Both offset and offset +
// 1 must lie inside bytes, since nothing here grows the string.
void PutInt(std::string& bytes, size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Gives exactly width characters, cutting a long text and padding a short one, so that the fields
// after it keep their offsets.
std::string Text(const std::string& text, size_t width, char pad) {
  std::string field = text.substr(0, width);
  field.resize(width, pad);
  return field;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed after a short write too, and a failed flush
  // counts as a failure.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DIR USERS DROPS [SEED [LIMIT]]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int users = std::atoi(argv[2]);
  const int drops = std::atoi(argv[3]);
  // The fixed default seed makes runs with the same arguments repeatable.
  std::mt19937 random(argc > 4 ? static_cast<unsigned>(std::atoi(argv[4]))
                               : 1995);

  // Parents come before children. The results are not checked: a directory may already exist, and
  // one that could not be made shows when WriteFile fails.
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/BBS").c_str(), 0755);
  mkdir((dir + "/BBS/MWORK").c_str(), 0755);

  std::string user_file;
  user_file.reserve(static_cast<size_t>(users) * 256);
  for (int i = 1; i <= users; ++i) {
    std::string record(256, '\0');
    for (size_t b = 0; b < record.size(); ++b) {
      // Values run from 1 to 255, so a byte that no field below sets is not zero.
      record[b] = static_cast<char>(random() % 255 + 1);
    }
    auto put = [&](size_t offset, size_t width, const std::string& text) {
      record.replace(offset, width, Text(text, width, '\0'));
    };
    put(0, 31, "Caller Number " + std::to_string(i));
    put(31, 16, "PW" + std::to_string(i));
    put(47, 31, "Springfield, ST");
    put(78, 13, "555-0100");
    PutInt(record, 133, 10);
    PutInt(record, 147, 0);
    put(200, 31, "Alias " + std::to_string(i));
    user_file += record;
  }

  std::string drop_file;
  // Needs users to be at least 1, as the range may not be empty.
  std::uniform_int_distribution<int> pick_user(1, users);
  for (int i = 0; i < drops; ++i) {
    std::string name =
        random() % 10 == 0
            ? "Stranger " + std::to_string(i)
            : "CALLER NUMBER " + std::to_string(pick_user(random));
    // 30 + 10 + 12 + 8 = 60 bytes. The three numbers below go into the eight zero bytes from
    // offset 52; the last two stay zero.
    std::string record = Text(name, 30, ' ') + Text("03-15-2026", 10, ' ') +
                         Text(" 9:41:05 am", 12, ' ') + std::string(8, '\0');
    PutInt(record, 52, 1);
    PutInt(record, 54, static_cast<int>(random() % 6));
    PutInt(record, 56, random() % 8 == 0 ? 1 : 0);
    drop_file += record;
  }

  // "LIMIT = " is exactly the eight characters that LockoutLimitOf skips before it reads the
  // number.
  const std::string config =
      "C:\\BBS\r\nC:\\BBS\r\nC:\\BBS\\DROP.ANS\r\nC:\\BBS\\DROP.ASC\r\n"
      "C:\\BBS\\DROP.RIP\r\nBRIGHT RED\r\nYELLOW\r\n1\r\nSYSOPSCREEN=YES\r\n"
      "RIP=YES\r\nDAT=YES\r\nLOG=YES\r\nC:\\BBS\\DROP.DAT\r\n"
      "C:\\BBS\\DROP.LOG\r\nLIMIT = " +
      std::string(argc > 5 ? argv[5] : "3") + "\r\n";
  std::string tribbs;
  for (int line = 1; line <= 19; ++line) {
    tribbs += line == 18 ? "Sysop Person" : line == 2 ? "A Caller" : "1";
    tribbs += "\r\n";
  }
  if (!WriteFile(dir + "/BBS/MWORK/USERS.DAT", user_file) ||
      !WriteFile(dir + "/BBS/TRIBBS.SYS", tribbs) ||
      !WriteFile(dir + "/BBS/DROP.DAT", drop_file) ||
      !WriteFile(dir + "/BBS/KESTRUM.CFG", config)) {
    std::perror("write");
    return 1;
  }
  return 0;
}
