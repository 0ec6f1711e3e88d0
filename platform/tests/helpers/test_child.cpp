// A child for the platform tests.
//
//   test_child            prints the descriptors open in this process, one
//                         per line: the number, its kind and its access and
//                         blocking flags, then "env VELK_CONSENT_FD=" with the
//                         variable's value (or "unset");
//   test_child crash TEXT sends TEXT as one datagram on descriptor 5, as the
//                         engine's crash handler does;
//   test_child crash-size N sends a datagram of N bytes of "x".

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

std::string kind_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "bad";
  if (S_ISSOCK(st.st_mode)) {
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return "socket";
    if (type == SOCK_STREAM) return "stream";
    if (type == SOCK_DGRAM) return "dgram";
    return "socket";
  }
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "chr";
  if (S_ISDIR(st.st_mode)) return "dir";
  return "other";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "crash") == 0) {
    return ::send(5, argv[2], std::strlen(argv[2]), 0) < 0 ? 3 : 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "crash-size") == 0) {
    const std::string text(static_cast<std::size_t>(std::atoi(argv[2])), 'x');
    return ::send(5, text.data(), text.size(), 0) < 0 ? 3 : 0;
  }
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 2;
  const int own = ::dirfd(dir);
  std::set<int> fds;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const int fd = std::atoi(name.c_str());
    if (fd != own) fds.insert(fd);
  }
  // Describe before closing the listing, which would free its number.
  std::string out;
  for (const int fd : fds) {
    const int flags = ::fcntl(fd, F_GETFL);
    const int access = flags & O_ACCMODE;
    out += std::to_string(fd) + " " + kind_of(fd) + " " +
           (access == O_RDONLY   ? "ro"
            : access == O_WRONLY ? "wo"
                                 : "rw") +
           ((flags & O_NONBLOCK) ? " nonblock" : "") + "\n";
  }
  ::closedir(dir);
  const char* consent = std::getenv("VELK_CONSENT_FD");
  out += std::string("env VELK_CONSENT_FD=") + (consent ? consent : "unset") + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
