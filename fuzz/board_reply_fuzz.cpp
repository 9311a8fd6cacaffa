// The score server's board replies as the client reads them: any body gives no board or at
// most the asked number of rows of three fields, and a value reads as an int only when it is one.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "game/scores/score_service_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks how many rows the caller asks for.
  const size_t maxRows = data[0] % 40;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  velgrim::IsPostAccepted(body);
  auto board = velgrim::ParseBoardReply(body, maxRows);
  if (!board) {
    fuzz::Check(body.empty() || body == "null", "only an empty or null body is no board");
    return 0;
  }
  fuzz::Check(board->rows.size() <= maxRows, "more rows than asked for");
  for (size_t i = 0; i < board->rows.size(); ++i) {
    const velgrim::BoardRow& row = board->rows[i];
    fuzz::Check(row.rank == static_cast<int>(i) + 1, "ranks count from 1 in order");
    fuzz::Check(row.name.find('\n') == std::string::npos && row.name.find(';') == std::string::npos,
                "a name holds no line end or separator");
    fuzz::Check(row.avatar.find(';') == std::string::npos, "an avatar holds no separator");
    fuzz::Check(row.name.size() + row.avatar.size() + row.value.size() < body.size(), "a row is a piece of the body");
    if (auto v = row.ValueAsInt()) {
      int again = 0;
      auto [end, ec] = std::from_chars(row.value.data(), row.value.data() + row.value.size(), again);
      fuzz::Check(ec == std::errc() && end == row.value.data() + row.value.size() && again == *v,
                  "an int value is the whole text");
    }
  }
  return 0;
}
