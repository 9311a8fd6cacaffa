/*
 * Runs HTTP requests side by side on one thread through libcurl's multi interface. The static
 * WebRequest makers fill in a request and pass it to WebClient::Start, which builds the curl
 * handle and keeps the request in active_. Nothing moves until Poll is called, again and again: it
 * drives the transfers, stores status, error and body in the request, then sets done_. There are
 * no locks, so requests and client belong on the same thread.
 */
#include "engine/net/web_request.h"

#include <curl/curl.h>

#include <algorithm>

#include "engine/core/log.h"

namespace vg {

namespace {
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};
// The WebClient constructor calls this first, so g is complete before the client is and is
// destroyed after it: global cleanup comes last.
CurlGlobal& EnsureCurl() {
  static CurlGlobal g;
  return g;
}

// Curl calls this for each piece of the body. A body of exactly kMaxBody bytes still fits; one
// byte more ends the transfer with an error, and Poll then discards what had arrived.
size_t OnData(char* ptr, size_t size, size_t nmemb, void* user) {
  auto* r = static_cast<std::string*>(user);
  size_t n = size * nmemb;
  if (r->size() + n > WebRequest::kMaxBody) return 0;  // makes curl fail the transfer
  r->append(ptr, n);
  return n;
}
}  // namespace

// Works byte by byte, so a UTF-8 letter becomes several escapes. A space (0x20) has high half 2
// and low half 0, giving "%20". The unsigned char matters: a negative value would index outside
// hex.
std::string WebRequest::UrlEscape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string WebRequest::EncodeForm(const FormFields& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    // The '=' is added even for an empty key and value, so out is empty only before the first
    // field.
    if (!out.empty()) out.push_back('&');
    out += UrlEscape(k);
    out.push_back('=');
    out += UrlEscape(v);
  }
  return out;
}

// If Start cannot create a handle, the request comes back already done, with its error set.
std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) {
  auto r = std::shared_ptr<WebRequest>(new WebRequest());
  r->url_ = url;
  WebClient::Instance().Start(r);
  return r;
}

std::shared_ptr<WebRequest> WebRequest::PostForm(const std::string& url, const FormFields& fields) {
  auto r = std::shared_ptr<WebRequest>(new WebRequest());
  r->url_ = url;
  r->isPost_ = true;
  r->postBody_ = EncodeForm(fields);
  WebClient::Instance().Start(r);
  return r;
}

std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url, const HeaderLines& headers) {
  auto r = std::shared_ptr<WebRequest>(new WebRequest());
  r->url_ = url;
  r->headers_ = headers;
  WebClient::Instance().Start(r);
  return r;
}

std::shared_ptr<WebRequest> WebRequest::PostForm(const std::string& url, const FormFields& fields,
                                                 const HeaderLines& headers) {
  auto r = std::shared_ptr<WebRequest>(new WebRequest());
  r->url_ = url;
  r->isPost_ = true;
  r->postBody_ = EncodeForm(fields);
  r->headers_ = headers;
  WebClient::Instance().Start(r);
  return r;
}

std::shared_ptr<WebRequest> WebRequest::PostMultipart(const std::string& url, const FormFields& fields,
                                                      const FilePart& file, const HeaderLines& headers) {
  auto r = std::shared_ptr<WebRequest>(new WebRequest());
  r->url_ = url;
  r->isPost_ = true;
  r->isMultipart_ = true;
  r->multipartFields_ = fields;
  r->multipartFile_ = file;
  r->headers_ = headers;
  WebClient::Instance().Start(r);
  return r;
}

Image WebRequest::image() const {
  if (!ok() || body_.empty()) return {};
  return DecodeImage(reinterpret_cast<const uint8_t*>(body_.data()), body_.size());
}

// Only marks the request; the next Poll takes its handle out of curl. A finished request keeps its
// result.
void WebRequest::Abort() {
  if (done_) return;
  done_ = true;
  error_ = "aborted";
}

WebClient& WebClient::Instance() {
  static WebClient c;
  return c;
}

WebClient::WebClient() {
  EnsureCurl();
  multi_ = curl_multi_init();
}

namespace {
// Takes the pointers by reference and nulls them, so a second call does nothing. The easy handle
// goes first, because it still refers to the header list and the form.
void FreeTransfer(CURLM* multi, void*& easy, void*& headerList, void*& mime) {
  if (easy) {
    curl_multi_remove_handle(multi, static_cast<CURL*>(easy));
    curl_easy_cleanup(static_cast<CURL*>(easy));
    easy = nullptr;
  }
  if (headerList) curl_slist_free_all(static_cast<curl_slist*>(headerList));
  headerList = nullptr;
  if (mime) curl_mime_free(static_cast<curl_mime*>(mime));
  mime = nullptr;
}
}  // namespace

WebClient::~WebClient() {
  for (auto& r : active_) {
    FreeTransfer(static_cast<CURLM*>(multi_), r->easy_, r->headerList_, r->mime_);
    // Callers may hold a request longer than the client lives; this way they see it end.
    if (!r->done_) {
      r->done_ = true;
      r->error_ = "shut down";
    }
  }
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void WebClient::Start(const std::shared_ptr<WebRequest>& r) {
  CURL* e = curl_easy_init();
  if (!e) {
    r->done_ = true;
    r->error_ = "cannot create a transfer";
    return;
  }
  curl_easy_setopt(e, CURLOPT_URL, r->url_.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnData);
  // Curl writes straight into the request, so it must outlive the transfer; the reference in
  // active_ sees to that.
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r->body_);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 15L);
  // No overall limit (the game waits for slow replies), but a dead connection fails.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Fails a transfer that averages under 1 byte per second for 120 seconds.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 120L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Velgrim/0.1");
  if (!r->headers_.empty()) {
    curl_slist* list = nullptr;
    for (const std::string& h : r->headers_) {
      // A header line carries no line break (it would start a header of its own).
      if (h.find_first_of("\r\n") != std::string::npos) continue;
      list = curl_slist_append(list, h.c_str());
    }
    // Curl does not copy the list, so the request keeps it until FreeTransfer.
    r->headerList_ = list;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
  }
  if (r->isMultipart_) {
    curl_mime* mime = curl_mime_init(e);
    for (const auto& [name, value] : r->multipartFields_) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, name.c_str());
      // The explicit size lets values with zero bytes through whole.
      curl_mime_data(part, value.data(), value.size());
    }
    const FilePart& f = r->multipartFile_;
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, f.field.c_str());
    curl_mime_filename(part, f.fileName.c_str());
    if (!f.mimeType.empty()) curl_mime_type(part, f.mimeType.c_str());
    curl_mime_data(part, reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
    r->mime_ = mime;
    curl_easy_setopt(e, CURLOPT_MIMEPOST, mime);
  } else if (r->isPost_) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // Curl keeps this pointer without copying, so postBody_ must not change while the transfer
    // runs.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->postBody_.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(r->postBody_.size()));
  }
  r->easy_ = e;
  curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
  active_.push_back(r);
}

// Sleeps until a socket is ready or the time is up. It carries no transfer forward; Poll must
// follow.
void WebClient::WaitForActivity(int maxMilliseconds) {
  if (active_.empty() || maxMilliseconds <= 0) return;
  int ready = 0;
  curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, maxMilliseconds, &ready);
}

void WebClient::Poll() {
  if (active_.empty()) return;
  int running = 0;
  curl_multi_perform(static_cast<CURLM*>(multi_), &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* e = msg->easy_handle;
    // Curl reports only the handle, so the request is looked up by it.
    auto it = std::find_if(active_.begin(), active_.end(), [e](auto& r) { return r->easy_ == e; });
    if (it == active_.end()) continue;
    auto r = *it;
    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    r->status_ = static_cast<int>(code);
    if (!r->done_) {  // not aborted meanwhile
      if (msg->data.result != CURLE_OK) {
        r->error_ = curl_easy_strerror(msg->data.result);
        // A broken transfer loses its partial body, while a reply such as 404 keeps its body
        // beside the error "HTTP 404".
        r->body_.clear();
      } else if (code < 200 || code >= 300) {
        r->error_ = "HTTP " + std::to_string(code);
      }
      r->done_ = true;
    }
    // Comes after the last use of msg, which is no longer valid once its handle leaves the multi
    // handle.
    FreeTransfer(static_cast<CURLM*>(multi_), r->easy_, r->headerList_, r->mime_);
    active_.erase(it);
  }
  // Aborted requests leave the multi handle too.
  for (size_t i = 0; i < active_.size();) {
    auto& r = active_[i];
    if (r->done_ && r->easy_) {
      FreeTransfer(static_cast<CURLM*>(multi_), r->easy_, r->headerList_, r->mime_);
      // The next request slides into place i, so i stays as it is.
      active_.erase(active_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace vg
