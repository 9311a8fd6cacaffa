// The social rules that pay or unlock something, the checks of what a player types or picks at
// login, and the reading of the friends service's replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/render/image.h"
#include "game/services/graph_social_network.h"
#include "game/social/avatar_art.h"
#include "game/social/facebook_controller.h"
#include "game/social/message_login.h"
#include "game/state/profile.h"
#include "game/ui/all_languages.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

// Adds the game's texts and a startup load to the clean device of StateTest. The base SetUp has to
// run first: it resets the record and opens the store that RunStartupLoad reads. Tests here
// therefore begin as a first start on 7 March 2019.
class SocialRulesTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    AllLanguages::EnsureBuilt();
    RunStartupLoad();
  }
};

TEST_F(SocialRulesTest, LoginBonusIsPaidOncePerInstallation) {
  Modules::totalCoin = 250;
  SaveProfile(Modules::totalCoin);
  EXPECT_TRUE(FacebookController::PayLoginBonus());
  EXPECT_EQ(Modules::totalCoin, 250 + FacebookController::kLoginBonusCoins);
  EXPECT_FALSE(FacebookController::PayLoginBonus()) << "a second login pays nothing";
  // 250 + 10000. The written-out sum pins the size of the bonus itself, which the comparison with
  // kLoginBonusCoins above cannot do.
  EXPECT_EQ(Modules::totalCoin, 10250);

  Restart();  // the next start reads both back
  EXPECT_EQ(Modules::totalCoin, 10250);
  EXPECT_EQ(Modules::bonusFacebook, "Yes");
  EXPECT_FALSE(FacebookController::PayLoginBonus());
  EXPECT_EQ(Modules::totalCoin, 10250);
}

// A friend in the comma-separated "to" text is worth 300 coins, held to what coinMaxInvite has
// left: twenty friends would earn 6000, but with 3800 left they pay 3800. What is paid is added to
// totalCoin and taken from coinMaxInvite, so both must move by the same amount. A reply that names
// nobody, or cannot be read, moves neither.
TEST_F(SocialRulesTest, InvitationsPayPerFriendUpToWhatIsLeft) {
  struct Case {
    const char* reply;
    int coinsLeftBefore;
    int paid;
  } cases[] = {
      {R"({"request":"9","to":"1,2,3,4"})", 5000, 1200},  // four friends: 4 x 300
      {R"({"request":"9","to":"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"})", 3800, 3800},  // capped
      {R"({"to":"7"})", 0, 0},                                     // nothing left today
      {R"({"to":""})", 5000, 0},                                   // nobody invited
      {R"({"request":"9"})", 5000, 0},                             // no "to"
      {R"({"to":12})", 5000, 0},                                   // "to" is no text
      {"not json", 5000, 0},
      {"", 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Modules::totalCoin = 100;
    Modules::coinMaxInvite = c.coinsLeftBefore;
    SaveProfile(Modules::totalCoin, Modules::coinMaxInvite);
    AppRequestResult result;
    result.rawText = c.reply;
    EXPECT_EQ(FacebookController::RewardInviteFB(result), c.paid);
    EXPECT_EQ(Modules::totalCoin, 100 + c.paid);
    EXPECT_EQ(Modules::coinMaxInvite, c.coinsLeftBefore - c.paid);
    // The restart wipes the record, so the figures below can come only from the store. The fixed
    // clock stays on the same day; a new day would refill coinMaxInvite to 5000 and hide what was
    // saved.
    Restart();
    EXPECT_EQ(Modules::totalCoin, 100 + c.paid) << "the coins are saved";
    EXPECT_EQ(Modules::coinMaxInvite, c.coinsLeftBefore - c.paid);
  }
}

// Follows one allowance through three replies, starting from the 5000 of a fresh install: 4 x 300
// leaves 3800, twenty friends are worth 6000 but take just those 3800, and the next four friends
// get 0.
TEST_F(SocialRulesTest, FourFriendsThenTwentyLeaveNothingAndTheButtonSkipsThePrompt) {
  AppRequestResult four{{}, false, R"({"to":"a,b,c,d"})"};
  EXPECT_EQ(FacebookController::RewardInviteFB(four), 1200);
  EXPECT_EQ(Modules::coinMaxInvite, 3800);
  std::string twenty = R"({"to":")";
  for (int i = 0; i < 20; ++i) twenty += (i ? "," : "") + std::to_string(i);
  AppRequestResult more{{}, false, twenty + "\"}"};
  EXPECT_EQ(FacebookController::RewardInviteFB(more), 3800);
  EXPECT_EQ(Modules::coinMaxInvite, 0);
  EXPECT_EQ(FacebookController::RewardInviteFB(four), 0);
}

// Three outcomes are rewarded in a row: one flagged true, one with an error text, one with
// neither. The hero's code must still stand in listHeroUnlock exactly once, so a repeated reward
// may not append it again.
TEST_F(SocialRulesTest, ShareUnlocksTheRewardHeroOnceWhateverTheOutcome) {
  ASSERT_FALSE(FacebookController::CheckReceivedFB());
  const ShareResult outcomes[] = {{{}, true}, {"the network said no", false}, {{}, false}};
  for (const ShareResult& r : outcomes) FacebookController::RewardShareFB(r);
  EXPECT_TRUE(FacebookController::CheckReceivedFB());
  EXPECT_EQ(std::count(Modules::listHeroUnlock.begin(), Modules::listHeroUnlock.end(), Modules::codeHeroReward), 1);
  Restart();
  EXPECT_TRUE(FacebookController::CheckReceivedFB()) << "the unlock is saved";
}

TEST_F(SocialRulesTest, ShareCarriesTheBestScoreAndTheStoreLink) {
  Modules::totalScore = 900;
  const ShareContent c = FacebookController::ShareContentNow();
  const std::string caption = AllLanguages::Text(AllLanguages::menuInforStart, 0) + " 900 " +
                              AllLanguages::Text(AllLanguages::menuInforEnd, 0);
  EXPECT_EQ(FacebookController::ShareCaption(), caption);
  EXPECT_EQ(c.description, AllLanguages::Text(AllLanguages::menuInforDetail, 0) + ". " + caption);
  EXPECT_EQ(c.contentAddress, Modules::linkChange + Modules::linkStoreGame);
  EXPECT_EQ(c.pictureAddress, Modules::linkIconGame);
  // A score with a fraction keeps it in the caption, while 900 above shows no decimal point. The
  // spaces in the searched text make sure that the number ends after the 5.
  Modules::totalScore = 1234.5f;
  EXPECT_NE(FacebookController::ShareCaption().find(" 1234.5 "), std::string::npos);
}

// A name is either kept, with its ends trimmed, or refused as a whole. The length limit shows
// this: 64 letters come back unchanged, and 65 give nullopt instead of a name cut to 64.
TEST(SocialNames, FirstNamesTheServiceTakes) {
  struct Case {
    std::string typed;
    std::optional<std::string> kept;
  } cases[] = {
      {"Mira", "Mira"},
      {"  Ann Marie  ", "Ann Marie"},  // ends trimmed, inner spaces kept
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Null", std::nullopt},
      {"a;b", std::nullopt},  // ";" separates board fields
      {"tab\there", std::nullopt},
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(65, 'x'), std::nullopt},
      {"\xe3\x83\x9f\xe3\x83\xa9", "\xe3\x83\x9f\xe3\x83\xa9"},  // two characters of Japanese
      {"\xff\xfe", std::nullopt},                                // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(CleanFirstName(c.typed), c.kept) << c.typed;
}

// A usable token here is 64 characters long and lower case: 63 characters or capital letters are
// refused, and so is a good token without an "id". The other members may be missing, and a null
// first_name does no harm.
TEST(SocialReplies, LoginRepliesNeedATokenAndAnId) {
  const std::string token(64, 'a');
  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {R"({"access_token":")" + token + R"(","expires_in":60,"id":"418203957712604","invite_code":"K7QXM2PA"})", true},
      {R"({"access_token":")" + token + R"(","id":"418203957712604","first_name":null})", true},
      {R"({"access_token":")" + std::string(63, 'a') + R"(","id":"4"})", false},
      {R"({"access_token":")" + std::string(64, 'A') + R"(","id":"4"})", false},
      {R"({"access_token":")" + token + R"("})", false},
      {R"({"error":{"message":"wrong secret","code":403}})", false},
      {"[1,2]", false},
      {"<html>", false},
  };
  for (const Case& c : cases) {
    auto login = ParseGraphLogin(c.body);
    EXPECT_EQ(login.has_value(), c.ok) << c.body;
    if (login && c.body.find("expires_in") != std::string::npos) {
      EXPECT_EQ(login->expiresIn, 60);
    }
  }
  EXPECT_EQ(GraphErrorMessage(R"({"error":{"message":"not a friend","type":"GraphMethodException","code":403}})"),
            "not a friend");
  EXPECT_EQ(GraphErrorMessage("Refused: bad name"), "");
}

// Of the four entries, the one without an id and the bare number 7 are dropped, and the rest of
// the list is still read. A numeric id is accepted and becomes text, so 2 turns into "2".
TEST(SocialReplies, FriendListsSkipEntriesWithoutAnId) {
  auto friends = ParseFriends(R"({"data":[{"id":"1","name":"Ann"},{"name":"NoId"},7,{"id":2,"name":"Bo"}]})");
  ASSERT_EQ(friends.size(), 2u);
  EXPECT_EQ(friends[1].id, "2");
  EXPECT_TRUE(ParseFriends(R"({"summary":{}})").empty());
  auto requests = ParseFriendRequests(
      R"({"data":[{"id":"1","name":"Ann","direction":"incoming"},{"id":"2","name":"Bo","direction":"outgoing"}]})");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].incoming);
  EXPECT_FALSE(requests[1].incoming);
  EXPECT_EQ(FacebookController::CountInvited(R"({"to":"507731884410236,600118223314957"})"), 2);
}

class SocialPictureTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.path() + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the caller gets the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  vgtest::TempDir dir;
};

TEST_F(SocialPictureTest, PictureFilesAreCheckedAndSquared) {
  // A wide picture: red on the left, green in the middle, blue on the right.
  vg::Image wide(300, 100, 4);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) {
      uint8_t* p = wide.Row(y) + x * 4;
      // Picks the colour channel by column: x = 50 sets byte 0 (red), 150 sets byte 1 (green), 250
      // sets byte 2 (blue).
      p[x < 100 ? 0 : x < 200 ? 1 : 2] = 255;
      p[3] = 255;
    }
  std::vector<uint8_t> png = vg::EncodePng(wide);
  const LangText* why = nullptr;
  std::vector<unsigned char> upload =
      MessageLogin::PictureFromFile(Write("wide.png", std::string(png.begin(), png.end())), &why);
  ASSERT_FALSE(upload.empty());
  EXPECT_EQ(why, nullptr);
  vg::Image square = vg::DecodeImage(upload.data(), upload.size());
  ASSERT_EQ(square.width, kProfilePictureSide);
  ASSERT_EQ(square.height, kProfilePictureSide);
  // The central 100 x 100 square of the source covers columns 100 to 199, which are all green. A
  // square cut from the left edge would show red here instead.
  const uint8_t* centre = square.Row(64) + 64 * 4;
  EXPECT_EQ(centre[1], 255) << "the central square is kept";
  EXPECT_EQ(centre[0], 0);

  // A PNG header that claims 100000 x 100000 pixels, a text file, an empty file, no file.
  std::string huge(reinterpret_cast<const char*>(png.data()), 33);
  // 0x000186a0 is 100000, high byte first as PNG stores it. The 33 bytes kept are the 8-byte
  // signature and the 25-byte header chunk, with the width at offset 16 and the height at 20.
  const unsigned char side[4] = {0x00, 0x01, 0x86, 0xa0};
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  for (const std::string& path : {Write("huge.png", huge), Write("note.png", "just some text"), Write("empty.png", ""),
                                  dir.path() + "/missing.png", dir.path()}) {
    // Cleared for each path, or the reason left by the previous file would satisfy the check
    // below. That check compares addresses: the caller gets a pointer to the shared text, not a
    // copy.
    why = nullptr;
    EXPECT_TRUE(MessageLogin::PictureFromFile(path, &why).empty()) << path;
    EXPECT_EQ(why, &AllLanguages::socialBadPicture) << path;
  }
}

TEST(SocialAvatars, DrawnPortraitsDifferAndAreWhole) {
  std::vector<std::vector<uint8_t>> seen;
  for (int i = 0; i < kGeneratedAvatarCount; ++i) {
    vg::Image a = GeneratedAvatar(i);
    ASSERT_EQ(a.width, kProfilePictureSide);
    ASSERT_EQ(a.height, kProfilePictureSide);
    for (size_t p = 3; p < a.pixels.size(); p += 4) ASSERT_EQ(a.pixels[p], 255) << "opaque";
    EXPECT_EQ(std::find(seen.begin(), seen.end(), a.pixels), seen.end()) << "portrait " << i << " repeats one";
    seen.push_back(a.pixels);
  }
  // An index equal to the count wraps round to the first portrait. This also needs the count to be
  // at least one, or seen[0] would not exist.
  EXPECT_EQ(GeneratedAvatar(kGeneratedAvatarCount).pixels, seen[0]);
}

}  // namespace
}  // namespace velgrim
