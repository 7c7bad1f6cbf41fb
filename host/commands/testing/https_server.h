// Test helper: a small HTTPS server on 127.0.0.1 (a free port) with a certificate of the
// test authority, answering set replies by path, or files of a folder. One connection at a
// time, each closed after its answer; stops with the object. For the update tests only.
//
//   TestHttpsServer server(testdata("server.pem"), testdata("server.key"));
//   server.set("/updates/latest.json", 200, manifest_text);
//   std::string endpoint = server.url("/updates/latest.json");
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nimbra::testing {

class TestHttpsServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;            // extra "Name: value" lines
    std::size_t cut_after = std::string::npos;   // send only this many body bytes, then drop the connection
  };
  struct Request {
    std::string path;
    std::string accept;  // the Accept header
  };

  TestHttpsServer(const std::string& cert_file, const std::string& key_file);
  ~TestHttpsServer();
  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const;
  void set(const std::string& path, Reply reply);
  void set(const std::string& path, int status, std::string body);
  // Paths without a set reply are answered from this folder ("/" + relative path), 404 otherwise.
  void serve_folder(const std::string& folder);
  std::vector<Request> requests() const;

 private:
  void run();
  void serve_one(int fd);
  Reply reply_for(const std::string& path);

  void* ctx_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::string folder_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace nimbra::testing
