#pragma once
// SHA-256 for the device secrets: only their hashes are ever stored.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velgrim::server {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  Sha256Digest Finish();

 private:
  void Block(const uint8_t* p);
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t total_ = 0;
};

Sha256Digest Sha256Of(std::string_view data);
std::string ToHex(const uint8_t* data, size_t size);
inline std::string Sha256Hex(std::string_view data) {
  auto d = Sha256Of(data);
  return ToHex(d.data(), d.size());
}

// Compares two hashes in time that does not depend on where they differ.
bool SameHash(std::string_view a, std::string_view b);

}  // namespace velgrim::server
