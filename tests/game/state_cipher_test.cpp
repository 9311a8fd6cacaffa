#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "game/state/save_load_data.h"
#include "state_fixture.h"

namespace velgrim {

struct SaveLoadDataTestAccess {
  static std::string Alphabet() { return SaveLoadData::banKyTu; }
  static std::string Encipher(const std::string& t, const std::string& k) { return SaveLoadData::MaHoaVigenere(t, k); }
  static std::string Decipher(const std::string& t, const std::string& k) { return SaveLoadData::GiaiMaVigenere(t, k); }
  static std::vector<int> Shifts(const std::string& t, const std::string& k) {
    return SaveLoadData::ViTriPhanTuKhoa(t, k);
  }
};

namespace {

using Access = SaveLoadDataTestAccess;

int IndexOf(char c) { return static_cast<int>(Access::Alphabet().find(c)); }

TEST(Cipher, AlphabetIsTheSixtySevenCharacters) {
  std::string a = Access::Alphabet();
  ASSERT_EQ(a.size(), 67u);
  std::set<char> expected;
  for (char c : std::string("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ;-.,/")) expected.insert(c);
  EXPECT_EQ(std::set<char>(a.begin(), a.end()), expected);
}

// Stored enciphered copies depend on the alphabet's order and the cipher. These answers were
// worked out apart from this code, and must never change.
TEST(Cipher, KnownAnswersGuardTheFrozenOrder) {
  struct Case {
    const char* plain;
    const char* key;
    const char* cipher;
  } cases[] = {
      {"1234", "k7vq2", "4gQs"},
      {"001;003;002", "3fa9c", "w6UIpwbCbpZ"},
      {"-1250", "k7vq2m", "mb8Gk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Access::Encipher(c.plain, c.key), c.cipher) << c.plain;
    EXPECT_EQ(Access::Decipher(c.cipher, c.key), c.plain) << c.plain;
  }
}

TEST(Cipher, RoundTripsOverTheAlphabetWithAnyKey) {
  const std::string texts[] = {"1234", "-1250", "001;003;002", "YES", "Play417", "0;0;0", "7;3;2019",
                               Access::Alphabet(), std::string(300, 'z') + "1;2;3;4;5;6,./-"};
  const std::string keys[] = {"k7vq2m", "a", "0f3c9", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", "ab c_", "/"};
  for (const auto& k : keys)
    for (const auto& t : texts) {
      std::string c = Access::Encipher(t, k);
      EXPECT_EQ(c.size(), t.size());
      EXPECT_EQ(Access::Decipher(c, k), t) << "text " << t << " key " << k;
    }
  EXPECT_NE(Access::Encipher("1234", "k7vq2"), Access::Encipher("1234", "k8vq2"));
}

TEST(Cipher, KeyIsStretchedOrCutToTheTextLength) {
  const std::string key = "0f3c9";
  std::vector<int> k;
  for (char c : key) k.push_back(IndexOf(c));
  // Twelve characters: the key twice, then its first two characters.
  EXPECT_EQ(Access::Shifts("abcdefghijkl", key), (std::vector<int>{k[0], k[1], k[2], k[3], k[4], k[0], k[1], k[2], k[3],
                                                                     k[4], k[0], k[1]}));
  EXPECT_EQ(Access::Shifts("ab", key), (std::vector<int>{k[0], k[1]}));
  EXPECT_EQ(Access::Shifts("abcde", key), k);
  // A shorter text's shifts are a prefix of a longer one's.
  std::vector<int> longer = Access::Shifts(std::string(40, 'x'), key);
  std::vector<int> shorter = Access::Shifts(std::string(17, 'x'), key);
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), longer.begin()));
}

TEST(Cipher, CharactersOutsideTheAlphabet) {
  // In the key: skipped, so later shifts move forward and a zero is left at the end.
  EXPECT_EQ(Access::Shifts("xyz", "a b"), (std::vector<int>{IndexOf('a'), IndexOf('b'), 0}));
  // In the text: dropped from the result.
  EXPECT_EQ(Access::Encipher("a b", "k7vq2").size(), 2u);
  EXPECT_EQ(Access::Encipher("Ünïcode_x", "k7vq2").size(), 6u);  // n, c, o, d, e, x
  EXPECT_EQ(Access::Decipher("a b", "k7vq2").size(), 2u);
  // An empty key gives no shifts instead of dividing by zero.
  EXPECT_EQ(Access::Shifts("abc", ""), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Access::Encipher("abc", ""), "abc");
}

class ProtectedStore : public StateTest {};

TEST_F(ProtectedStore, SaveAndLoadAgreeingCopies) {
  SaveLoadData::SaveData("SaveCoin", "1234", true);
  EXPECT_EQ(store().GetString("SaveCoin"), "1234");
  EXPECT_TRUE(store().HasKey("SaveCoinmh"));
  EXPECT_NE(store().GetString("SaveCoinmh"), "1234");
  EXPECT_EQ(SaveLoadData::LoadData("SaveCoin", true), "1234");
  // Durable: the next process sees it.
  vg::Settings::Close();
  OpenStore();
  EXPECT_EQ(SaveLoadData::LoadData("SaveCoin", true), "1234");
}

TEST_F(ProtectedStore, AnythingButTwoAgreeingCopiesReadsAsNeverSaved) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* line;  // what the one log line says of SaveCoin
  } cases[] = {
      {"plain edited by hand", [&] { store().SetString("SaveCoin", "9999"); }, "does not match its enciphered copy"},
      {"copy edited by hand",
       [&] {
         std::string mh = store().GetString("SaveCoinmh");
         mh[0] = mh[0] == 'a' ? 'b' : 'a';
         store().SetString("SaveCoinmh", mh);
       },
       "does not match its enciphered copy"},
      {"copy removed", [&] { store().DeleteKey("SaveCoinmh"); }, "has no enciphered copy"},
      {"plain removed", [&] { store().DeleteKey("SaveCoin"); }, "has an enciphered copy but no value"},
      {"plain stored as an int", [&] { store().SetInt("SaveCoin", 1234); }, "has an enciphered copy but no value"},
      {"copy swapped with another value's",
       [&] {
         SaveLoadData::SaveData("SaveKey", "4321", true);
         store().SetString("SaveCoinmh", store().GetString("SaveKeymh"));
       },
       "does not match its enciphered copy"},
      {"another device's key", [&] { SaveLoadData::khoaBiMat = "zzzzz"; },
       "does not match its enciphered copy (edited, or saved under another device id)"},
  };
  for (const auto& c : cases) {
    SaveLoadData::khoaBiMat = "3fa9c";
    SaveLoadData::SaveData("SaveCoin", "1234", true);
    c.spoil();
    vgtest::StderrCapture capture;
    EXPECT_EQ(SaveLoadData::LoadData("SaveCoin", true), "") << c.name;
    const std::string err = capture.Stop();
    EXPECT_EQ(vgtest::StderrCapture::Lines(err), 1) << c.name << ": " << err;
    EXPECT_NE(err.find("protected value SaveCoin " + std::string(c.line)), std::string::npos) << err;
    // What it held and the key are secrets of the player's store: never in the log.
    EXPECT_EQ(err.find("1234"), std::string::npos) << err;
    EXPECT_EQ(err.find("3fa9c"), std::string::npos) << err;
  }
  // Nothing saved is nothing to report.
  vgtest::StderrCapture quiet;
  EXPECT_EQ(SaveLoadData::LoadData("NeverSaved", true), "");
  EXPECT_EQ(quiet.Stop(), "");
}

// A logical save of several values is one transaction, whatever kills the process in it.
TEST_F(ProtectedStore, ABatchOfSavesLandsWholeOrNotAtAll) {
  SaveLoadData::SaveData("SaveCoin", "100", true);
  // The child opens the store itself: a connection must not cross a fork.
  vg::Settings::Close();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!vg::Settings::Open(dir.path())) ::_exit(2);
    SaveLoadData::Batch gameOver;
    SaveLoadData::SaveData("SaveCoin", "350", true);
    SaveLoadData::SaveData("SaveScore", "9000", true);
    ::_exit(0);  // killed before the batch ends
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  OpenStore();
  EXPECT_EQ(SaveLoadData::LoadData("SaveCoin", true), "100");
  EXPECT_EQ(SaveLoadData::LoadData("SaveScore", true), "");
  {
    SaveLoadData::Batch gameOver;
    SaveLoadData::SaveData("SaveCoin", "350", true);
    SaveLoadData::SaveData("SaveScore", "9000", true);
  }
  vg::Settings::Close();
  OpenStore();
  EXPECT_EQ(SaveLoadData::LoadData("SaveCoin", true), "350");
  EXPECT_EQ(SaveLoadData::LoadData("SaveScore", true), "9000");
}

TEST_F(ProtectedStore, ValuesOutsideTheAlphabetNeverLoad) {
  for (const char* value : {"Big Runner", "name_1", "Zoë", "a\tb"}) {
    SaveLoadData::SaveData("NetworkNamePlay", value, true);
    EXPECT_EQ(store().GetString("NetworkNamePlay"), value);  // the plain copy is written as is
    vgtest::StderrCapture capture;
    EXPECT_EQ(SaveLoadData::LoadData("NetworkNamePlay", true), "") << value;
    EXPECT_NE(capture.Stop().find("NetworkNamePlay holds characters its enciphered copy cannot keep"),
              std::string::npos);
  }
  SaveLoadData::SaveData("Empty", "", true);
  EXPECT_EQ(SaveLoadData::LoadData("Empty", true), "");  // empty cannot be told from absent
}

TEST_F(ProtectedStore, UnprotectedLoadAndDeletes) {
  SaveLoadData::SaveData("Plain", "x y", false);
  EXPECT_FALSE(store().HasKey("Plainmh"));
  EXPECT_EQ(SaveLoadData::LoadData("Plain", false), "x y");
  SaveLoadData::SaveData("SaveKey", "3", true);
  SaveLoadData::SaveData("SaveSkis", "5", true);
  SaveLoadData::DeleteVar("SaveKey");
  EXPECT_FALSE(store().HasKey("SaveKey"));
  EXPECT_FALSE(store().HasKey("SaveKeymh"));
  EXPECT_EQ(SaveLoadData::LoadData("SaveKey", true), "");
  EXPECT_EQ(SaveLoadData::LoadData("SaveSkis", true), "5");
  SaveLoadData::DeleteAllVar("ignored");
  EXPECT_FALSE(store().HasKey("SaveSkis"));
  EXPECT_FALSE(store().HasKey("Plain"));
}

TEST(CipherKey, BuiltInKeyIsASetting) {
  {
    vgtest::EnvVar env("VELGRIM_CIPHER_KEY", "abc123");
    EXPECT_EQ(SaveLoadData::BuiltInKey(), "abc123");
  }
  {
    vgtest::EnvVar env("VELGRIM_CIPHER_KEY", "");
    EXPECT_EQ(SaveLoadData::BuiltInKey(), SaveLoadData::kShippedKey);
  }
  vgtest::EnvVar env("VELGRIM_CIPHER_KEY", nullptr);
  EXPECT_EQ(SaveLoadData::BuiltInKey(), "k7vq2m");
}

}  // namespace
}  // namespace velgrim
