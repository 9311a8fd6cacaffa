#pragma once
// Runs one of our programs as a child process and collects what it printed.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace scenario {

struct ProgramResult {
  int exitCode = -1;
  std::string out;  // stdout and stderr together
};

inline std::string BinaryPath(const std::string& name) {
  if (name == "velgrim") return std::string(VELGRIM_BINARY_DIR) + "/game/velgrim";
  return std::string(VELGRIM_BINARY_DIR) + "/" + name;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q.append("'\\''");
    else q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

inline constexpr const char* kHeadlessEnv = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy";

// Runs a shell command line, stdout and stderr together.
inline ProgramResult RunShell(std::string cmd) {
  cmd.append(" 2>&1");
  ProgramResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Runs the program under a launcher (for example setpriv with its options).
inline ProgramResult RunProgramUnder(const std::vector<std::string>& launcher, const std::string& program,
                                     const std::vector<std::string>& args, const std::string& env = kHeadlessEnv) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
  std::string cmd = "env ";
  cmd.append(env);
  for (const auto& l : launcher) cmd.append(1, ' ').append(Quote(l));
  cmd.append(1, ' ').append(Quote(BinaryPath(program)));
  for (const auto& a : args) cmd.append(1, ' ').append(Quote(a));
  return RunShell(cmd);
}

inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& env = kHeadlessEnv) {
  return RunProgramUnder({}, program, args, env);
}

// A fresh folder under the system temp folder, removed when the object goes.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("velgrim-scn-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  // A copy would remove the folder twice.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace scenario
