#pragma once
// The daily mission and challenge: catalogues read from JSON, one entry a day chosen by the date.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velgrim::server {

struct MissionOffer {
  std::string id;
  int token = 0;   // which kind of mission token the game shows
  int count = 0;   // tokens to collect in one run
  int reward = 0;  // 0 coins, 1 keys, 2 hoverboards, 3 head starts, 4 score boosters
  int amount = 0;
};

struct ChallengeOffer {
  std::string id;
  std::string word;  // letters A-Z to pick up in order
  int reward = 0;
  int minAmount = 0;  // the game draws from min up to but excluding max (min when equal)
  int maxAmount = 0;
};

// Both throw std::runtime_error with a one-line reason naming the file and the entry.
std::vector<MissionOffer> LoadMissions(const std::string& path);
std::vector<ChallengeOffer> LoadChallenges(const std::string& path);

// Day number since 1970-01-01 (UTC) and its "YYYY-MM-DD" text.
int64_t DayNumber(std::chrono::system_clock::time_point t);
std::string DayText(int64_t day);
// Parses "YYYY-MM-DD"; false when it is no real date.
bool ParseDay(const std::string& text, int64_t* day);

// The reply texts ("null" when the catalogue is empty). Consecutive days walk through the
// catalogue in order, so every entry comes round and the same date always gives the same text.
std::string MissionText(const std::vector<MissionOffer>& missions, int64_t day);
std::string ChallengeText(const std::vector<ChallengeOffer>& challenges, int64_t day);

}  // namespace velgrim::server
