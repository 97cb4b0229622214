/*
 * Checks the address readers on short made-up logs and socket tables, then the parsing of an
 * address source and the reading of a log file's tail. The log tests share one scheme: each case
 * gives a tail and the answer expected, Lines cuts the tail, the reader judges it against
 * kCallEnd, and Answer turns the result into a string to compare. The last test takes the longer
 * way through a real file in a temporary directory, from ReadFileTail to SampleAddress.
 */
#include "notifier/caller_address.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "notifier/address_source.h"
#include "tests/support/scoped_temp_dir.h"

namespace tolvane {
namespace {

// The reference time for the log tests. Stamps in the cases are chosen around it: 18:41:15 still
// belongs to the call, while 18:41:40, twenty seconds past it, is too late.
const LocalTime kCallEnd{2027, 1, 4, 18, 41, 20};

std::string Answer(const LogAnswer& answer) {
  // Refusal is looked at first, so a refused log can never pass for one whose caller is merely
  // unknown, which gives "-".
  if (answer.refused) return "refused";
  return answer.address.value_or("-");
}

TEST(NormalAddressTest, OneFormForEachAddress) {
  EXPECT_EQ(NormalAddress("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(NormalAddress("::ffff:203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(NormalAddress("2001:DB8:0:0::1"), "2001:db8::1");
  // The whole text must be an address: words after it spoil it. The three-part form below is one
  // that inet_aton would accept but inet_pton does not.
  EXPECT_EQ(NormalAddress("203.0.113.7 user=x"), std::nullopt);
  EXPECT_EQ(NormalAddress("203.0.113"), std::nullopt);
  EXPECT_EQ(NormalAddress(""), std::nullopt);
  EXPECT_EQ(NormalAddress("localhost"), std::nullopt);
}

TEST(EstablishedPeersTest, RemoteEndsOfTheEstablishedConnectionsOnThePort) {
  // Local port 0x1F90 = 8080; 0300007F is 127.0.0.3 on a little-endian host,
  // as the kernel prints a word in the host's order.
  const std::string v4 =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
      "retrnsmt   uid  timeout inode\n"
      "   0: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 "
      "00000000  1000        0 1 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0100007F:1F90 0300007F:B9FB 01 00000000:00000000 00:00000000 "
      "00000000  1000        0 2 1 0000000000000000 20 4 30 10 -1\n"
      "   2: 0100007F:1F90 0400007F:B9FC 06 00000000:00000000 00:00000000 "
      "00000000  1000        0 3 1 0000000000000000 20 4 30 10 -1\n"
      "   3: 0100007F:1F91 0500007F:B9FD 01 00000000:00000000 00:00000000 "
      "00000000  1000        0 4 1 0000000000000000 20 4 30 10 -1\n"
      "   4: 0100007F:1F90 0300007F:B9FE 01 00000000:00000000 00:00000000 "
      "00000000  1000        0 5 1 0000000000000000 20 4 30 10 -1\n";
  // 6: a v4-mapped peer (::ffff:127.0.0.6) and a plain IPv6 one (::1).
  const std::string v6 =
      "  sl  local_address                         remote_address        "
      "                st\n"
      "   0: 00000000000000000000000001000000:1F90 "
      "0000000000000000FFFF00000600007F:C000 01 0\n"
      "   1: 00000000000000000000000001000000:1F90 "
      "00000000000000000000000001000000:C001 01 0\n"
      "   2: 00000000000000000000000001000000:1F90 broken:C001 01 0\n";
  if constexpr (std::endian::native != std::endian::little) {
    GTEST_SKIP() << "the table's words are written for a little-endian host";
  }
  // Rows 0 and 2 fall out by their state, 0A and 06, and row 3 by its port, 1F91 or 8081. Rows 1
  // and 4 are two connections from the same peer, which must be listed once.
  EXPECT_EQ(EstablishedPeers(v4, 8080),
            (std::vector<std::string>{"127.0.0.3"}));
  EXPECT_EQ(EstablishedPeers(v4, 8081),
            (std::vector<std::string>{"127.0.0.5"}));
  EXPECT_TRUE(EstablishedPeers(v4, 23).empty());
  // The mapped peer's last two words, FFFF0000 and 0600007F, become the bytes 0, 0, 255, 255 and
  // 127, 0, 0, 6. The "broken" row has its colon at 6, neither 8 nor 32, and is skipped without
  // harm to the rows before it.
  EXPECT_EQ(EstablishedPeers(v6, 8080),
            (std::vector<std::string>{"127.0.0.6", "::1"}));
}

TEST(WholeLinesTest, OnlyLinesThatAreWhole) {
  EXPECT_EQ(WholeLines("a\r\nb\nc", true),
            (std::vector<std::string_view>{"a", "b"}));
  // With `from_start` false the first piece is taken for the end of a cut line and dropped, even
  // though it has its LF.
  EXPECT_EQ(WholeLines("t of a\nb\n", false),
            (std::vector<std::string_view>{"b"}));
  EXPECT_TRUE(WholeLines("no end", false).empty());
}

using namespace std::string_literals;

// `tail` is a std::string so that it can hold zero bytes. Cases that contain them need the s
// suffix, because a conversion from a plain literal would stop at the first zero.
struct TailCase {
  const char* name;
  std::string tail;
  const char* address;  // "-": unknown; "refused"
};

// The tail of a log read up to its end, from a line's start.
std::vector<std::string_view> Lines(const std::string& tail) {
  // The views point into `tail`, so the argument must outlive the result. Here the cases' own
  // strings do.
  return WholeLines(tail, true);
}

TEST(TcpserLogTest, TheCallerOfTheCallOrNone) {
  // In the cases with zero bytes, the zeros and the date are separate literals on purpose: written
  // as one, the last \0 and the digits 20 after it would be read as a single octal escape.
  const TailCase kCases[] = {
      {"one caller",
       "2027-01-04 18:30:00:1:INFO:Connection accepted from 203.0.113.7\n",
       "203.0.113.7"},
      {"the last caller before the call ended",
       "2027-01-04 17:00:00:1:INFO:Connection accepted from 198.51.100.1\n"
       "2027-01-04 18:30:00:1:INFO:Connection accepted from 203.0.113.7\n",
       "203.0.113.7"},
      {"a busy refusal during the call is no caller",
       "2027-01-04 18:30:00:1:INFO:Connection accepted from 203.0.113.7\n"
       "2027-01-04 18:35:00:1:INFO:Connection accepted from 192.0.2.99\n"
       "2027-01-04 18:35:00:1:INFO:Sending busy message\n"
       "2027-01-04 18:35:01:1:INFO:Connection closed\n",
       "203.0.113.7"},
      {"the emulator's ip232 link is no caller",
       "2027-01-04 18:30:00:1:INFO:Connection accepted from 203.0.113.7\n"
       "2027-01-04 18:40:00:1:INFO:Connection accepted from 127.0.0.1\n",
       "203.0.113.7"},
      {"a connection after the call is the next call's",
       "2027-01-04 18:30:00:1:INFO:Connection accepted from 203.0.113.7\n"
       "2027-01-04 18:41:40:1:INFO:Connection accepted from 192.0.2.50\n",
       "203.0.113.7"},
      {"by the times, not the order of the lines",
       "2027-01-04 18:30:00:2:INFO:Connection accepted from 203.0.113.7\n"
       "2027-01-04 18:10:00:1:INFO:Connection accepted from 192.0.2.50\n",
       "203.0.113.7"},
      {"a last line still being written",
       "2027-01-04 18:30:00:1:INFO:Connection accepted from 203.0.113.7\n"
       "2027-01-04 18:40:00:1:INFO:Connection accepted from 198.51.1",
       "203.0.113.7"},
      {"a log cut in place while tcpser kept its offset",
       "\0\0\0\0\0\0\0\0"
       "2027-01-04 18:31:00:1:INFO:Connection accepted from 198.51.100.9\n"s,
       "198.51.100.9"},
      {"a log cut in place, its last line half there",
       "\0\0\0\0\0\0\0\0"
       "2027-01-04 18:31:00:1:INFO:Connection accepted from 198.5"s,
       "-"},
      {"only refusals",
       "2027-01-04 18:35:00:1:INFO:Connection accepted from 192.0.2.99\n"
       "2027-01-04 18:35:00:1:INFO:Line busy\n",
       "-"},
      {"nothing in the log", "", "-"},
      {"the words inside another message",
       "2027-01-04 18:30:00:1:INFO:Connection accepted from 203.0.113.7\n"
       "2027-01-04 18:31:00:1:DEBUG:RX: Connection accepted from 10.9.9.9\n"
       "2027-01-04 18:32:00:1:INFO:RX Connection accepted from 10.9.9.8\n",
       "203.0.113.7"},
      {"a line that only looks like one",
       "2027-01-04 18:30:00:1:INFO:Connection accepted from 203.0.113.7 x\n",
       "-"},
  };
  for (const TailCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Answer(CallerFromTcpserLog(Lines(c.tail), kCallEnd)), c.address);
  }
}

TEST(DosboxLogTest, BothFormsTimedAndNot) {
  // Untimed lines are decided by their order, stamped ones by kCallEnd, so 18:42:00 is dropped
  // although it comes last. The line that starts with "echo" fails because the form must stand at
  // the very start, or right after a stamp.
  const TailCase kCases[] = {
      {"DOSBox's form", "Serial1: A client (203.0.113.7) has connected.\n",
       "203.0.113.7"},
      {"DOSBox Staging's form",
       "SERIAL: Port 2 a client (203.0.113.8) has connected.\n", "203.0.113.8"},
      {"untimed: the last line",
       "Serial1: A client (198.51.100.1) has connected.\n"
       "Serial1: Disconnected.\n"
       "Serial1: A client (203.0.113.7) has connected.\n",
       "203.0.113.7"},
      {"timed: a connection after the call is not this call's",
       "2027-01-04 18:30:00 Serial1: A client (203.0.113.7) has connected.\n"
       "2027-01-04 18:42:00 Serial1: A client (192.0.2.50) has connected.\n",
       "203.0.113.7"},
      {"other lines", "CONFIG:Loading primary settings\nSerial1: Listening\n",
       "-"},
      {"the words inside another line",
       "Serial1: A client (203.0.113.7) has connected.\n"
       "echo Serial1: A client (10.9.9.9) has connected.\n",
       "203.0.113.7"},
      {"an address that is none",
       "Serial1: A client (not.an.address) has connected.\n", "-"},
  };
  for (const TailCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Answer(CallerFromDosboxLog(Lines(c.tail), kCallEnd)), c.address);
  }
}

TEST(Ser2netTraceTest, HexdumpTraceIsReadAndAPlainOneRefused) {
  // The forged OPEN is well formed and would win by its time. The bare "hi" before it shows that
  // the trace is not a hexdump, and so the whole tail is refused. An empty tail is not refused; it
  // only leaves the caller unknown.
  const TailCase kCases[] = {
      {"the caller, and the CLOSE after it",
       "2027/01/04 18:30:00 OPEN (ipv4,127.0.0.3,38543)\n"
       "2027/01/04 18:30:00 tcp  68 65 6c 6c 6f 0d 0a 32  |hello..2|\n"
       "2027/01/04 18:30:01 term 4f 4b 0d 0a              |OK..|\n"
       "2027/01/04 18:41:15 CLOSE netcon (network read close)\n"
       "2027/01/04 18:41:15 CLOSE port (All users disconnected)\n",
       "127.0.0.3"},
      {"IPv6, and v4-mapped shown as v4",
       "2027/01/04 18:20:00 OPEN (ipv6,2001:db8::7,38364)\n"
       "2027/01/04 18:30:00 OPEN (ipv6,::ffff:203.0.113.9,38365)\n",
       "203.0.113.9"},
      {"a connection after the call",
       "2027/01/04 18:30:00 OPEN (ipv4,127.0.0.3,1)\n"
       "2027/01/04 18:45:00 OPEN (ipv4,127.0.0.4,2)\n",
       "127.0.0.3"},
      {"a forged OPEN among plain data",
       "2027/01/04 18:30:00 OPEN (ipv4,127.0.0.3,38543)\n"
       "hi\n"
       "2027/01/04 18:40:00 OPEN (ipv4,10.9.9.9,1234)\n",
       "refused"},
      {"a hexdump line whose column does not fit its bytes",
       "2027/01/04 18:30:00 tcp  68 65  |hello|\n", "refused"},
      {"no connection yet", "", "-"},
  };
  for (const TailCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Answer(CallerFromSer2netTrace(Lines(c.tail), kCallEnd)),
              c.address);
  }
}

TEST(AddressSourceTest, TheFourFormsAndWhatIsNone) {
  // The keyword is expected to match in any case, with extra blanks before, between and after the
  // words.
  std::optional<AddressSource> port = ParseAddressSource(" Port  2323 ");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->from, AddressFrom::kPort);
  EXPECT_EQ(port->port, 2323);
  std::optional<AddressSource> trace =
      ParseAddressSource("ser2net /var/log/ser2net/node 1.trace");
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->from, AddressFrom::kSer2net);
  // The blank inside the file name must survive, so a path may not be cut at its first blank.
  EXPECT_EQ(trace->path, "/var/log/ser2net/node 1.trace");
  EXPECT_EQ(SourceText(*trace), "ser2net /var/log/ser2net/node 1.trace");
  ASSERT_TRUE(ParseAddressSource("TCPSER C:\\LOGS\\TCPSER.LOG"));
  ASSERT_TRUE(ParseAddressSource("dosbox /tmp/dosbox.log"));
  std::string reason;
  // 0 and 65536 lie just outside the range of TCP ports, 1 to 65535, and "23x" must not be read as
  // 23. Each refusal has to come with a reason.
  for (const char* bad : {"", "port", "port 0", "port 65536", "port 23x",
                          "ser2net", "telnet 23"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseAddressSource(bad, &reason));
    EXPECT_FALSE(reason.empty());
  }
}

TEST(ReadFileTailTest, OnlyTheEndOfALongLogIsRead) {
  testing_support::ScopedTempDir dir;
  std::string log;
  // Makes the file at least three times the tail's size, so that most of it must be left out. The
  // filler is stamped 10:00:00, earlier than the last line's 18:30:00, and so loses to it.
  while (log.size() < 3 * kLogTailBytes) {
    log += "2027-01-04 10:00:00:1:INFO:Connection accepted from 192.0.2.1\n";
  }
  log += "2027-01-04 18:30:00:1:INFO:Connection accepted from 203.0.113.7\n";
  dir.WriteFile("tcpser.log", log);
  const FileTail tail =
      ReadFileTail(dos::DosPath::OfHost(dir.Path("tcpser.log")));
  EXPECT_EQ(tail.bytes.size(), kLogTailBytes);
  // The tail begins somewhere inside the file, so its first line may be cut; this flag is what
  // makes WholeLines drop it.
  EXPECT_FALSE(tail.from_start);
  AddressSource source{AddressFrom::kTcpser, 0, dir.Path("tcpser.log")};
  EXPECT_EQ(SampleAddress(source, kCallEnd).address, "203.0.113.7");
  AddressSource missing{AddressFrom::kTcpser, 0, dir.Path("none.log")};
  // A log that does not exist must give no address and a warning that names the file, so that the
  // user can tell which source failed.
  const AddressSample none = SampleAddress(missing, kCallEnd);
  EXPECT_FALSE(none.address);
  EXPECT_NE(none.warning.find("none.log"), std::string::npos);
}

}  // namespace
}  // namespace tolvane
