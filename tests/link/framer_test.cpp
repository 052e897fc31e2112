#include "link/framer.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

std::string coded(std::string text) {
  EncodeText(text);
  return text;
}

// Feeds each read in turn, then lets a quiet time pass, and decodes what
// comes out.
std::vector<std::string> run(Framer& framer, const std::vector<std::string>& reads) {
  std::vector<std::string> texts;
  std::vector<Frame> frames;
  for (const auto& r : reads) framer.feed(r, frames);
  framer.flush(frames);
  for (auto& f : frames) {
    EXPECT_FALSE(f.oversize);
    EXPECT_TRUE(DecodeText(f.coded));
    texts.push_back(f.coded);
  }
  return texts;
}

using Texts = std::vector<std::string>;

TEST(Framer, SeparatesMessagesThatShareARead) {
  Framer framer;
  EXPECT_EQ(run(framer, {coded("0|a|") + coded("13|1|")}), (Texts{"0|a|", "13|1|"}));
  EXPECT_EQ(run(framer, {coded("7|") + coded("") + coded("22|")}), (Texts{"7|", "", "22|"}));
  EXPECT_FALSE(framer.hasPending());
}

TEST(Framer, AMessageCutOnAPairBoundaryWaitsForTheNextBytes) {
  // An odd-length message and a long one in one burst, cut by TCP anywhere:
  // both come back whole, whatever the cut.
  const std::string burst = coded("7|") + coded("23|3|7|3|1000|Close|1001|Open|1002|Ya\xff|");
  for (std::size_t cut = 1; cut < burst.size(); ++cut) {
    Framer framer;
    EXPECT_EQ(run(framer, {burst.substr(0, cut), burst.substr(cut)}),
              (Texts{"7|", "23|3|7|3|1000|Close|1001|Open|1002|Ya\xff|"}))
        << "cut at " << cut;
    EXPECT_FALSE(framer.hasPending());
  }
}

TEST(Framer, AHeldMessageEndsOnlyAtAQuietTimeOrTheNextMessage) {
  Framer framer;
  std::vector<Frame> frames;
  framer.feed(coded("0|a|"), frames);
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(framer.holding());
  // The next read begins with a multiplier that no pair can start with.
  framer.feed(coded("13|1|"), frames);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(framer.holding());
  EXPECT_TRUE(framer.flush(frames));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].coded, coded("13|1|"));
  EXPECT_FALSE(framer.flush(frames));  // nothing left

  // Half a pair is never complete, quiet time or not.
  frames.clear();
  framer.feed(coded("22|").substr(0, 2), frames);
  EXPECT_FALSE(framer.flush(frames));
  EXPECT_TRUE(frames.empty());
  EXPECT_TRUE(framer.hasPending());
}

TEST(Framer, AReleasedMessageGoesAtOnceAndWhatContinuesItIsMarked) {
  Framer framer;
  std::vector<Frame> frames;
  const std::string head = coded("13|1|");
  framer.feed(head, frames);
  ASSERT_TRUE(framer.holding());
  EXPECT_EQ(framer.held(), head);
  framer.release(frames);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FALSE(frames[0].continuation);
  EXPECT_FALSE(framer.holding());
  EXPECT_FALSE(framer.hasPending());
  std::vector<Frame> none;
  EXPECT_FALSE(framer.flush(none));  // nothing followed it
  EXPECT_TRUE(none.empty());

  // Pairs that follow a released message, then the next message.
  frames.clear();
  framer.feed(head, frames);
  framer.release(frames);
  framer.feed(coded("13|1|x|").substr(head.size()) + coded("7|"), frames);
  EXPECT_TRUE(framer.flush(frames));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(frames[1].continuation);
  EXPECT_FALSE(frames[2].continuation);
  EXPECT_TRUE(DecodeText(frames[2].coded));
  EXPECT_EQ(frames[2].coded, "7|");

  // A message right after a released one, its multiplier alone in a read.
  frames.clear();
  framer.feed(head, frames);
  framer.release(frames);
  framer.feed(std::string(1, '\x7f'), frames);
  EXPECT_TRUE(framer.holding());
  framer.feed(coded("7|").substr(1), frames);
  framer.flush(frames);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_FALSE(frames[1].continuation);
  EXPECT_EQ(frames[1].coded, coded("7|"));
}

TEST(Framer, JoinsAPairSplitBetweenReads) {
  Framer framer;
  const std::string m = coded("27|hello|");
  EXPECT_EQ(run(framer, {m.substr(0, 6)}), Texts{});  // ends inside a pair
  EXPECT_TRUE(framer.hasPending());
  EXPECT_EQ(run(framer, {m.substr(6) + coded("33|")}), (Texts{"27|hello|", "33|"}));
}

TEST(Framer, CharacterTwoFiftyFiveIsDataNotAMessageStart) {
  const std::string text = std::string("27|") + '\xff' + "x" + '\xff' + "|";
  Framer framer;
  EXPECT_EQ(run(framer, {coded(text) + coded("7|")}), (Texts{text, "7|"}));

  // Split right after the 0x7F of character 255: the next byte decides.
  const std::string m = coded(text);
  const std::size_t split = 1 + 2 * 3 + 1;  // multiplier, "27|", then 0x7F
  ASSERT_EQ(m[split - 1], '\x7f');
  EXPECT_EQ(run(framer, {m.substr(0, split)}), Texts{});
  EXPECT_EQ(run(framer, {m.substr(split)}), Texts{text});
}

TEST(Framer, AMultiplierAloneAtTheEndOfAReadStartsTheNextMessage) {
  Framer framer;
  const std::string second = coded("22|");
  EXPECT_EQ(run(framer, {coded("7|") + second.substr(0, 1)}), Texts{});
  EXPECT_EQ(run(framer, {second.substr(1)}), (Texts{"7|", "22|"}));
  // The same with an empty second message: its multiplier ends one read,
  // the next read begins another message.
  EXPECT_EQ(run(framer, {coded("7|") + "\x7f"}), Texts{});
  EXPECT_EQ(run(framer, {coded("19|")}), (Texts{"7|", "", "19|"}));
}

TEST(Framer, ResetDropsUnfinishedData) {
  Framer framer;
  const std::string m = coded("27|hello|");
  run(framer, {m.substr(0, 4)});
  framer.reset();
  EXPECT_FALSE(framer.hasPending());
  EXPECT_EQ(run(framer, {coded("7|")}), Texts{"7|"});
}

TEST(Framer, OtherMultipliersRunToTheEndOfTheRead) {
  Framer framer;
  std::vector<Frame> frames;
  framer.feed(std::string("\x02\x00\x82\x7f\x05", 5), frames);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].coded.size(), 5u);
  EXPECT_FALSE(framer.hasPending());
}

TEST(Framer, MarksAMessageBeyondTheLimitWithoutKeepingIt) {
  Framer framer(1 + 2 * 4);
  std::vector<Frame> frames;
  const std::string big = coded("12345");
  framer.feed(big.substr(0, 4), frames);
  framer.feed(big.substr(4) + coded("1234"), frames);
  framer.flush(frames);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].oversize);
  EXPECT_TRUE(frames[0].coded.empty());
  EXPECT_FALSE(frames[1].oversize);
  EXPECT_EQ(frames[1].coded, coded("1234"));
}

}  // namespace
}  // namespace ov
