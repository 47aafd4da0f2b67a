/*
 * Runs a throwaway PostgreSQL server on the loopback address and hands out connection strings for
 * it. The constructor makes a private folder, starts a guard shell that blocks on a pipe, and only
 * then creates the database and starts the server. Closing the write end of that pipe, in the
 * destructor or through the death of the process, lets the guard stop the server and delete the
 * folder. The PostgreSQL tools called from here go through Run, which waits for them and throws
 * with their logs when they fail.
 */
#include "tests/support/PgCluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace holo::testing {

namespace {

const char* const kBin = "/usr/lib/postgresql/15/bin/";

// PostgreSQL refuses to run as root. When this is true, its programs go through runuser and the
// files they need are handed to that user.
bool AsRoot() { return geteuid() == 0; }

// The server's programs run as this user when the process is root.
const char* const kServerUser = "nobody";

// Inside single quotes the shell treats only the quote itself specially, so each one closes the
// string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Binding to port 0 makes the kernel choose a port, which getsockname reads back. The socket is
// closed before returning, so nothing reserves the port and the caller must be ready to find it
// taken.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("cannot create a socket to find a free port");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("cannot find a free port on 127.0.0.1");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

// Gives two digits per byte, so 12 bytes make a password of 24 characters.
std::string RandomHex(int bytes) {
  std::ifstream in("/dev/urandom", std::ios::binary);
  std::string out;
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < bytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(in.get());
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A file that does not exist reads as an empty string. Run relies on this, as there is no
// server.log yet when initdb fails.
std::string ReadText(const std::string& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void GiveToServerUser(const std::string& path) {
  if (!AsRoot()) return;
  const passwd* pw = getpwnam(kServerUser);
  if (!pw) throw std::runtime_error(std::string("no user '") + kServerUser + "' to run the server as");
  if (chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0)
    throw std::runtime_error("cannot hand " + path + " to the server's user: " + std::strerror(errno));
}

// The program's arguments, run as the server's user when we are root.
std::vector<std::string> AsServerUser(std::vector<std::string> args) {
  // The "--" ends runuser's own options, so that -D and the like reach the program.
  if (AsRoot()) args.insert(args.begin(), {"/usr/sbin/runuser", "-u", kServerUser, "--"});
  return args;
}

// Starts args[0], which must be a full path as PATH is not searched, and returns without waiting;
// the caller has to reap the process. A negative stdinFd means empty input, and the log is
// appended to.
pid_t Spawn(const std::vector<std::string>& args, int stdinFd, const std::string& logFile, bool ownGroup) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Has to follow the opening of descriptor 1, so that errors land in the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (ownGroup) {
    // Out of the terminal's process group: Ctrl-C must not end the guard
    // before it has cleaned up.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error code and does not report it through errno.
  if (rc != 0) throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(rc));
  return pid;
}

}  // namespace

void TPgCluster::Run(const std::string& what, const std::vector<std::string>& args) const {
  const std::string log = FDir + "/server-tools.log";
  const pid_t pid = Spawn(AsServerUser(args), -1, log, false);
  int status = 0;
  // A signal can interrupt the wait while the tool still runs, so the wait is repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(what + " failed:\n" + ReadText(log) + ReadText(FDir + "/server.log"));
}

TPgCluster::TPgCluster() {
  // as root the server's user must reach the folder: /tmp, whatever TMPDIR says
  const std::filesystem::path base = AsRoot() ? std::filesystem::path("/tmp") : std::filesystem::temp_directory_path();
  std::string pattern = (base / "holo-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder for the test cluster");
  FDir = pattern;
  FData = FDir + "/data";
  chmod(FDir.c_str(), 0700);
  GiveToServerUser(FDir);

  // The guard: waits until this process closes the pipe (or dies), then
  // stops the server and removes the folder.
  int fds[2];
  // Close-on-exec keeps the write end out of the server and the tools. If one of them inherited
  // it, the guard would not see the end of its input while that process lived. The guard still
  // gets its read end, because dup2 onto descriptor 0 clears the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the guard's pipe");
  const std::string pgctl = std::string(kBin) + "pg_ctl";
  // The cat blocks until the pipe closes. The commands are joined by semicolons, so the folder is
  // removed even if the stop fails because no server is running.
  std::string stop = "exec 2>/dev/null; trap '' INT TERM HUP; cat >/dev/null; ";
  if (AsRoot()) stop += std::string("/usr/sbin/runuser -u ") + kServerUser + " -- ";
  stop += ShellQuote(pgctl) + " -D " + ShellQuote(FData) + " -m immediate -w -t 30 stop >/dev/null; rm -rf " +
          ShellQuote(FDir);
  try {
    FGuard = Spawn({"/bin/sh", "-c", stop}, fds[0], "/dev/null", true);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    // With no guard running, nothing else would remove the folder.
    std::filesystem::remove_all(FDir);
    throw;
  }
  close(fds[0]);
  FGuardPipe = fds[1];

  try {
    FPassword = RandomHex(12);
    const std::string pwfile = FDir + "/pw";
    {
      // The inner block closes the file, and so flushes it, before initdb reads it.
      std::ofstream out(pwfile);
      out << FPassword << "\n";
    }
    GiveToServerUser(pwfile);
    Run("initdb", {std::string(kBin) + "initdb", "-D", FData, "-U", "holo", "--auth=scram-sha-256",
                   "--pwfile=" + pwfile, "-E", "UTF8", "--locale=C", "--no-sync"});
    std::filesystem::remove(pwfile);
    // A port found free may be taken before the server binds it: try again.
    for (int attempt = 0;; ++attempt) {
      FPort = FreePort();
      try {
        Start();
        break;
      } catch (const std::exception&) {
        if (attempt == 2) throw;
      }
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the guard is released and awaited
    // here.
    close(FGuardPipe);
    FGuardPipe = -1;
    waitpid(FGuard, nullptr, 0);
    throw;
  }
}

TPgCluster::~TPgCluster() {
  // The close must come before the wait, or both processes would wait for each other. After the
  // wait the guard has finished its cleanup.
  if (FGuardPipe >= 0) close(FGuardPipe);
  if (FGuard > 0) {
    while (waitpid(FGuard, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void TPgCluster::Start() {
  // Crash safety is switched off because the data is thrown away. The port comes from FPort, so a
  // start after Stop keeps earlier connection strings valid.
  const std::string opts = "-c port=" + std::to_string(FPort) + " -c listen_addresses=127.0.0.1" +
                           " -c unix_socket_directories=" + FDir +
                           " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=40"
                           // many clusters may run at once (one per test process): small
                           // buffers, and no segments in a possibly tiny /dev/shm
                           " -c shared_buffers=32MB -c dynamic_shared_memory_type=mmap";
  Run("starting the test server",
      {std::string(kBin) + "pg_ctl", "-D", FData, "-l", FDir + "/server.log", "-w", "-t", "30", "-o", opts, "start"});
  FRunning = true;
}

// Fast mode disconnects clients instead of waiting for them. The data folder stays, so Start can
// bring the same cluster back.
void TPgCluster::Stop() {
  Run("stopping the test server", {std::string(kBin) + "pg_ctl", "-D", FData, "-m", "fast", "-w", "-t", "30", "stop"});
  FRunning = false;
}

std::string TPgCluster::ConnInfoWithPassword(const std::string& password) const {
  // The password is not quoted, so one with spaces would break the string; the generated hex
  // digits need no quoting.
  return "host=127.0.0.1 port=" + std::to_string(FPort) + " user=holo dbname=postgres password=" + password;
}

std::string TPgCluster::ConnInfo() const { return ConnInfoWithPassword(FPassword); }

std::string SharedPgConnInfo() {
  // A non-empty variable wins and no server is started. Otherwise one cluster serves the whole
  // process until it exits, and if creating it throws, the next call tries again.
  if (const char* given = std::getenv("HOLO_PG_CONNINFO"); given && *given) return given;
  static std::unique_ptr<TPgCluster> cluster;
  if (!cluster) cluster = std::make_unique<TPgCluster>();
  return cluster->ConnInfo();
}

}  // namespace holo::testing
