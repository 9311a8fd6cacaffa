/*
 * Runs other programs through fork and execv. Both entry points resolve argv[0] to an executable
 * path and build the argument array in the parent before forking. RunProgram reads the child's
 * standard output through a pipe until it closes, then collects the exit status. StartProgram
 * forks twice and waits just for the short-lived middle process, whose exit status tells whether
 * the second fork worked.
 */
#include "engine/device/process.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vg {

namespace {

constexpr size_t kMaxOutput = 64 * 1024;

// Everything the child needs is made before fork, so the child only calls
// async-signal-safe functions.
struct Argv {
  // The pointers refer to the buffers of these strings, so args must not change after the
  // constructor, and the object must live until execv has run.
  std::vector<std::string> args;
  std::vector<char*> pointers;
  explicit Argv(const std::vector<std::string>& argv, std::string path) : args(argv) {
    args[0] = std::move(path);
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
  }
};

// A negative keepOut silences standard output as well; otherwise descriptor 1 stays as the caller
// set it up.
void QuietStdio(int keepOut) {
  int devnull = ::open("/dev/null", O_RDWR);
  if (devnull < 0) return;
  ::dup2(devnull, 0);
  if (keepOut < 0) ::dup2(devnull, 1);
  ::dup2(devnull, 2);
}

std::string Resolve(const std::string& program) {
  // A name containing a slash is taken as a path and skips the $PATH search.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  return FindProgram(program);
}

// A signal can interrupt waitpid; without the retry the child would stay unreaped and status
// unset.
void WaitFor(pid_t child, int* status) {
  while (::waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string FindProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path && path[0] ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    // An empty entry means the current directory: "/a::/b" tries /a, then ".", then /b.
    std::string candidate = end > start ? dirs.substr(start, end - start) : std::string(".");
    candidate.push_back('/');
    candidate.append(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

ProgramResult RunProgram(const std::vector<std::string>& argv) {
  ProgramResult result;
  if (argv.empty()) return result;
  std::string path = Resolve(argv[0]);
  if (path.empty()) return result;
  Argv args(argv, path);
  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return result;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    return result;
  }
  if (child == 0) {
    ::dup2(pipeFd[1], 1);
    QuietStdio(1);
    ::execv(args.pointers[0], args.pointers.data());
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past the limit is still read and dropped, since a child writing to a full pipe would
    // block and not exit.
    if (result.output.size() < kMaxOutput)
      result.output.append(buf, std::min(static_cast<size_t>(n), kMaxOutput - result.output.size()));
  }
  ::close(pipeFd[0]);
  int status = 0;
  WaitFor(child, &status);
  // 127 is the status the child exits with when execv fails.
  result.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool StartProgram(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty()) return false;
  std::string path = Resolve(argv[0]);
  if (path.empty()) {
    if (error) *error = argv[0] + " is not installed";
    return false;
  }
  Argv args(argv, path);
  pid_t child = ::fork();
  if (child < 0) {
    if (error) *error = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    return false;
  }
  if (child == 0) {
    // A middle process that exits at once, so the started program is never our zombie.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      QuietStdio(-1);
      ::execv(args.pointers[0], args.pointers.data());
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  WaitFor(child, &status);
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok && error) *error = std::string("cannot start ") + argv[0];
  return ok;
}

}  // namespace vg
