/*
 * Checks CommandProcessor, which splits a bar-separated message into MessageFields, selects the
 * operation by the leading command number, converts the other fields and calls the target.
 * RecordingTarget turns each call into a text line and keeps the session record and the last
 * fields for the test to inspect. The cases cover the command number's form, the state message 0
 * filling SessionRecord while fields that fail to convert keep their values, the ping that answers
 * state and unreadable messages, the length limit, and that a password never reaches the log.
 */
#include "link/command_processor.h"

#include <gtest/gtest.h>

#include "link/message_fields.h"
#include "link/wire_codec.h"
#include "platform/fake/fake_system.h"
#include "recording_target.h"

namespace ov {
namespace {

using Calls = std::vector<std::string>;

struct CommandProcessorTest : ::testing::Test {
  test::RecordingTarget target;
  fake::FakeSystemInfo system;
  fake::FakeLog log;
  CommandProcessor processor{target, log};

  Calls run(const std::string& message) {
    // Only the call list is cleared per run; target.record carries over from one message to the
    // next, which several tests depend on.
    target.calls.clear();
    processor.process(message);
    return target.calls;
  }
};

TEST(MessageFields, SplitsAtEveryBarAndReadsMissingFieldsAsEmpty) {
  // Fields count from 1: "13|0|" gives "13", "0" and the empty field the final bar opens; field 0
  // and any field past the count read as empty, and spaces are kept.
  MessageFields f("13|0|");
  EXPECT_EQ(f.count(), 3u);
  EXPECT_EQ(f[1], "13");
  EXPECT_EQ(f[2], "0");
  EXPECT_EQ(f[3], "");
  EXPECT_EQ(f[4], "");
  EXPECT_EQ(f[0], "");
  MessageFields blanks(" a | b");
  EXPECT_EQ(blanks[1], " a ");
  EXPECT_EQ(blanks[2], " b");
  EXPECT_EQ(MessageFields("").count(), 1u);
}

TEST_F(CommandProcessorTest, EveryCommandReachesItsOperation) {
  struct Case {
    const char* message;
    Calls calls;
  };
  const Case cases[] = {
      {"7|", {"ShutDown"}},
      {" 7|", {"ShutDown"}},
      {"7.0|", {"ShutDown"}},
      {"7.5|", {}},
      {"13|0|", {"EnableCtrlAltDel 0"}},
      {"13|1|", {"EnableCtrlAltDel 1"}},
      {"13|x|", {}},
      {"15|1017|Text|", {"ShowMessage [Text] [1017]"}},
      {"16|1017|Text|", {"ShowMessage [Text] [1017]"}},
      {"17|anything|", {}},
      {"19|", {"CleanUpApplications"}},
      {"20|4242|", {"CloseAndKillWindow 4242"}},
      {"20|big|", {}},
      {"21|-17|", {"CloseForeignWindow -17"}},
      {"21||", {}},
      {"22|", {"CloseClientAsked"}},
      {"23|1|7|3|1000|Close|", {"ReceiveLanguage 7"}},
      {"24|238|", {"ReceiveCharset 3"}},
      {"27|Hello|", {"ShowMessage [Hello] []"}},
      {"28|", {"Restart"}},
      {"29|", {"ApplyPolicy"}},
      {"31|1|bad.example|", {"ReceiveDisallowedUrls 4"}},
      {"32|60|1|http://ad|10|", {"SaveAdProfile 6"}},
      {"33|", {"ShowTimeoutMessage"}},
      {"34|", {"PlaySound TimeoutRemainder.wav"}},
      {"35|1|secret|0|", {"SaveSecurityOptions 1 [secret]", "SetDefaultPolicyOnExit 0"}},
      {"35|1|secret|-1|", {"SaveSecurityOptions 1 [secret]", "SetDefaultPolicyOnExit -1"}},
      {"35|yes|secret|1|", {}},
      {"99|", {}},
      {"3|", {}},
      {"0|||0|0|||0||2|", {"updateState", "SendPing"}},
      {" 0|||0|0|||0||2", {"updateState", "SendPing"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.message), c.calls) << c.message;
}

TEST_F(CommandProcessorTest, SecurityOptionsWithoutRestoreFlagKeepTheDefaultPolicy) {
  // With the final bar, field 4 is the empty field it opens; without it, the
  // field is absent and reads as empty. Either way the conversion fails.
  EXPECT_EQ(run("35|1|pw|"), Calls{"SaveSecurityOptions 1 [pw]"});
  EXPECT_EQ(run("35|1|pw"), Calls{"SaveSecurityOptions 1 [pw]"});
  // A longer earlier message leaves nothing behind for a shorter one.
  run("35|0|old|1|");
  EXPECT_EQ(run("35|1|pw"), Calls{"SaveSecurityOptions 1 [pw]"});
  // The log names the field, never the password.
  ASSERT_FALSE(log.lines.empty());
  // Each line is searched for the password text itself.
  for (const auto& line : log.lines) EXPECT_EQ(line.find("pw"), std::string::npos) << line;
}

TEST_F(CommandProcessorTest, StateMessageFillsTheSessionAndAnswers) {
  // The state is preset to 0 so the check on oldWsState shows the earlier state is kept before the
  // new one is set.
  target.record.wsState = 0;
  EXPECT_EQ(run("0|ana|pw|90|12.5|10:00|0:15|2.4|0.60|1|1|0|1:15|3.00|5|6|7|"),
            (Calls{"updateState", "SendPing"}));
  const SessionRecord& s = target.record;
  EXPECT_EQ(s.currentUser, "ana");
  EXPECT_EQ(s.Password, "pw");
  EXPECT_EQ(s.AllocatedTime, 90);
  // Amounts scale by 10000: "12.5" becomes 125000, and "2.4" below becomes 24000.
  EXPECT_EQ(s.AllocatedAmount, Currency::fromScaled(125000));
  EXPECT_EQ(s.LogonTime, "10:00");
  EXPECT_EQ(s.ElapsedTime, "0:15");
  EXPECT_EQ(s.BillingRate, Currency::fromScaled(24000));
  EXPECT_EQ(s.amount, "0.60");
  EXPECT_EQ(s.oldWsState, 0);
  EXPECT_EQ(s.wsState, 1);
  EXPECT_EQ(s.InternetActive, 1);
  EXPECT_EQ(s.CanChangePassword, 0);
  EXPECT_EQ(s.RemainingTime, "1:15");
  EXPECT_EQ(s.RemainingAmount, "3.00");
  EXPECT_EQ(s.TotalBilled, "5");
  EXPECT_EQ(s.TotalPayment, "6");
  EXPECT_EQ(s.Balance, "7");
}

TEST_F(CommandProcessorTest, StateFieldsThatDoNotConvertKeepTheirValues) {
  target.record.AllocatedTime = 45;
  target.record.AllocatedAmount = Currency::fromScaled(7);
  target.record.BillingRate = Currency::fromScaled(9);
  run("0|bo|pw||x|t1|t2|rate|a|2|1e9|z|r1|r2|b|p|c|");
  const SessionRecord& s = target.record;
  EXPECT_EQ(s.AllocatedTime, 45);
  EXPECT_EQ(s.AllocatedAmount, Currency::fromScaled(7));
  EXPECT_EQ(s.BillingRate, Currency::fromScaled(9));
  EXPECT_EQ(s.InternetActive, 0);        // 1e9 does not fit: unchanged
  EXPECT_EQ(s.CanChangePassword, 0);     // lenient: "z" is 0
  EXPECT_EQ(s.currentUser, "bo");        // the others are applied
  EXPECT_EQ(s.wsState, 2);
  EXPECT_EQ(s.Balance, "c");
}

TEST_F(CommandProcessorTest, ShortOrGarbledMessagesAreAnsweredWithThePingAndChangeNothingElse) {
  // The state is field 10, here "1"; each bad message follows this session, and a message whose
  // tenth field is missing, empty or not a number must leave it as it was.
  const std::string session = "0|ana|pw|90|1|t|e|1|a|1|1|1|r|ra|tb|tp|bal|";
  // No command number (the empty message first: a keep-alive), or a state
  // message without a numeric state: one ping, and the session stays.
  const std::string bars(5000, '|');
  for (const std::string& bad : std::vector<std::string>{"", "|", "|x", bars, " |x|", "x|", "0x|ana|", "7 5|", "0|ana|", "0|bo|",
                                "0|bo|pw|90|1|t|e|1|a|", "0|bo|pw|90|1|t|e|1|a||", "0|bo|pw|90|1|t|e|1|a|on|",
                                "0|a|b|1|1|t|e|1|a|1e10|"}) {
    // Only the first 20 characters go into failure output, so the 5000-bar case does not flood it.
    const std::string shown = bad.substr(0, 20);
    run(session);
    const auto oldState = target.record.oldWsState;
    log.lines.clear();
    EXPECT_EQ(run(bad), Calls{"SendPing"}) << shown;
    EXPECT_EQ(target.record.wsState, 1) << shown;
    EXPECT_EQ(target.record.oldWsState, oldState) << shown;
    EXPECT_EQ(target.record.currentUser, "ana") << shown;
    EXPECT_EQ(target.record.Balance, "bal") << shown;
    // Logged, but the empty message is an expected keep-alive.
    EXPECT_EQ(log.lines.size(), bad.empty() ? 0u : 1u) << shown;
  }
  run("0|ana|");
  EXPECT_TRUE(log.contains("without the state field"));
  run("|x");
  EXPECT_TRUE(log.contains("without a command number"));
}

TEST_F(CommandProcessorTest, AStateMessageLeavesWhatItDoesNotCarry) {
  run("0|ana|pw|90|1|t|e|1|a|1|1|1|r|ra|tb|tp|bal|");
  // Fields up to the state are the message's: empty text fields become empty, while an empty
  // numeric field keeps its value.
  EXPECT_EQ(run("0|bo|||||||0.25|0"), (Calls{"updateState", "SendPing"}));
  const SessionRecord& s = target.record;
  EXPECT_EQ(s.currentUser, "bo");  // fields up to the state are the message's
  EXPECT_EQ(s.Password, "");
  EXPECT_EQ(s.amount, "0.25");
  EXPECT_EQ(s.AllocatedTime, 90);  // "" is not a number
  EXPECT_EQ(s.wsState, 0);
  EXPECT_EQ(s.oldWsState, 1);
  EXPECT_EQ(s.InternetActive, 1);  // the later ones are as they were
  EXPECT_EQ(s.RemainingTime, "r");
  EXPECT_EQ(s.Balance, "bal");
  // A final bar opens field 11: present, and empty.
  run("0|bo|||||||0.25|0|");
  EXPECT_EQ(s.InternetActive, 0);
  EXPECT_EQ(s.Balance, "bal");
}

TEST_F(CommandProcessorTest, ManyFieldsAreAllKept) {
  // The message has 303 fields: the command, the count, 300 names and the empty one after the
  // final bar, so "u300" is field 302.
  std::string message = "31|300|";
  for (int i = 1; i <= 300; ++i) message += "u" + std::to_string(i) + "|";
  run(message);
  EXPECT_EQ(target.lastFields.count(), 303u);
  EXPECT_EQ(target.lastFields[301], "u299");
  EXPECT_EQ(target.lastFields[302], "u300");
}

TEST_F(CommandProcessorTest, MessagesAboveTheLimitAreDroppedAndLogged) {
  // This message is four characters over kMaxMessageLength; the one that fits is exactly
  // kMaxMessageLength long, so the limit itself is allowed.
  std::string big = "27|" + std::string(kMaxMessageLength, 'x') + "|";
  EXPECT_EQ(run(big), Calls{});
  EXPECT_TRUE(log.contains("dropped"));
  std::string fits = "27|" + std::string(kMaxMessageLength - 4, 'x') + "|";
  EXPECT_EQ(run(fits).size(), 1u);
}

TEST_F(CommandProcessorTest, NumbersAlwaysTakeAPointAsTheDecimalSeparator) {
  run("0|u|p|2.5|1.25|||0.5||1|0|0|");
  // "2.5" gives 2 for the whole-number field, while the amounts keep the decimals at the 10000
  // scale.
  EXPECT_EQ(target.record.AllocatedTime, 2);
  EXPECT_EQ(target.record.AllocatedAmount, Currency::fromScaled(12500));
  EXPECT_EQ(target.record.BillingRate, Currency::fromScaled(5000));
  // A comma is never read as a decimal separator, so each of these fields fails to convert.
  run("0|u|p|3,5|2,5|||1,5||1|0|0|");  // not numbers: the members keep their values
  EXPECT_EQ(target.record.AllocatedTime, 2);
  EXPECT_EQ(target.record.AllocatedAmount, Currency::fromScaled(12500));
  EXPECT_EQ(target.record.BillingRate, Currency::fromScaled(5000));
}

}  // namespace
}  // namespace ov
