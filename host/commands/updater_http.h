// HTTPS requests of the self-update through libcurl: HTTPS only, redirects included,
// certificates checked against the system's store (or, in a test build, a given authority).
//
//   HttpsRequest req{url}; req.total_limit = std::chrono::seconds(20);
//   auto res = https_get(req);       // Result<HttpsResponse>: status and body
//   req.body_fd = fd;                // a large body goes to a file as it arrives
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

namespace nimbra::host {

struct HttpsRequest {
  std::string url;
  std::vector<std::string> headers;          // "Name: value"
  std::string ca_file;                       // empty: the system's certificate store
  std::chrono::seconds connect_limit{20};
  std::chrono::seconds total_limit{0};       // 0: none
  std::chrono::seconds stall_limit{0};       // 0: none; else fail when no byte arrives for this long
  std::size_t max_bytes = 0;                 // 0: none; else a longer body fails
  int body_fd = -1;                          // an open file: the body is written there, not kept
};

struct HttpsResponse {
  long status = 0;
  std::string body;  // empty when written to `body_fd`
};

// Any status is an answer; failing to connect, a refused certificate, a plain-HTTP address
// (or redirect), a time limit, an oversized or cut-off body, a failed write to `body_fd`
// are errors with curl's reason.
Result<HttpsResponse, std::string> https_get(const HttpsRequest& request);

}  // namespace nimbra::host
