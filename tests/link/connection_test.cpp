#include "link/connection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "link/wire_codec.h"
#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

std::string coded(std::string text) {
  EncodeText(text);
  return text;
}

struct RecordingEvents : ConnectionEvents {
  void process(const std::string& text) override {
    calls.push_back("process " + text);
    if (onProcess) onProcess(text);
  }
  void updateState() override { calls.push_back("updateState"); }
  void DeactivateAdvertisements() override { calls.push_back("DeactivateAdvertisements"); }
  void stateAhead(std::int32_t state) override { ahead.push_back(state); }
  std::vector<std::string> calls;
  std::vector<std::int32_t> ahead;  // states announced before their message
  std::function<void(const std::string&)> onProcess;
};

struct ConnectionTest : ::testing::Test {
  fake::FakePlatform fake;
  Globals globals;
  SessionRecord session;
  Settings settings{fake.registry, fake.log};
  RecordingEvents events;
  Connection link{fake.platform(), globals, session, settings, events, 4};

  void SetUp() override {
    settings.SaveConfigValue("NetConfig", "Server", "cafe.local");
    settings.SaveConfigValue("NetConfig", "HttpPort", "8080");
    settings.SaveConfigValue("NetConfig", "WorkstationName", "WS-3");
  }
  void connect() {
    link.Reconnect();
    fake.socket.acceptConnection();
    fake.socket.completeSend();  // the greeting
    fake.socket.sent.clear();
  }
  std::vector<std::string> sentTexts() {
    std::vector<std::string> out;
    for (std::string s : fake.socket.sent) {
      EXPECT_TRUE(DecodeText(s));
      out.push_back(s);
    }
    return out;
  }
};

using Texts = std::vector<std::string>;

TEST_F(ConnectionTest, ReconnectReadsTheConfigurationAndConnects) {
  link.Reconnect();
  ASSERT_EQ(fake.socket.connects.size(), 1u);
  EXPECT_EQ(fake.socket.connects[0].host, "cafe.local");
  EXPECT_EQ(fake.socket.connects[0].port, 9678);
  EXPECT_EQ(globals.ServerName, "cafe.local");
  EXPECT_EQ(globals.HttpPort, "8080");
  EXPECT_EQ(globals.WorkstationName, "WS-3");
  EXPECT_EQ(fake.socket.closes, 1);
  // The user interface learns whose pages it serves.
  EXPECT_EQ(fake.ui.serverAddresses, std::vector<std::string>{"http://cafe.local:8080"});
}

TEST_F(ConnectionTest, ReconnectDefaultsAndPortRange) {
  fake::FakePlatform bare;
  Settings emptySettings{bare.registry, bare.log};
  Connection other{bare.platform(), globals, session, emptySettings, events};
  other.Reconnect();
  ASSERT_EQ(bare.socket.connects.size(), 1u);
  EXPECT_EQ(bare.socket.connects[0].host, "");
  EXPECT_EQ(bare.socket.connects[0].port, 9678);
  EXPECT_EQ(globals.WorkstationName, bare.socket.hostName);

  emptySettings.SaveConfigValue("NetConfig", "Port", "40000");  // above the 16-bit signed range
  other.Reconnect();
  EXPECT_EQ(bare.socket.connects.back().port, 40000);
  emptySettings.SaveConfigValue("NetConfig", "Port", "nine");
  other.Reconnect();
  EXPECT_EQ(bare.socket.connects.size(), 2u);
  EXPECT_TRUE(bare.log.contains("not a TCP port"));
}

TEST_F(ConnectionTest, ReconnectWhileConnectedOnlyForgetsTheOldState) {
  connect();
  session.wsState = 1;
  session.oldWsState = 1;
  link.Reconnect();
  EXPECT_EQ(session.oldWsState, -1);
  EXPECT_EQ(fake.socket.connects.size(), 1u);
}

TEST_F(ConnectionTest, GreetingIsTheFirstMessageOfEveryConnection) {
  link.Reconnect();
  link.send(" 25|");  // nothing open yet: refused, not kept for later
  fake.socket.acceptConnection();
  link.send("36|");   // queued behind the greeting
  EXPECT_EQ(sentTexts(), Texts{"5|WS-3|PC-07|192.0.2.7|"});
  EXPECT_EQ(fake.loop.processEventsCalls(), 0);
  fake.socket.completeSend();
  EXPECT_EQ(sentTexts(), (Texts{"5|WS-3|PC-07|192.0.2.7|", "36|"}));
  EXPECT_TRUE(session.SocketConnection);
}

TEST_F(ConnectionTest, QueueKeepsOrderAndBoundsItsLength) {
  connect();
  for (const char* m : {"a", "b", "c", "d", "e", "f"}) link.send(m);
  EXPECT_EQ(sentTexts(), Texts{"a"});
  EXPECT_EQ(link.queuedMessages(), 4u);  // b dropped as the oldest when f came
  EXPECT_TRUE(fake.log.contains("send queue full"));
  for (int i = 0; i < 6; ++i) fake.socket.completeSend();
  EXPECT_EQ(sentTexts(), (Texts{"a", "c", "d", "e", "f"}));
  EXPECT_TRUE(globals.SendReady);
}

TEST_F(ConnectionTest, CloseClearsTheQueueAndMarksTheWorkstationDisconnected) {
  connect();
  session.wsState = 1;
  link.send("a");
  link.send("b");
  link.send("c");
  fake.socket.peerClose();
  EXPECT_EQ(link.queuedMessages(), 0u);
  EXPECT_FALSE(session.SocketConnection);
  EXPECT_EQ(session.wsState, -1);
  EXPECT_EQ(events.calls, (Texts{"DeactivateAdvertisements", "updateState"}));
  EXPECT_FALSE(fake.socket.isOpen());

  fake.socket.sent.clear();
  link.Reconnect();
  fake.socket.acceptConnection();
  fake.socket.completeSend();
  EXPECT_EQ(sentTexts(), Texts{"5|WS-3|PC-07|192.0.2.7|"});
}

TEST_F(ConnectionTest, ErrorMarksDisconnectedAndIsLogged) {
  link.Reconnect();
  fake.socket.acceptConnection();
  link.send("a");  // queued behind the greeting
  session.wsState = 0;
  fake.socket.refuseConnection(10061);
  EXPECT_EQ(session.wsState, -1);
  EXPECT_FALSE(session.SocketConnection);
  EXPECT_TRUE(globals.SendReady);
  EXPECT_EQ(link.queuedMessages(), 0u);
  EXPECT_EQ(events.calls, Texts{"updateState"});
  EXPECT_TRUE(fake.log.contains("10061"));
}

TEST_F(ConnectionTest, EachMessageOfAReadIsProcessedInOrder) {
  connect();
  session.Timer = 50;
  events.onProcess = [&](const std::string& text) {
    // A handler that lets events run while a further message arrives.
    if (text == "29|") fake.socket.receive(coded("0|late|"));
  };
  fake.socket.receive(coded("29|") + coded("13|1|"));
  fake.loop.advance(Connection::kQuietMs);
  EXPECT_EQ(events.calls, (Texts{"process 29|", "process 13|1|", "process 0|late|"}));
  EXPECT_EQ(session.Timer, 0);
}

TEST_F(ConnectionTest, AMessageCutOnAPairBoundaryWaitsForItsRestOrAQuietTime) {
  connect();
  const std::string urls = "31|3|a.example|b.example|c.example|";
  const std::string burst = coded("7|") + coded(urls) + coded(" 0|x|");
  const std::size_t cut = 5 + 1 + 2 * 10;  // after "7|", inside the second message
  fake.socket.receive(burst.substr(0, cut));
  EXPECT_EQ(events.calls, Texts{"process 7|"});
  fake.loop.advance(Connection::kQuietMs - 1);
  EXPECT_EQ(events.calls, Texts{"process 7|"});

  // The rest arrives in two reads, each ending on a pair boundary: the quiet
  // time counts from the last byte.
  const std::string rest = burst.substr(cut);
  fake.socket.receive(rest.substr(0, 20));
  fake.loop.advance(Connection::kQuietMs - 1);
  fake.socket.receive(rest.substr(20));
  EXPECT_EQ(events.calls, (Texts{"process 7|", "process " + urls}));
  fake.loop.advance(Connection::kQuietMs - 1);
  EXPECT_EQ(events.calls.size(), 2u);
  fake.loop.advance(1);
  EXPECT_EQ(events.calls, (Texts{"process 7|", "process " + urls, "process  0|x|"}));
}

TEST_F(ConnectionTest, AHeldMessageIsProcessedBeforeThePeerCloses) {
  connect();
  fake.socket.receive(coded("31|1|a.example|"));
  EXPECT_TRUE(events.calls.empty());
  fake.socket.peerClose();
  EXPECT_EQ(events.calls, (Texts{"process 31|1|a.example|", "DeactivateAdvertisements", "updateState"}));
  fake.loop.advance(Connection::kQuietMs);
  EXPECT_EQ(events.calls.size(), 3u);
}

TEST_F(ConnectionTest, AMessageThatCarriesEveryFieldItsCommandReadsIsProcessedAtOnce) {
  const std::string state = "0|ana|pw|60|1.5|10:00|0:05|2|0.25|1|1|0|0:55|3.75|1|1|0";
  struct Case {
    std::string text;
    bool atOnce;
  };
  const Case cases[] = {
      {state + "|", true},  // the usual form: every field closed by its bar
      {state, false},       // the last field may still grow
      {"0|||0|0|||0||2|", false},  // fields 11 to 17 may still come
      {"7|", true},
      {" 7|", true},
      {"7", false},
      {"13|1|", true},
      {"13|1", false},
      {"15|1017|Text|", true},
      {"15|1017|", false},
      {"35|1|pw|0|", true},
      {"35|1|pw|", false},
      {"31|1|a.example|", false},  // counted fields: only the quiet time tells
      {"23|1|7|3|1000|Close|", false},
      {"32|5|0|", false},
      {"99|", false},  // unknown
      {"x|", false},
      {"", false},
      {std::string(5000, '|'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("message \"" + c.text.substr(0, 40) + "\"");
    connect();
    events.calls.clear();
    fake.socket.receive(coded(c.text));
    EXPECT_EQ(events.calls.size(), c.atOnce ? 1u : 0u);
    fake.loop.advance(Connection::kQuietMs);
    EXPECT_EQ(events.calls, Texts{"process " + c.text});
    fake.socket.peerClose();
  }
}

// A state message that waits for the quiet time (its last fields may still
// grow) announces its state as soon as the state field is closed, after the
// messages before it; the message itself still goes at the quiet time.
TEST_F(ConnectionTest, AWaitingStateMessageAnnouncesItsStateOnceTheStateFieldIsClosed) {
  struct Case {
    std::string text;
    std::vector<std::int32_t> ahead;
  };
  const Case cases[] = {
      {"0|||0|0|||0||2|", {2}},
      {"0|ana|pw|60|1.5|10:00|0:05|2|0.25|1|1|0|0:55|3.75|1|1|0", {1}},
      {"0|||0|0|||0||-1|0", {-1}},
      {"0|||0|0|||0||13", {}},  // the state may still grow: 130
      {"0|||0|0|||0||x|", {}},  // no number
      {"7|||0|0|||0||0|", {}},  // another command
      {"|||0|0|||0||0|", {}},   // no command number
      {"0|||0|0|||0||0|0|0||||||", {}},  // whole: processed at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("message \"" + c.text + "\"");
    connect();
    events.calls.clear();
    events.ahead.clear();
    fake.socket.receive(coded("13|1|") + coded(c.text));
    EXPECT_EQ(events.ahead, c.ahead);
    fake.loop.advance(Connection::kQuietMs);
    EXPECT_EQ(events.calls, (Texts{"process 13|1|", "process " + c.text}));
    EXPECT_EQ(events.ahead, c.ahead) << "announced again";
    fake.socket.peerClose();
  }
  // The announcement comes after the messages before it.
  connect();
  events.calls.clear();
  events.onProcess = [&](const std::string&) { EXPECT_TRUE(events.ahead.empty()); };
  fake.socket.receive(coded("13|1|") + coded("0|||0|0|||0||0|"));
  EXPECT_EQ(events.ahead, std::vector<std::int32_t>{0});
}

TEST_F(ConnectionTest, BytesThatContinueAMessageProcessedAtOnceAreDroppedAndLogged) {
  connect();
  const std::string whole = coded("13|1|");
  const std::string longer = coded("13|1|x|y|");
  fake.socket.receive(whole);
  EXPECT_EQ(events.calls, Texts{"process 13|1|"});
  // The rest of the longer message, cut inside a pair, then the next message.
  const std::string rest = longer.substr(whole.size());
  fake.socket.receive(rest.substr(0, 3));
  fake.socket.receive(rest.substr(3) + coded("7|"));
  EXPECT_EQ(events.calls, (Texts{"process 13|1|", "process 7|"}));
  EXPECT_TRUE(fake.log.contains("already processed"));

  // A continuation that ends the burst goes at the quiet time, unprocessed.
  fake.log.lines.clear();
  fake.socket.receive(rest);
  fake.loop.advance(Connection::kQuietMs);
  EXPECT_EQ(events.calls.size(), 2u);
  EXPECT_TRUE(fake.log.contains("already processed"));

  // The next message straight after one processed at once is its own.
  fake.log.lines.clear();
  fake.socket.receive(coded("13|0|"));
  fake.socket.receive(coded("29|") + coded("22|"));
  EXPECT_EQ(events.calls, (Texts{"process 13|1|", "process 7|", "process 13|0|", "process 29|", "process 22|"}));
  EXPECT_FALSE(fake.log.contains("already processed"));
}

TEST_F(ConnectionTest, UndecodableDataIsDroppedAndLogged) {
  connect();
  fake.socket.receive(std::string("\0\1\2", 3));
  EXPECT_TRUE(events.calls.empty());
  EXPECT_TRUE(fake.log.contains("not a coded message"));
}

TEST_F(ConnectionTest, UnfinishedDataDoesNotSurviveTheConnection) {
  connect();
  const std::string m = coded("22|");
  fake.socket.receive(m.substr(0, 2));
  fake.socket.peerClose();
  events.calls.clear();
  connect();
  fake.socket.receive(m.substr(2));  // the stray tail is not joined to the lost head
  fake.socket.receive(coded("7|"));
  fake.loop.advance(Connection::kQuietMs);
  EXPECT_EQ(events.calls.back(), "process 7|");
  EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "process 22|"), 0);
}

TEST_F(ConnectionTest, WatchdogTripsOnTheTwentyFirstSilentTick) {
  link.start();
  link.start();  // one timer only
  fake.loop.advance(10000);
  ASSERT_EQ(fake.socket.connects.size(), 1u);  // the first tick reconnects
  fake.socket.acceptConnection();
  fake.socket.completeSend();
  fake.socket.receive(coded("0|"));
  fake.loop.advance(Connection::kQuietMs);
  session.wsState = 1;
  events.calls.clear();

  fake.loop.advance(200000);  // twenty silent ticks
  EXPECT_EQ(session.Timer, 200);
  EXPECT_TRUE(events.calls.empty());
  EXPECT_TRUE(session.SocketConnection);

  fake.loop.advance(10000);  // the twenty-first
  EXPECT_EQ(events.calls, Texts{"updateState"});
  EXPECT_FALSE(session.SocketConnection);
  EXPECT_EQ(session.wsState, -1);
  EXPECT_EQ(fake.socket.connects.size(), 1u);

  fake.loop.advance(10000);  // the next tick reconnects, the watchdog fires again
  EXPECT_EQ(fake.socket.connects.size(), 2u);
  EXPECT_EQ(events.calls.size(), 2u);
}

// The timer counts again from every receive: a server that talks every 5 s
// never lets it fire, and the watchdog trips 210 s after the last byte,
// wherever that byte fell between two ticks.
TEST_F(ConnectionTest, ReceivingRestartsTheTimerSoTheWatchdogTripsTwoHundredTenSecondsAfterTheLastByte) {
  for (long long offset : {0LL, 1LL, 4000LL, 9999LL}) {
    SCOPED_TRACE(offset);
    fake::FakePlatform f;
    Globals g;
    SessionRecord s;
    Settings config{f.registry, f.log};
    config.SaveConfigValue("NetConfig", "Server", "cafe.local");
    RecordingEvents e;
    Connection c{f.platform(), g, s, config, e};
    c.start();
    f.loop.advance(10000);  // the first tick connects
    f.socket.acceptConnection();
    f.socket.completeSend();
    for (int i = 0; i < 12; ++i) {  // a minute of state messages, 5 s apart
      f.socket.receive(coded("0|"));
      f.loop.advance(5000);
      EXPECT_EQ(s.Timer, 0);  // no tick came between two messages
    }
    f.loop.advance(offset);
    f.socket.receive(coded("0|"));
    f.loop.advance(Connection::kQuietMs);
    e.calls.clear();
    f.loop.advance(210000 - Connection::kQuietMs - 1);
    EXPECT_TRUE(s.SocketConnection);
    EXPECT_EQ(s.Timer, 200);
    EXPECT_TRUE(e.calls.empty());
    f.loop.advance(1);
    EXPECT_FALSE(s.SocketConnection);
    EXPECT_EQ(s.wsState, -1);
    EXPECT_EQ(e.calls, Texts{"updateState"});
    // Silent, the timer ticks every 10 s again: the next tick reconnects.
    f.loop.advance(10000);
    EXPECT_EQ(f.socket.connects.size(), 2u);
  }
}

TEST_F(ConnectionTest, TimerRetriesEveryTenSecondsWhileDisconnected) {
  link.start();
  fake.loop.advance(30000);
  EXPECT_EQ(fake.socket.connects.size(), 3u);
  fake.socket.refuseConnection();
  fake.socket.refuseConnection();
  EXPECT_EQ(fake.log.lines.size(), 1u);  // the same error is logged once
}

}  // namespace
}  // namespace ov
