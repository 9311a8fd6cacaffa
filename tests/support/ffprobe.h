#pragma once
// What ffprobe (package ffmpeg, used by the tests only) reads from a video file.
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/device/process.h"

namespace testsupport {

struct VideoFacts {
  bool read = false;  // ffprobe found a video stream
  std::string codec;  // "h264", "vp9"
  std::string format; // ffprobe's format names, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
  int width = 0, height = 0;
  double duration = 0;  // seconds
  int frames = 0;       // counted by decoding
  nlohmann::json tags;  // the file's metadata, keys in lower case (WebM keeps them in upper case)
};

inline VideoFacts ProbeVideo(const std::string& path) {
  VideoFacts v;
  const vg::ProgramResult r = vg::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                              "-show_entries",
                                              "stream=codec_name,width,height,nb_read_frames:format=duration,format_name:format_tags",
                                              "-of", "json", path});
  if (!r.ok()) return v;
  const nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
  if (!j.is_object() || !j.contains("streams") || j["streams"].empty()) return v;
  const auto& s = j["streams"][0];
  v.read = true;
  v.codec = s.value("codec_name", "");
  v.width = s.value("width", 0);
  v.height = s.value("height", 0);
  v.frames = std::stoi(s.value("nb_read_frames", "0"));
  v.format = j["format"].value("format_name", "");
  v.duration = std::stod(j["format"].value("duration", "0"));
  v.tags = nlohmann::json::object();
  const nlohmann::json tags = j["format"].value("tags", nlohmann::json::object());
  for (const auto& [key, value] : tags.items()) {
    std::string k = key;
    for (char& ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    v.tags[k] = value;
  }
  return v;
}

}  // namespace testsupport
