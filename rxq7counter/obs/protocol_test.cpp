/*
 * Checks the protocol functions on text alone, with no connection. Hello texts are read and the
 * result is passed on to identifyMessage, so reading and answering are tested as one path. Built
 * messages are parsed back before the comparison, so key order and spacing do not matter. The last
 * test covers the choice of a free source name.
 */
#include "obs/protocol.h"

#include <gtest/gtest.h>

#include "obs/actions.h"

namespace kvr {
namespace {

using json = nlohmann::json;

TEST(ObsProtocol, IdentifyAnswersTheChallengeOnlyWhenAsked) {
  auto open = readHello(R"({"op":0,"d":{"obsWebSocketVersion":"5.3.4","rpcVersion":1}})");
  ASSERT_TRUE(open.ok());
  json plain = json::parse(identifyMessage(open.value, "pw"));
  // The whole object is compared, so an authentication key sent without being asked for would fail
  // here.
  EXPECT_EQ(plain, json::parse(R"({"op":1,"d":{"rpcVersion":1,"eventSubscriptions":0}})"));

  auto locked = readHello(
      R"({"op":0,"d":{"obsWebSocketVersion":"5.3.4","rpcVersion":1,"authentication":{"challenge":"c1","salt":"s1"}}})");
  ASSERT_TRUE(locked.ok());
  json auth = json::parse(identifyMessage(locked.value, "pw"));
  EXPECT_EQ(auth["d"]["authentication"], obsAuthString("pw", "s1", "c1"));
  // The two hashing steps in their order: another password, salt or challenge changes the answer.
  EXPECT_NE(obsAuthString("pw", "s1", "c1"), obsAuthString("pw", "c1", "s1"));
  EXPECT_NE(obsAuthString("pw", "s1", "c1"), obsAuthString("pw2", "s1", "c1"));
  EXPECT_EQ(obsAuthString("pw", "s1", "c1").size(), 44u);  // base64 of 32 bytes

  // Different ways to be no Hello: no JSON at all, an array, another op, a missing d, and an op
  // that is a string instead of a number.
  for (const char* bad : {"", "[]", R"({"op":2,"d":{}})", R"({"op":0})", R"({"op":"0","d":{}})"})
    EXPECT_FALSE(readHello(bad).ok()) << bad;
}

TEST(ObsProtocol, ResponsesAreMatchedByIdAndCarryTheirStatus) {
  auto ok = readResponse(
      R"({"op":7,"d":{"requestType":"GetSceneItemId","requestId":"7","requestStatus":{"result":true,"code":100},"responseData":{"sceneItemId":3}}})");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->id, "7");
  EXPECT_TRUE(ok->ok);
  EXPECT_EQ(ok->data["sceneItemId"], 3);
  auto refused = readResponse(
      R"({"op":7,"d":{"requestId":"8","requestStatus":{"result":false,"code":501,"comment":"off"}}})");
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->code, 501);
  EXPECT_EQ(refused->comment, "off");
  // This answer has no responseData, yet data is still an object, so callers can look up keys
  // without checking first.
  EXPECT_TRUE(refused->data.is_object());
  EXPECT_FALSE(readResponse(R"({"op":5,"d":{"eventType":"SceneChanged"}})").has_value());
  EXPECT_FALSE(readResponse("not json").has_value());

  json req = json::parse(requestMessage("SaveReplayBuffer", "9", json::object()));
  // Empty data leaves the requestData key out altogether.
  EXPECT_EQ(req, json::parse(R"({"op":6,"d":{"requestType":"SaveReplayBuffer","requestId":"9"}})"));
}

TEST(ObsProtocol, ANewSourceNameGetsTheFirstFreeSuffix) {
  EXPECT_EQ(freeInputName("OBS_下部バー", {}), "OBS_下部バー");
  EXPECT_EQ(freeInputName("OBS_下部バー", {"OBS_下部バー"}), "OBS_下部バー 2");
  // Counting starts at 2, so with "a", "a 2" and "a 3" taken the next free name is "a 4".
  EXPECT_EQ(freeInputName("a", {"a", "a 2", "a 3"}), "a 4");
}

}  // namespace
}  // namespace kvr
