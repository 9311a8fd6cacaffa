/*
 * Checks how the command line is turned into a ServerOptions. ParseOptions returns an empty string
 * when it accepts the arguments and a one-line message when it refuses them, so each test looks at
 * that string first and then at the fields. The default database path is worked out apart from
 * this by DefaultDatabasePath, which also creates the folders and is tested against a temporary
 * data folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "server/options.h"

namespace velgrim::server {
namespace {

TEST(Options, Defaults) {
  ServerOptions o;
  ASSERT_EQ(ParseOptions({}, &o), "");
  EXPECT_EQ(o.host, "127.0.0.1");
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.prefix, "/");
  // An empty db means that none was named on the command line; parsing alone does not fill in the
  // default path.
  EXPECT_TRUE(o.db.empty());
  EXPECT_NE(o.missions.find("assets/server/missions.json"), std::string::npos);
}

// Without --db the store lives in the game's data folder, made as the game makes it: only its
// owner may enter it, whoever starts first.
TEST(Options, TheDefaultStoreFolderIsTheOwnersOnly) {
  // The process id keeps test runs at the same time apart. The folder is removed first, since one
  // left over from earlier would keep its old mode and hide a mistake in how it is created.
  const auto base = std::filesystem::temp_directory_path() / ("velgrim-opt-" + std::to_string(::getpid()));
  std::filesystem::remove_all(base);
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied into a string because the pointer from getenv may no longer hold the old value after
  // setenv.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
  std::string error;
  const std::string db = DefaultDatabasePath(&error);
  // Put back before the first check, so that a failing ASSERT cannot leave later tests with the
  // changed variable.
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(db, (base / "data" / "velgrim" / "velgrim-server.db").string()) << error;
  for (const auto& folder : {base / "data", base / "data" / "velgrim"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    // The mask drops the file type bits and leaves the permissions. Both levels are checked, as
    // both had to be created here.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  std::filesystem::remove_all(base);
}

TEST(Options, AcceptedForms) {
  ServerOptions o;
  ASSERT_EQ(ParseOptions({"--listen", "[::1]:0", "--db", "postgresql://u@h/db", "--prefix", "/vg", "--store-url",
                          "https://store.example/app?id=1", "--max-score", "500", "--rate-address", "0", "--date",
                          "2025-01-31", "--quiet", "--max-connections", "500", "--max-per-address", "20",
                          "--line-timeout", "2.5", "--token-ttl", "60", "--max-upload", "65536"},
                         &o),
            "");
  // The brackets only keep the colons of an IPv6 address apart from the port and are not part of
  // the host.
  EXPECT_EQ(o.host, "::1");
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.db, "postgresql://u@h/db");
  // "/vg" gains a closing slash, so an endpoint name can be appended to the prefix directly.
  EXPECT_EQ(o.prefix, "/vg/");
  EXPECT_EQ(o.storeUrl, "https://store.example/app?id=1");
  EXPECT_EQ(o.maxScore, 500);
  EXPECT_EQ(o.addressPerSecond, 0);
  EXPECT_EQ(o.maxConnections, 500u);
  EXPECT_EQ(o.maxPerAddress, 20u);
  // 2.5 has an exact binary form, so comparing with == is sound here.
  EXPECT_EQ(o.lineTimeoutSeconds, 2.5);
  EXPECT_EQ(o.tokenTtlSeconds, 60);
  EXPECT_EQ(o.maxUploadBytes, 65536u);
  ASSERT_TRUE(o.day.has_value());
  EXPECT_TRUE(o.quiet);
  ServerOptions l;
  ASSERT_EQ(ParseOptions({"--listen", "localhost:9000"}, &l), "");
  EXPECT_EQ(l.host, "127.0.0.1");
}

TEST(Options, RefusedWithOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"--listen", "127.0.0.1"},
      {"--listen", "127.0.0.1:70000"},
      {"--listen", "127.0.0.1:http"},
      {"--db", "mysql://x"},
      {"--db", "sqlite:"},
      {"--prefix", "vg"},
      {"--prefix", "/a/../b"},
      {"--prefix", "/a b"},
      {"--store-url", "javascript:alert(1)"},
      {"--store-url", "https://x\r\nSet-Cookie: a=b"},
      {"--max-score", "-1"},
      {"--max-score", "ten"},
      {"--threads", "0"},
      {"--write-connections", "65"},
      {"--date", "2025-02-30"},
      {"--max-body", "10"},
      {"--max-connections", "0"},
      {"--max-per-address", "-5"},
      {"--line-timeout", "0"},
      {"--token-ttl", "0"},
      {"--token-ttl", "forever"},
      {"--max-upload", "100"},
      {"--listen"},
      {"--bogus", "1"},
      {"stray"},
  };
  for (const auto& args : cases) {
    // A fresh object for each case, so nothing set by an earlier one can affect the result.
    ServerOptions o;
    std::string e = ParseOptions(args, &o);
    EXPECT_FALSE(e.empty()) << args[0];
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace velgrim::server
