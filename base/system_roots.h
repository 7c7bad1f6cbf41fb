// Where the system's own locations are: tool paths, /Applications, /Volumes, /proc,
// /sys. The application uses the real ones; tests and the command runner move them all
// under a fixture folder with one prefix, so a stand-in script at
// "<fixture>/usr/bin/vm_stat" answers for "/usr/bin/vm_stat". PATH is never consulted.
//
//   std::string vm = system_path(tools::vm_stat);   // "/usr/bin/vm_stat" in the app
//   ScopedSystemRoot fixture(tmp);                  // tests: everything under tmp
#pragma once

#include <string>
#include <string_view>

namespace nimbra {

// The real location for an absolute system path, under the current prefix.
std::string system_path(std::string_view absolute);

// The current prefix ("" for the real system).
std::string system_root();
void set_system_root(std::string prefix);

// Points the system locations at `prefix` for the lifetime of the object.
class ScopedSystemRoot {
 public:
  explicit ScopedSystemRoot(std::string prefix);
  ~ScopedSystemRoot();
  ScopedSystemRoot(const ScopedSystemRoot&) = delete;
  ScopedSystemRoot& operator=(const ScopedSystemRoot&) = delete;

 private:
  std::string saved_;
};

// The external programs the product runs, by the absolute path it runs them at.
// Always go through system_path() so a fixture can stand in for them.
namespace tools {
inline constexpr std::string_view vm_stat = "/usr/bin/vm_stat";
inline constexpr std::string_view sysctl = "/usr/sbin/sysctl";
inline constexpr std::string_view open = "/usr/bin/open";
inline constexpr std::string_view security = "/usr/bin/security";
inline constexpr std::string_view osascript = "/usr/bin/osascript";
inline constexpr std::string_view tmutil = "/usr/bin/tmutil";
inline constexpr std::string_view sips = "/usr/bin/sips";
inline constexpr std::string_view qlmanage = "/usr/bin/qlmanage";
inline constexpr std::string_view pmset = "/usr/bin/pmset";
inline constexpr std::string_view ioreg = "/usr/sbin/ioreg";
inline constexpr std::string_view scutil = "/usr/sbin/scutil";
inline constexpr std::string_view ps = "/bin/ps";
inline constexpr std::string_view kill = "/bin/kill";
inline constexpr std::string_view pgrep = "/usr/bin/pgrep";
inline constexpr std::string_view defaults = "/usr/bin/defaults";
inline constexpr std::string_view lsregister =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister";
inline constexpr std::string_view curl = "/usr/bin/curl";
inline constexpr std::string_view xcode_select = "/usr/bin/xcode-select";
// The container tool's install locations, in the order they are tried.
inline constexpr std::string_view docker_usr_local = "/usr/local/bin/docker";
inline constexpr std::string_view docker_homebrew = "/opt/homebrew/bin/docker";
inline constexpr std::string_view docker_desktop = "/Applications/Docker.app/Contents/Resources/bin/docker";
// Homebrew's two install locations, in the order they are tried.
inline constexpr std::string_view brew_homebrew = "/opt/homebrew/bin/brew";
inline constexpr std::string_view brew_usr_local = "/usr/local/bin/brew";
// Linux stand-ins used by the platform layer.
inline constexpr std::string_view secret_tool = "/usr/bin/secret-tool";
inline constexpr std::string_view xdg_open = "/usr/bin/xdg-open";
inline constexpr std::string_view bwrap = "/usr/bin/bwrap";
}  // namespace tools

}  // namespace nimbra
