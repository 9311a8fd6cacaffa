/*
 * Turns the completion-style Post and Write into blocking calls through a promise that the
 * completion fulfils, and picks the backend from the address prefix. The waits have no timeout,
 * and completions come from the writer's thread, so a caller on that thread would wait for itself.
 */
#include "server/storage.h"

#include <future>

namespace velgrim::server {

PostOutcome Storage::PostAndWait(PlayerPost post) {
  std::promise<PostResult> promise;
  auto result = promise.get_future();
  Post(std::move(post), [&promise](const PostResult& r) { promise.set_value(r); });
  PostResult r = result.get();
  // A wrong secret is an answer and is returned; only kFailed throws.
  if (r.outcome == PostOutcome::kFailed) throw StorageError(r.error);
  return r.outcome;
}

void Storage::WriteAndWait(SqlTask task) {
  std::promise<PostResult> promise;
  auto result = promise.get_future();
  Write(std::move(task), [&promise](const PostResult& r) { promise.set_value(r); });
  PostResult r = result.get();
  if (r.outcome != PostOutcome::kAccepted) throw StorageError(r.error.empty() ? "write failed" : r.error);
}

std::string DollarParameters(std::string_view sql) {
  std::string out(sql);
  // Only the mark changes, so ?12 becomes $12. Comparing i + 1 with the size also copes with an
  // empty string.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '?' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '$';
  }
  return out;
}

std::unique_ptr<Storage> OpenStorage(const std::string& url, const StorageOptions& options) {
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.empty()) throw StorageError("sqlite: empty path");
    return OpenSqliteStorage(path, options);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    return OpenPostgresStorage(url, options);
  }
  throw StorageError("unknown database address (use sqlite:PATH or postgresql://...)");
}

}  // namespace velgrim::server
