#pragma once
// The server's service on a throw-away SQLite store, made once per fuzz run, with the rate
// limits off (they would only hide the checks behind them). The targets never reach the store.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/service.h"

namespace fuzz {

struct ServerWorld {
  std::string dir;
  std::unique_ptr<velgrim::server::Storage> storage;
  std::unique_ptr<velgrim::server::Service> service;

  ServerWorld(std::string prefix, std::vector<uint8_t> icon) {
    using namespace velgrim::server;
    char tmpl[] = "/tmp/velgrim-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    storage = OpenStorage("sqlite:" + dir + "/fuzz.db");
    ServiceConfig config;
    config.addressPerSecond = 0;
    config.devicePerSecond = 0;
    config.maxScore = 1'000'000;
    config.prefix = std::move(prefix);
    service = std::make_unique<Service>(config, *storage, std::vector<MissionOffer>{}, std::vector<ChallengeOffer>{},
                                        CountryTable{}, std::move(icon));
  }
  ~ServerWorld() {
    service.reset();
    storage.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace fuzz
