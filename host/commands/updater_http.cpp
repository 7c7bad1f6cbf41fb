/*
 * Makes one HTTPS GET through libcurl. The library is loaded with dlopen on the first request and
 * kept for the life of the process. https_get sets the URL, the HTTPS-only protocols, certificate
 * checks, time limits and the size limit, and then runs the transfer. Along the way on_data fills
 * a Sink with the body, either in memory or by writing it to the request's file descriptor. Once
 * the transfer ends, the Sink's flags let size and storage failures be reported ahead of libcurl's
 * generic error. A status code is returned with the body; a non-2xx status is not turned into an
 * error here.
 */
#include "host/commands/updater_http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace nimbra::host {
namespace {

// on_data gets this through CURLOPT_WRITEDATA, and https_get reads its flags after the transfer. A
// max_bytes of 0 means no limit.
struct Sink {
  std::string body;
  int fd = -1;  // the body goes here instead, when open
  std::size_t received = 0;
  std::size_t max_bytes = 0;
  bool too_large = false;
  int write_errno = 0;
};

// This loop finishes short writes and retries after EINTR. A write that returns 0 is reported as
// EIO, so `failure` is never 0 on a false return.
bool write_all(int fd, const char* data, std::size_t n, int& failure) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      failure = w < 0 ? errno : EIO;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Returning less than it was given aborts the transfer.
size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->max_bytes && sink->received + n > sink->max_bytes) {
    sink->too_large = true;
    return 0;
  }
  sink->received += n;
  if (sink->fd < 0)
    sink->body.append(data, n);
  else if (!write_all(sink->fd, data, n, sink->write_errno))
    return 0;
  return n;
}

// libcurl and the TLS stack behind it take about 20 ms to load, and the first window needs
// neither: the library is opened with the first request instead of with the program.
struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// Casts the dlsym result to the pointer's type and reports whether the symbol was found.
template <typename F>
bool find(void* library, const char* name, F& into) {
  into = reinterpret_cast<F>(::dlsym(library, name));
  return into != nullptr;
}

// The loaded library, ready for requests; null when it cannot be had.
const Curl* curl_library() {
  // A function-local static is set up once, even when threads race, so dlopen and curl_global_init
  // run at most once. A failure is kept as null for good and never retried.
  static const Curl* const loaded = []() -> const Curl* {
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    // The struct is static so the returned pointer stays valid after the lambda returns.
    static Curl c;
    bool complete = find(library, "curl_global_init", c.global_init) && find(library, "curl_easy_init", c.easy_init) &&
                    find(library, "curl_easy_cleanup", c.easy_cleanup) &&
                    find(library, "curl_easy_setopt", c.easy_setopt) &&
                    find(library, "curl_easy_perform", c.easy_perform) &&
                    find(library, "curl_easy_getinfo", c.easy_getinfo) &&
                    find(library, "curl_easy_strerror", c.easy_strerror) &&
                    find(library, "curl_slist_append", c.slist_append) &&
                    find(library, "curl_slist_free_all", c.slist_free_all);
    if (!complete || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &c;
  }();
  return loaded;
}

// These deleters only run on handles made after curl_library() returned non-null, so the call
// cannot yield null here.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_library()->easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_library()->slist_free_all(l); }
};

}  // namespace

Result<HttpsResponse, std::string> https_get(const HttpsRequest& request) {
  const Curl* lib = curl_library();
  if (!lib) return err(std::string("the network library could not start"));
  std::unique_ptr<CURL, CurlDeleter> curl(lib->easy_init());
  if (!curl) return err(std::string("the network library could not start"));
  CURL* c = curl.get();

  Sink sink;
  sink.max_bytes = request.max_bytes;
  sink.fd = request.body_fd;
  char error_text[CURL_ERROR_SIZE] = {0};
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& h : request.headers) {
    // Appending returns the list's head, which is often the pointer already held. Releasing before
    // reset stops the list being freed as it is kept. If the append fails, the old list stays
    // owned and is freed.
    curl_slist* grown = lib->slist_append(headers.get(), h.c_str());
    if (!grown) return err(std::string("out of memory"));
    headers.release();
    headers.reset(grown);
  }

  lib->easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Only HTTPS, for the first request and every redirect.
  lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  lib->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // At most 10 redirects are followed, each limited to HTTPS as set above.
  lib->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // The server's certificate chain and its host name are both checked.
  lib->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  lib->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // A given file replaces the system's certificate authorities.
  if (!request.ca_file.empty()) lib->easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
  // libcurl then sends no signals, so its timeouts do not depend on SIGALRM in a threaded process.
  lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Loopback addresses bypass any configured proxy.
  lib->easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost");
  lib->easy_setopt(c, CURLOPT_USERAGENT, "Nimbra Pro updater");
  if (headers) lib->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // The limits' counts are handed to libcurl as seconds. The connect limit is always set, while a
  // total or stall limit of 0 leaves that check off.
  lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_limit.count()));
  if (request.total_limit.count() > 0) lib->easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.total_limit.count()));
  if (request.stall_limit.count() > 0) {
    // The transfer is aborted when it stays below 1 byte per second for stall_limit seconds.
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit.count()));
  }
  // This refuses a body whose announced size is too large before it arrives; on_data catches a
  // body that is too large without being announced.
  if (request.max_bytes) lib->easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  lib->easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  lib->easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

  CURLcode rc = lib->easy_perform(c);
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    return err("the answer of " + request.url + " is larger than " + std::to_string(request.max_bytes) + " bytes");
  if (sink.write_errno) return err("cannot store the answer of " + request.url + ": " + std::strerror(sink.write_errno));
  if (rc != CURLE_OK) {
    // The error buffer gives the more specific text, and the generic text for the code is used
    // when it is empty.
    std::string reason = error_text[0] ? error_text : lib->easy_strerror(rc);
    return err("request to " + request.url + " failed: " + reason);
  }
  HttpsResponse response;
  // The status is that of the last response, after any redirects. When a file descriptor was
  // given, the body is left empty.
  lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(sink.body);
  return response;
}

}  // namespace nimbra::host
