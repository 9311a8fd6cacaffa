#pragma once
// Web requests on libcurl's multi interface, advanced once per frame on the main loop:
// nothing blocks a frame. A routine can `co_await` a request (it has IsDone()).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/image.h"

namespace vg {

using FormFields = std::vector<std::pair<std::string, std::string>>;
// Extra request header lines, each "Name: value".
using HeaderLines = std::vector<std::string>;

// One file of a multipart/form-data post.
struct FilePart {
  std::string field;
  std::string fileName;
  std::string mimeType;  // e.g. "image/png"
  std::vector<unsigned char> bytes;
};

class WebRequest {
 public:
  static std::shared_ptr<WebRequest> Get(const std::string& url);
  static std::shared_ptr<WebRequest> PostForm(const std::string& url, const FormFields& fields);
  static std::shared_ptr<WebRequest> Get(const std::string& url, const HeaderLines& headers);
  static std::shared_ptr<WebRequest> PostForm(const std::string& url, const FormFields& fields,
                                              const HeaderLines& headers);
  // multipart/form-data: the text fields, then the file.
  static std::shared_ptr<WebRequest> PostMultipart(const std::string& url, const FormFields& fields,
                                                   const FilePart& file, const HeaderLines& headers = {});

  bool IsDone() const { return done_; }
  // A reply arrived with a 2xx status.
  bool ok() const { return done_ && error_.empty() && status_ >= 200 && status_ < 300; }
  int status() const { return status_; }
  const std::string& error() const { return error_; }  // transport error or "HTTP <status>"
  const std::string& text() const { return body_; }
  // The body as a picture (PNG or JPEG); empty when it is not one.
  Image image() const;
  const std::string& url() const { return url_; }
  void Abort();

  // Form encoding used by PostForm ("a=1&b=x%20y").
  static std::string EncodeForm(const FormFields& fields);
  static std::string UrlEscape(const std::string& s);

  // Replies bigger than this fail rather than fill memory.
  static constexpr size_t kMaxBody = 8u << 20;

 private:
  friend class WebClient;
  std::string url_;
  std::string postBody_;
  bool isPost_ = false;
  HeaderLines headers_;
  FormFields multipartFields_;
  FilePart multipartFile_;
  bool isMultipart_ = false;
  bool done_ = false;
  int status_ = 0;
  std::string body_;
  std::string error_;
  void* easy_ = nullptr;
  void* headerList_ = nullptr;  // curl_slist, freed with the transfer
  void* mime_ = nullptr;        // curl_mime, freed with the transfer
};

// Owns the multi handle; Poll() advances transfers.
class WebClient {
 public:
  static WebClient& Instance();
  void Start(const std::shared_ptr<WebRequest>& r);
  void Poll();
  size_t active() const { return active_.size(); }
  // Waits up to maxMilliseconds of real time for something to happen on the transfers in
  // flight (at once when there are none). A headless run, which steps frames as fast as it
  // can, waits here so that a reply takes as much game time as it would in a window.
  void WaitForActivity(int maxMilliseconds);
  ~WebClient();

  WebClient();
 private:
  void* multi_ = nullptr;
  std::vector<std::shared_ptr<WebRequest>> active_;
};

// Added to a World, polls the transfers at the start of every frame.
class WebClientPump : public Subsystem {
 public:
  void BeginFrame(World&) override { WebClient::Instance().Poll(); }
};

}  // namespace vg
