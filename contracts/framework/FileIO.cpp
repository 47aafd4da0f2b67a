// Whole-file reading and writing on POSIX calls, with errno turned into the
// reason a caller shows. The write path: mkstemp beside the target, write
// everything, fsync, close, then rename over the target; any failure
// unlinks the temporary file and leaves the target untouched.
#include "contracts/framework/FileIO.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "contracts/framework/ScopeGuard.h"

namespace holo {

namespace {

String ErrnoText(int error) { return std::strerror(error); }

// read() until the end, retrying interrupted calls.
bool ReadAll(int fd, String& out, String& reason) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = ErrnoText(errno);
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view data, String& reason) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = ErrnoText(errno);
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool TryReadWholeFile(const String& FileName, String& Text, String& Reason) {
  Reason.clear();
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Reason = ErrnoText(errno);
    return false;
  }
  TScopeGuard closeFile([fd] { ::close(fd); });
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Reason = ErrnoText(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    Reason = ErrnoText(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    // a device or a pipe may never end, or end differently on every read
    Reason = "not a regular file";
    return false;
  }
  String text;
  if (st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  if (!ReadAll(fd, text, Reason)) return false;
  Text.swap(text);
  return true;
}

bool TryWriteWholeFile(const String& FileName, std::string_view Data, String& Reason) {
  Reason.clear();
  // write where a symbolic link points, so that the link stays a link
  String target = FileName;
  struct stat st {};
  const bool exists = ::stat(FileName.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      Reason = ErrnoText(EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      Reason = "not a regular file";
      return false;
    }
    char resolved[PATH_MAX];
    if (::realpath(FileName.c_str(), resolved) != nullptr) target = resolved;
  }
  String temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    Reason = ErrnoText(errno);
    return false;
  }
  bool closed = false, done = false;
  TScopeGuard cleanUp([&] {
    if (!closed) ::close(fd);
    if (!done) ::unlink(temp.c_str());
  });
  // mkstemp makes the file private; give it the mode the target has or would get
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
    // the owner too, where we may (root saving someone's file); else it stays ours
    const int ownerKept = ::fchown(fd, st.st_uid, st.st_gid);
    (void)ownerKept;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, Data, Reason) || ::fsync(fd) != 0) {
    if (Reason.empty()) Reason = ErrnoText(errno);
    return false;
  }
  closed = true;
  if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    Reason = ErrnoText(errno);
    return false;
  }
  done = true;
  return true;
}

}  // namespace holo
