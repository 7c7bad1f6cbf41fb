#include "host/commands/testing/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace nimbra::testing {
namespace {

// Unlisted codes get the phrase "Status", so the status line stays well formed.
std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Matches the name case-insensitively and needs a colon right after it, so "Accept-Encoding" never
// matches "Accept"; returns the first match with leading spaces dropped, or an empty string when
// no line matches.
std::string header_value(const std::string& head, const std::string& name) {
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
        line[name.size()] == ':') {
      std::string v = line.substr(name.size() + 1);
      while (!v.empty() && v.front() == ' ') v.erase(v.begin());
      return v;
    }
  }
  return {};
}

}  // namespace

TestHttpsServer::TestHttpsServer(const std::string& cert_file, const std::string& key_file) {
  // A client that hangs up mid-answer must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("test server: cannot load " + cert_file);
  ctx_ = ctx;
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname then reads the chosen one back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  // Started last, because run() reads listen_fd_ and ctx_, which must already be set.
  thread_ = std::thread([this] { run(); });
}

TestHttpsServer::~TestHttpsServer() {
  // run() sees stop_ within one 100 ms poll; joining first means the socket is never closed under
  // a running poll.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string TestHttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestHttpsServer::set(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

void TestHttpsServer::set(const std::string& path, int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  set(path, std::move(reply));
}

void TestHttpsServer::serve_folder(const std::string& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

std::vector<TestHttpsServer::Request> TestHttpsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

TestHttpsServer::Reply TestHttpsServer::reply_for(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = replies_.find(path);
  if (it != replies_.end()) return it->second;
  // Any path containing ".." is refused, so it cannot climb out of the folder; paths start with
  // "/", so "/srv" and "/a.json" open "/srv/a.json".
  if (!folder_.empty() && path.find("..") == std::string::npos) {
    std::ifstream in(folder_ + path, std::ios::binary);
    Reply found;
    if (in) found.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in) return found;
  }
  Reply missing;
  missing.status = 404;
  missing.body = "not found";
  return missing;
}

void TestHttpsServer::run() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // A timeout or poll error just loops, so stop_ is checked at least every 100 ms.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Served inline: a second client waits in the listen backlog of 16 until this one is closed.
    serve_one(fd);
    ::close(fd);
  }
}

void TestHttpsServer::serve_one(int fd) {
  // A client that stops talking cannot hold the server.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  if (!ssl) return;
  SSL_set_fd(ssl, fd);
  // The error queue is cleared so a failed handshake leaves nothing behind for the next connection
  // on this thread.
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    ERR_clear_error();
    return;
  }
  std::string head;
  char buf[4096];
  // Reads only up to the blank line ending the headers, at most about 64 KiB; any request body is
  // ignored.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }
  std::string path;
  {
    // "GET /a?x=1 HTTP/1.1" gives the path "/a?x=1", and the query is cut below to "/a".
    std::istringstream first(head.substr(0, head.find("\r\n")));
    std::string method;
    first >> method >> path;
  }
  if (std::size_t q = path.find('?'); q != std::string::npos) path.resize(q);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply is chosen, so requests answered 404 appear in requests() too.
    requests_.push_back({path, header_value(head, "Accept")});
  }
  Reply reply = reply_for(path);
  // Content-Length always gives the full body size, even when the body is cut short.
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                    "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
  for (const std::string& h : reply.headers) out += h + "\r\n";
  out += "\r\n";
  // With a body of 10 bytes and cut_after 4, only 4 bytes are sent; the default npos never cuts.
  bool cut = reply.cut_after < reply.body.size();
  out += cut ? reply.body.substr(0, reply.cut_after) : reply.body;
  std::size_t sent = 0;
  while (sent < out.size()) {
    // At most 1 MiB per call, so the length fits an int; partial writes resume from `sent`.
    int n = SSL_write(ssl, out.data() + sent, static_cast<int>(std::min<std::size_t>(out.size() - sent, 1 << 20)));
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // A cut reply skips close_notify, so the client sees the connection end before the promised
  // length.
  if (!cut) SSL_shutdown(ssl);
  SSL_free(ssl);
  ERR_clear_error();
}

}  // namespace nimbra::testing
