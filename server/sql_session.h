#pragma once
// One connection's statements, the same for both stores: the friends service writes its SQL once
// (with ?1, ?2 ... parameters; the PostgreSQL side turns them into $1, $2 ...) and runs it on a
// reading connection or inside the writer's transaction. Statements are prepared once per
// connection and kept; values reach SQL only as bound parameters.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velgrim::server {

struct SqlValue {
  enum class Kind { kNull, kInt, kText, kBlob };
  Kind kind = Kind::kNull;
  int64_t i = 0;
  std::string_view s;

  static SqlValue Null() { return {}; }
  static SqlValue Int(int64_t v) { return {Kind::kInt, v, {}}; }
  static SqlValue Text(std::string_view v) { return {Kind::kText, 0, v}; }
  static SqlValue Blob(std::string_view v) { return {Kind::kBlob, 0, v}; }
};

// A result cell: nullopt for NULL; numbers in decimal, blobs as their bytes.
using SqlCell = std::optional<std::string>;
using SqlRow = std::vector<SqlCell>;

class SqlSession {
 public:
  virtual ~SqlSession() = default;
  // Runs `sql` (a string literal: it keys the statement cache) and returns its rows. Throws
  // StorageError when the store fails.
  virtual std::vector<SqlRow> Run(const char* sql, std::initializer_list<SqlValue> params) = 0;
  // Rows changed by the last statement that wrote.
  virtual int64_t Changes() = 0;
};

using SqlTask = std::function<void(SqlSession&)>;

// "?N" parameters written as PostgreSQL's "$N".
std::string DollarParameters(std::string_view sql);

}  // namespace velgrim::server
