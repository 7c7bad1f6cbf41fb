// The test HTTPS server as a program, for the end-to-end check of the update dialog: serves
// a folder on 127.0.0.1, writes its port to a file, and stops after a bounded time.
//   update-test-server <cert.pem> <key.pem> <folder> <port file> <seconds>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "host/commands/testing/https_server.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <cert.pem> <key.pem> <folder> <port file> <seconds>\n", argv[0]);
    return 2;
  }
  nimbra::testing::TestHttpsServer server(argv[1], argv[2]);
  server.serve_folder(argv[3]);
  {
    std::ofstream port(std::string(argv[4]) + ".tmp");
    port << server.port() << "\n";
  }
  std::rename((std::string(argv[4]) + ".tmp").c_str(), argv[4]);
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[5])));
  return 0;
}
