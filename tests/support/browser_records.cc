/*
 * Fixed test callers and the screen rows expected for them. The row functions repeat the
 * constants' values as literals instead of formatting them from the constants, so a change to a
 * constant must be carried into its row function by hand. In the rows, name, date, time, node,
 * count and call waiting come from the drop record, while alias, password, security level, city,
 * phone and the lock state come from the BBS user.
 */
#include "tests/support/browser_records.h"

namespace testing_support {

const BbsUser kJohn{.name = "John Smith",
                    .password = "secret",
                    .city_state = "Oslo, NO",
                    .phone = "555-1234",
                    .alias = "Johnny",
                    .security_level = 20,
                    .locked_out = 0,
                    .seed = 1};
// The negative security level and the set lock flag give rows that kJohn's values do not reach.
const BbsUser kMary{.name = "Mary Jones",
                    .password = "pw",
                    .city_state = "Bergen, NO",
                    .phone = "555-9876",
                    .alias = "MJ",
                    .security_level = -5,
                    .locked_out = 1,
                    .seed = 2};
// The name is in capitals while kJohn has "John Smith", so the two agree only when letter case is
// ignored. The rows show the capitals of the drop record.
const DropEntry kJohnDrop{.name = "JOHN SMITH",
                          .date = "03-15-2026",
                          .time = " 9:41:05 am",
                          .node = 2,
                          .count = 3,
                          .call_waiting = 0,
                          .locked_out = 0};
// locked_out is 0 here but 1 in kMary, so the Yes that MaryRows expects can come only from the
// user record.
const DropEntry kMaryDrop{.name = "Mary Jones",
                          .date = "03-16-2026",
                          .time = " 11:00:00 pm",
                          .node = 12,
                          .count = -1,
                          .call_waiting = 1,
                          .locked_out = 0};
// A call_waiting of 2 is expected to show as No, where the 1 of kMaryDrop shows as Yes.
const DropEntry kNobodyDrop{.name = "Nobody Known",
                            .date = "01-02-2026",
                            .time = " 0:10:00 am",
                            .node = 1,
                            .count = 7,
                            .call_waiting = 2,
                            .locked_out = 0};

namespace {

// RecordLine(2, 3) gives "Record: 2 of 3".
std::string RecordLine(int number, int records) {
  return "Record: " + std::to_string(number) + " of " + std::to_string(records);
}

}  // namespace

// The password shows as one asterisk per character, six for "secret", and the time loses its
// leading space.
std::vector<std::string> JohnRows(int number, int records) {
  return {
      RecordLine(number, records),        "<A> User Name.......: JOHN SMITH",
      "<*> User Alias......: Johnny",     "<*> User Password...: ******",
      "<*> Security Level..: 20",         "<*> City, State.....: Oslo, NO",
      "<*> Phone Number....: 555-1234",   "<*> Date Dropped....: 03-15-2026",
      "<*> Time Dropped....: 9:41:05 am", "<*> Node Dropped....: 2",
      "<B> Carriers Doppped: 3",          "<C> Call Waiting....: No",
      "<D> Locked Out......: No",
  };
}

// A minus sign takes the place of the space after the colon, as in ":-5" and ":-1".
std::vector<std::string> MaryRows(int number, int records) {
  return {
      RecordLine(number, records),         "<A> User Name.......: Mary Jones",
      "<*> User Alias......: MJ",          "<*> User Password...: **",
      "<*> Security Level..:-5",           "<*> City, State.....: Bergen, NO",
      "<*> Phone Number....: 555-9876",    "<*> Date Dropped....: 03-16-2026",
      "<*> Time Dropped....: 11:00:00 pm", "<*> Node Dropped....: 12",
      "<B> Carriers Doppped:-1",           "<C> Call Waiting....: Yes",
      "<D> Locked Out......: Yes",
  };
}

// With no user, the six rows that need one end at the colon.
std::vector<std::string> NobodyRows(int number, int records) {
  return {
      RecordLine(number, records),
      "<A> User Name.......: Nobody Known",
      "<*> User Alias......:",
      "<*> User Password...:",
      "<*> Security Level..:",
      "<*> City, State.....:",
      "<*> Phone Number....:",
      "<*> Date Dropped....: 01-02-2026",
      "<*> Time Dropped....: 0:10:00 am",
      "<*> Node Dropped....: 1",
      "<B> Carriers Doppped: 7",
      "<C> Call Waiting....: No",
      "<D> Locked Out......:",
  };
}

}  // namespace testing_support
