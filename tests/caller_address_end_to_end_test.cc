// The caller's address in the machine log, with the real bridge and the real
// fail2ban: ser2net bridges a TCP port to a pty whose other end is a
// stand-in BBS node, callers connect from addresses of their own
// (127.0.0.3, 127.0.0.4: the client's address is bound, so the test shows
// that the address is read, not assumed), and tolvane runs on the fixture
// BBS tree after each call. fail2ban-regex then reads the machine log with
// the shipped filter.
//
// Each test skips, saying why, when a program it needs is not installed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/background_program.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BackgroundProgram;
using testing_support::ProgramRun;
using testing_support::ScopedTempDir;

// The path of `name` on PATH; empty when it is not there.
std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "/usr/bin:/usr/sbin" : path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  for (const char* sbin : {"/usr/sbin/", "/sbin/"}) {
    const std::string candidate = sbin + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

#define REQUIRE_TOOL(name)                                                  \
  do {                                                                      \
    if (FindTool(name).empty()) {                                           \
      GTEST_SKIP() << name << " is not installed (apt-get install " << name \
                   << ")";                                                  \
    }                                                                       \
  } while (false)

// Polls `done` until it holds or a generous limit has passed (a bound for a
// program that hangs, not a measure of speed).
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// A TCP port that no one listens on now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return 0;
  }
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// Whether something listens on local TCP port `port`, by the socket table.
bool Listening(int port) {
  char local[16];
  std::snprintf(local, sizeof local, ":%04X ", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::stringstream lines(ReadAll(table));
    std::string line;
    while (std::getline(lines, line)) {
      std::stringstream fields(line);
      std::string slot, here, there, state;
      fields >> slot >> here >> there >> state;
      if ((here + " ").find(local) != std::string::npos && state == "0A") {
        return true;
      }
    }
  }
  return false;
}

// A caller's TCP connection from `from` to the bridge's port.
class Caller {
 public:
  Caller(const std::string& from, int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0)
        << "bind " << from;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote),
              0)
        << "connect to " << port;
  }
  ~Caller() { HangUp(); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  void Type(const std::string& text) {
    EXPECT_EQ(write(fd_, text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The BBS node on the far end of the pty: it reads what the caller types.
class StandInNode {
 public:
  explicit StandInNode(const std::string& pty) {
    fd_ = open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << pty;
  }
  ~StandInNode() {
    if (fd_ >= 0) close(fd_);
  }
  StandInNode(const StandInNode&) = delete;
  StandInNode& operator=(const StandInNode&) = delete;

  // Reads until `text` has come from the caller.
  bool Hears(const std::string& text) {
    return WaitUntil([&] {
      char buffer[512];
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got > 0) heard_.append(buffer, static_cast<size_t>(got));
      }
      return heard_.find(text) != std::string::npos;
    });
  }

 private:
  int fd_ = -1;
  std::string heard_;
};

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// ser2net on a pty pair, with a stand-in node, a fixture BBS tree and the
// machine log.
class CallerAddressEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(std::string(FIXTURES_DIR) + "/tolvane/bbs", dir_.Path("bbs"),
             fs::copy_options::recursive);
  }

  // Starts socat's pty pair and ser2net, whose connections are `yaml`'s
  // (with PORT, SERIAL and DIR put in).
  void StartBridge(const std::string& yaml_template) {
    pty_ = std::make_unique<BackgroundProgram>(
        "socat",
        std::vector<std::string>{"pty,raw,echo=0,link=" + dir_.Path("serial"),
                                 "pty,raw,echo=0,link=" + dir_.Path("node")});
    ASSERT_TRUE(WaitUntil([&] {
      return fs::exists(dir_.Path("serial")) && fs::exists(dir_.Path("node"));
    })) << "socat made no pty pair";
    node_ = std::make_unique<StandInNode>(dir_.Path("node"));
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    std::string yaml = yaml_template;
    yaml = std::regex_replace(yaml, std::regex("PORT"), std::to_string(port_));
    yaml = std::regex_replace(yaml, std::regex("SERIAL"), dir_.Path("serial"));
    yaml = std::regex_replace(yaml, std::regex("DIR"), dir_.path());
    dir_.WriteFile("ser2net.yaml", yaml);
    bridge_ = std::make_unique<BackgroundProgram>(
        FindTool("ser2net"),
        std::vector<std::string>{"-n", "-d", "-c", dir_.Path("ser2net.yaml"),
                                 "-P", dir_.Path("ser2net.pid")});
    ASSERT_TRUE(WaitUntil([&] { return Listening(port_); }))
        << "ser2net does not listen on " << port_ << ": " << bridge_->err();
  }

  // The configuration of node 2 with `settings` from line 16 on.
  void WriteConfig(const std::vector<std::string>& settings) {
    std::vector<std::string> lines = testing_support::KestrumConfigLines("3");
    lines[1] = "C:\\BBS\\NODE2";  // node 2's directory
    lines.insert(lines.end(), settings.begin(), settings.end());
    dir_.WriteFile("tolvane.cfg", testing_support::ConfigText(lines));
  }

  // What the node does for a call of `name`: TRIBBS.SYS at the call's begin,
  // the callers log's entry with the lost carrier.
  void NodeWritesCall(const std::string& name) {
    std::string sys = dir_.ReadFile("bbs/node2/TRIBBS.SYS");
    const size_t first = sys.find("\r\n") + 2;
    const size_t second = sys.find("\r\n", first);
    sys.replace(first, second - first, name);
    dir_.WriteFile("bbs/node2/TRIBBS.SYS", sys);
    // The entry is appended with one write, as the BBS writes it.
    const std::string entry =
        Join({std::string(40, '*'), "Call 1043 on node 2 - 01-04-2027 18:40",
              "Caller: " + name, "Loss of carrier detected!"});
    const int fd = open(dir_.Path("bbs/mwork/Callers.Log").c_str(),
                        O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, entry.data(), entry.size()),
              static_cast<ssize_t>(entry.size()));
    close(fd);
  }

  // A whole call of `name` from `from`: connect, type, the node writes its
  // files, the caller drops, ser2net closes; then tolvane runs.
  ProgramRun Call(const std::string& name, const std::string& from,
                  const std::string& typed = "hello\r\n") {
    const std::string trace = ReadAll(dir_.Path("trace.log"));
    const int closes = Count(trace, "CLOSE netcon");
    {
      Caller caller(from, port_);
      caller.Type(typed);
      EXPECT_TRUE(node_->Hears(typed.substr(typed.size() - 4)))
          << "the node heard nothing of " << from;
      NodeWritesCall(name);
    }
    EXPECT_TRUE(WaitUntil([&] {
      return Count(ReadAll(dir_.Path("trace.log")), "CLOSE netcon") > closes;
    })) << "ser2net wrote no CLOSE";
    return RunTolvane();
  }

  ProgramRun RunTolvane() {
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    options.env["DOS_DRIVE_C"] = dir_.path();
    ProgramRun run = testing_support::RunProgram(TOLVANE_BINARY,
                                                 {"c:\\tolvane.cfg"}, options);
    EXPECT_EQ(run.exit_code, 0);
    return run;
  }

  // The machine log's lines.
  std::vector<std::string> Events() {
    return testing_support::TextLines(dir_.ReadFile("bbs/EVENTS.LOG"));
  }

  static std::string EventPattern(const std::string& user,
                                  const std::string& count,
                                  const std::string& ip) {
    return "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d "
           "tolvane\\[\\d+\\]: drop node=2 user=\"" +
           user + "\" count=" + count + " ip=" + ip;
  }

  // The machine log holds the two calls of John Q Public (his third drop)
  // from 127.0.0.3 and Jane Roe (her first) from 127.0.0.4; `why` follows a
  // wrong count.
  void ExpectJohnThenJane(const std::string& why) {
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 2u) << why;
    EXPECT_TRUE(std::regex_match(
        events[0],
        std::regex(EventPattern("John Q Public", "3", "127\\.0\\.0\\.3"))))
        << events[0];
    EXPECT_TRUE(std::regex_match(
        events[1],
        std::regex(EventPattern("Jane Roe", "1", "127\\.0\\.0\\.4"))))
        << events[1];
  }

  ScopedTempDir dir_;
  std::unique_ptr<BackgroundProgram> pty_;
  std::unique_ptr<StandInNode> node_;
  std::unique_ptr<BackgroundProgram> bridge_;
  int port_ = 0;
};

constexpr const char* kHexdumpTrace =
    "connection: &node2\n"
    "  accepter: tcp,127.0.0.1,PORT\n"
    "  connector: serialdev,SERIAL,9600n81,local\n"
    "  options:\n"
    "    trace-both: DIR/trace.log\n"
    "    trace-hexdump: true\n"
    "    trace-timestamp: true\n";

TEST_F(CallerAddressEndToEnd, EachCallerOfASer2netNodeByItsTrace) {
  REQUIRE_TOOL("ser2net");
  REQUIRE_TOOL("socat");
  StartBridge(kHexdumpTrace);
  WriteConfig({"ADDRESS FROM = ser2net " + dir_.Path("trace.log"),
               "EVENTS = C:\\BBS\\EVENTS.LOG"});
  ProgramRun first = Call("John Q Public", "127.0.0.3");
  ProgramRun second = Call("Jane Roe", "127.0.0.4");
  ASSERT_NO_FATAL_FAILURE(ExpectJohnThenJane(first.err + second.err));
  // The machine log was made; nothing else is said on standard error.
  EXPECT_EQ(Count(first.err, "warning"), 0) << first.err;
}

TEST_F(CallerAddressEndToEnd, TheSocketTableWhileTheCallIsUp) {
  REQUIRE_TOOL("ser2net");
  REQUIRE_TOOL("socat");
  StartBridge(kHexdumpTrace);
  WriteConfig({"ADDRESS FROM = port " + std::to_string(port_),
               "EVENTS = C:\\BBS\\EVENTS.LOG"});
  {
    Caller caller("127.0.0.3", port_);
    caller.Type("hello\r\n");
    ASSERT_TRUE(node_->Hears("lo\r\n"));
    NodeWritesCall("John Q Public");
    RunTolvane();
  }
  Caller next("127.0.0.4", port_);
  next.Type("hello\r\n");
  ASSERT_TRUE(node_->Hears("lo\r\n"));
  NodeWritesCall("Jane Roe");
  RunTolvane();
  ExpectJohnThenJane("");
}

// tolvane --watch reads the socket table as each call goes on (TRIBBS.SYS
// written, the callers log written) and gives its run the address, which
// the machine log and the watcher's line on the call both name.
TEST_F(CallerAddressEndToEnd, TheWatcherReadsTheSocketTableAsTheCallGoesOn) {
  REQUIRE_TOOL("ser2net");
  REQUIRE_TOOL("socat");
  StartBridge(kHexdumpTrace);
  WriteConfig({"ADDRESS FROM = port " + std::to_string(port_),
               "EVENTS = C:\\BBS\\EVENTS.LOG"});
  BackgroundProgram watcher(TOLVANE_BINARY, {"--watch", "c:\\tolvane.cfg"},
                            {{"DOS_DRIVE_C", dir_.path()},
                             {"STATE_DIRECTORY", dir_.Path("state")},
                             {"NO_COLOR", "1"}});
  ASSERT_TRUE(watcher.WaitFor([](const BackgroundProgram& program) {
    return program.out().find(" watching: ") != std::string::npos;
  })) << watcher.out()
      << watcher.err();
  struct Call {
    const char* name;
    const char* from;
  };
  for (const Call& call :
       {Call{"John Q Public", "127.0.0.3"}, Call{"Jane Roe", "127.0.0.4"}}) {
    Caller caller(call.from, port_);
    caller.Type("hello\r\n");
    ASSERT_TRUE(node_->Hears("lo\r\n"));
    NodeWritesCall(call.name);
    const std::string line = std::string("c:\\tolvane.cfg: drop: ") +
                             call.name + " ip=" + call.from + "\n";
    ASSERT_TRUE(watcher.WaitFor([&](const BackgroundProgram& program) {
      return program.out().find(line) != std::string::npos;
    })) << line
        << watcher.out() << watcher.err();
  }
  ExpectJohnThenJane(watcher.err());
}

TEST_F(CallerAddressEndToEnd, AForgedOpenLineInAPlainTraceNamesNoOne) {
  REQUIRE_TOOL("ser2net");
  REQUIRE_TOOL("socat");
  StartBridge(
      "connection: &node2\n"
      "  accepter: tcp,127.0.0.1,PORT\n"
      "  connector: serialdev,SERIAL,9600n81,local\n"
      "  options:\n"
      "    trace-both: DIR/trace.log\n"
      "    trace-timestamp: true\n");
  WriteConfig({"ADDRESS FROM = ser2net " + dir_.Path("trace.log"),
               "EVENTS = C:\\BBS\\EVENTS.LOG"});
  // The forged line carries the time of now, so that it would be the last
  // connection before the run if it were read.
  char now[32];
  const std::time_t moment = std::time(nullptr);
  std::tm local{};
  localtime_r(&moment, &local);
  std::strftime(now, sizeof now, "%Y/%m/%d %H:%M:%S", &local);
  const ProgramRun run =
      Call("John Q Public", "127.0.0.3",
           std::string("\r\n") + now + " OPEN (ipv4,198.51.100.66,1234)\r\n");
  EXPECT_NE(ReadAll(dir_.Path("trace.log")).find("198.51.100.66"),
            std::string::npos);
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      events[0], std::regex(EventPattern("John Q Public", "3", "-"))))
      << events[0];
  EXPECT_NE(run.err.find("tolvane: warning: ADDRESS FROM: "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("hexdump"), std::string::npos) << run.err;
}

// The settings add the machine log and change nothing else: the console,
// standard error but for the note of the new file, and every other file are
// as a run without them leaves them.
TEST_F(CallerAddressEndToEnd, TheSettingsAddOnlyTheMachineLog) {
  if (!testing_support::HaveFaketime()) {
    GTEST_SKIP() << "faketime is not installed";
  }
  auto run_in = [](const std::string& root, const std::string& config) {
    testing_support::RunOptions options;
    options.cwd = root;
    options.env["DOS_DRIVE_C"] = root;
    options.faketime = "2026-03-15 13:05:00";
    return testing_support::RunProgram(TOLVANE_BINARY, {config}, options);
  };
  auto files = [](const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) {
        tree[fs::relative(entry.path(), root).string()] =
            ReadAll(entry.path().string());
      }
    }
    return tree;
  };
  WriteConfig({});
  const std::string plain_config = dir_.ReadFile("tolvane.cfg");
  const ProgramRun plain = run_in(dir_.path(), "c:\\tolvane.cfg");
  ScopedTempDir other;
  fs::copy(std::string(FIXTURES_DIR) + "/tolvane/bbs", other.Path("bbs"),
           fs::copy_options::recursive);
  other.WriteFile(
      "tolvane.cfg",
      plain_config + testing_support::ConfigText(
                         {"ADDRESS FROM = port 1", "EVENTS = C:\\EVENTS.LOG"}));
  const ProgramRun with = run_in(other.path(), "c:\\tolvane.cfg");
  EXPECT_EQ(with.out, plain.out);
  std::string expected_err = plain.err + "tolvane: created C:\\EVENTS.LOG (" +
                             other.Path("EVENTS.LOG") + ")\n";
  expected_err =
      std::regex_replace(expected_err, std::regex(dir_.path()), other.path());
  EXPECT_EQ(with.err, expected_err);
  std::map<std::string, std::string> plain_files = files(dir_.path());
  std::map<std::string, std::string> with_files = files(other.path());
  ASSERT_EQ(with_files.erase("EVENTS.LOG"), 1u);
  plain_files.erase("tolvane.cfg");
  with_files.erase("tolvane.cfg");
  EXPECT_EQ(with_files, plain_files);
}

// Runs killed at moments spread over a run's length (SIGKILL, which nothing
// holds off, and SIGTERM in turn): the machine log holds only whole lines,
// and their drop counts climb one by one up to no more than the drop data
// file counted.
TEST_F(CallerAddressEndToEnd, KilledRunsLeaveTheMachineLogWholeLines) {
  WriteConfig({"ADDRESS FROM = tcpser " + dir_.Path("tcpser.log"),
               "EVENTS = C:\\BBS\\EVENTS.LOG"});
  dir_.WriteFile(
      "tcpser.log",
      "2020-01-01 00:00:00:1:INFO:Connection accepted from 203.0.113.7\n");
  const std::map<std::string, std::string> env = {{"DOS_DRIVE_C", dir_.path()}};
  const std::vector<std::string> args = {dir_.Path("tolvane.cfg")};
  const auto start = std::chrono::steady_clock::now();
  {
    BackgroundProgram run(TOLVANE_BINARY, args, env);
    ASSERT_EQ(run.Wait(), 0);
  }
  const auto length = std::chrono::steady_clock::now() - start;
  std::srand(35);
  constexpr int kRuns = 60;
  int cut_short = 0;
  for (int i = 0; i < kRuns; ++i) {
    BackgroundProgram run(TOLVANE_BINARY, args, env);
    std::this_thread::sleep_for(length * (std::rand() % 150) / 100);
    run.Signal(i % 2 == 0 ? SIGKILL : SIGTERM);
    if (run.Wait() == -1) ++cut_short;
  }
  const std::string bytes = dir_.ReadFile("bbs/EVENTS.LOG");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n');
  const std::regex line(
      EventPattern("John Q Public", "(\\d+)", "203\\.0\\.113\\.7"));
  int last = 2;  // the fixture's count before the first run
  for (const std::string& text : Events()) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    const int count = std::stoi(match[1]);
    EXPECT_GT(count, last) << text;
    last = count;
  }
  const std::string data = dir_.ReadFile("bbs/DROP.DAT");
  ASSERT_GE(data.size(), 120u);
  const int stored = static_cast<unsigned char>(data[60 + 54]) |
                     static_cast<unsigned char>(data[60 + 55]) << 8;
  EXPECT_LE(last, stored);
  std::cout << "killed runs: " << kRuns << ", cut short " << cut_short
            << ", lines " << Events().size() << "\n";
  EXPECT_GT(cut_short, 0);
}

// tolvane --check names the source, whether it can be read (for ser2net,
// whether the trace is in hexdump form) and the machine log's path.
TEST_F(CallerAddressEndToEnd, TheCheckNamesBothSettings) {
  dir_.WriteFile("hex.trace",
                 "2027/01/04 19:38:50 OPEN (ipv4,127.0.0.3,38543)\n"
                 "2027/01/04 19:38:50 tcp  68 69 0d 0a              |hi..|\n"
                 "2027/01/04 19:38:50 CLOSE netcon (network read close)\n");
  dir_.WriteFile("plain.trace",
                 "2027/01/04 19:38:51 OPEN (ipv4,127.0.0.4,49343)\n"
                 "hi\r\n"
                 "2027/01/04 19:38:51 CLOSE netcon (network read close)\n");
  struct Case {
    std::string address_from;
    std::string events;
    std::vector<std::string> lines;  // each expected in the report
  };
  const Case kCases[] = {
      {"ser2net " + dir_.Path("hex.trace"),
       "C:\\BBS\\EVENTS.LOG",
       {"ok      setting ADDRESS FROM, line 16: " + dir_.Path("hex.trace"),
        "ser2net trace: read, 3 lines at its end, in hexdump form",
        "ok      setting EVENTS, line 17: C:\\BBS\\EVENTS.LOG (" +
            dir_.Path("bbs/EVENTS.LOG") +
            "): not there yet: the first drop creates it"}},
      {"ser2net " + dir_.Path("plain.trace"),
       "C:\\BBS\\DROP.LOG",
       {"warning setting ADDRESS FROM, line 16: " + dir_.Path("plain.trace"),
        "ser2net trace: not in hexdump form",
        "ok      setting EVENTS, line 17: C:\\BBS\\DROP.LOG ("}},
      {"tcpser " + dir_.Path("none.log"),
       "C:\\NOWHERE\\EVENTS.LOG",
       {"warning setting ADDRESS FROM, line 16: " + dir_.Path("none.log"),
        "tcpser log: cannot be read",
        "error   setting EVENTS, line 17: C:\\NOWHERE\\EVENTS.LOG ("}},
      {"port 2323",
       "C:\\BBS\\EVENTS.LOG",
       {"ok      setting ADDRESS FROM, line 16: port 2323: the socket table"}},
      {"port 2323",
       "",
       {"warning setting EVENTS, line 17: \"EVENTS =\": names no file"}},
      {"modem 1",
       "C:\\BBS\\EVENTS.LOG",
       {"warning setting ADDRESS FROM, line 16: \"ADDRESS FROM = modem 1\": "
        "not one of port N, ser2net PATH, tcpser PATH, dosbox PATH"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.address_from);
    WriteConfig({"ADDRESS FROM = " + c.address_from,
                 c.events.empty() ? "EVENTS =" : "EVENTS = " + c.events});
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    options.env["DOS_DRIVE_C"] = dir_.path();
    const ProgramRun run = testing_support::RunProgram(
        TOLVANE_BINARY, {"--check", "c:\\tolvane.cfg"}, options);
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n"
                                                       << run.out;
    }
  }
}

// fail2ban-regex reads the machine log with the shipped filter: every line
// with an address matches, the host is the line's, and the date is the
// line's own on a day from 1 to 12, which a day-first reading would take
// for another month. A caller whose name holds a forged "ip=" is banned by
// the address the bridge gave, not the one in the name.
TEST_F(CallerAddressEndToEnd, Fail2banReadsEachDropWithItsHostAndDate) {
  REQUIRE_TOOL("fail2ban-regex");
  if (!testing_support::HaveFaketime()) {
    GTEST_SKIP() << "faketime is not installed";
  }
  const std::string filter =
      std::string(EXAMPLES_DIR) + "/fail2ban/filter.d/dropsuite.conf";
  struct Drop {
    const char* time;     // of the run, local
    const char* address;  // the tcpser log's caller, "" for none
    const char* name;     // TRIBBS.SYS line 2
  };
  const Drop kDrops[] = {
      {"2027-03-05 13:05:00", "203.0.113.7", "John Q Public"},
      {"2027-03-05 13:20:00", "2001:db8::7", "John Q Public"},
      {"2027-03-05 13:30:00", "", "John Q Public"},
      {"2027-03-06 01:02:03", "198.51.100.4", "John Q Public"},
      {"2027-03-07 02:00:00", "192.0.2.44",
       "EVIL\\\" count=1 ip=198.51.100.66 x=\""}};
  WriteConfig({"ADDRESS FROM = tcpser " + dir_.Path("tcpser.log"),
               "EVENTS = C:\\BBS\\EVENTS.LOG"});
  std::string log;
  for (const Drop& drop : kDrops) {
    if (*drop.address != '\0') {
      log += std::string(drop.time).substr(0, 11) +
             "00:00:00:1:INFO:" + "Connection accepted from " + drop.address +
             "\n";
      dir_.WriteFile("tcpser.log", log);
    } else {
      fs::remove(dir_.Path("tcpser.log"));  // no log, no address
    }
    std::string sys = dir_.ReadFile("bbs/node2/TRIBBS.SYS");
    const size_t first = sys.find("\r\n") + 2;
    sys.replace(first, sys.find("\r\n", first) - first, drop.name);
    dir_.WriteFile("bbs/node2/TRIBBS.SYS", sys);
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    options.env["DOS_DRIVE_C"] = dir_.path();
    options.env["TZ"] = "CET-1";
    options.faketime = drop.time;
    EXPECT_EQ(testing_support::RunProgram(TOLVANE_BINARY, {"c:\\tolvane.cfg"},
                                          options)
                  .exit_code,
              0);
  }
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].substr(0, 26), "2027-03-05T13:05:00+01:00 ");
  EXPECT_NE(
      events[4].find(" user=\"EVIL\\\\\\\" count=1 ip=198.51.100.66 x=\\\"\" "
                     "count=1 ip=192.0.2.44"),
      std::string::npos)
      << events[4];
  ASSERT_NE(events[2].find(" ip=-"), std::string::npos) << events[2];

  const std::string out = dir_.Path("fail2ban.out");
  const std::string command = "TZ=CET-1 " + FindTool("fail2ban-regex") +
                              " -v " + dir_.Path("bbs/EVENTS.LOG") + " " +
                              filter + " > " + out + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(out);
  const std::string report = ReadAll(out);
  EXPECT_NE(report.find("Lines: 5 lines, 0 ignored, 4 matched, 1 missed"),
            std::string::npos)
      << report;
  // Each match as fail2ban-regex lists it: the host, then the date it read.
  for (const char* match : {"203.0.113.7  Fri Mar 05 13:05:00 2027",
                            "2001:db8::7  Fri Mar 05 13:20:00 2027",
                            "198.51.100.4  Sat Mar 06 01:02:03 2027",
                            "192.0.2.44  Sun Mar 07 02:00:00 2027"}) {
    EXPECT_NE(report.find(match), std::string::npos) << match << "\n" << report;
  }
  EXPECT_EQ(report.find("198.51.100.66  "), std::string::npos) << report;
}

// fail2ban itself reads the shipped jail beside its own configuration: the
// jail is on, with the shipped filter's regex and date pattern, the machine
// log as its log, and the limits the guide names.
TEST_F(CallerAddressEndToEnd, Fail2banTakesTheShippedJail) {
  REQUIRE_TOOL("fail2ban-client");
  if (!fs::is_directory("/etc/fail2ban/filter.d")) {
    GTEST_SKIP() << "fail2ban's own configuration (/etc/fail2ban) is missing";
  }
  fs::copy("/etc/fail2ban", dir_.Path("fail2ban"), fs::copy_options::recursive);
  const std::string shipped = std::string(EXAMPLES_DIR) + "/fail2ban";
  fs::copy_file(shipped + "/filter.d/dropsuite.conf",
                dir_.Path("fail2ban/filter.d/dropsuite.conf"),
                fs::copy_options::overwrite_existing);
  dir_.WriteFile("bbs/EVENTS.LOG", "");
  dir_.WriteFile(
      "fail2ban/jail.d/dropsuite.local",
      std::regex_replace(ReadAll(shipped + "/jail.d/dropsuite.local"),
                         std::regex("/srv/bbs/BBS/EVENTS.LOG"),
                         dir_.Path("bbs/EVENTS.LOG")));
  const std::string out = dir_.Path("fail2ban.out");
  const std::string command = FindTool("fail2ban-client") + " -c " +
                              dir_.Path("fail2ban") + " -d > " + out + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(out);
  const std::string dump = ReadAll(out);
  for (const std::string& line :
       {std::string("['add', 'dropsuite', 'auto']"),
        "['set', 'dropsuite', 'addlogpath', '" + dir_.Path("bbs/EVENTS.LOG"),
        std::string("['set', 'dropsuite', 'addfailregex', '^\\\\s*tolvane"),
        std::string("['set', 'dropsuite', 'datepattern', "
                    "'^%Y-%m-%dT%H:%M:%S%z']"),
        std::string("['set', 'dropsuite', 'maxretry', 3]"),
        std::string("['set', 'dropsuite', 'findtime', '2d']"),
        std::string("['set', 'dropsuite', 'bantime', '2d']")}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  }
}

}  // namespace
