#include "server/storage.h"

#include <future>

namespace velgrim::server {

PostOutcome Storage::PostAndWait(PlayerPost post) {
  std::promise<PostResult> promise;
  auto result = promise.get_future();
  Post(std::move(post), [&promise](const PostResult& r) { promise.set_value(r); });
  PostResult r = result.get();
  if (r.outcome == PostOutcome::kFailed) throw StorageError(r.error);
  return r.outcome;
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
