#pragma once
// TPgCluster: a throwaway PostgreSQL cluster for tests and benchmarks.
//
// The constructor runs initdb into a fresh temporary folder and starts the
// server on a free port of 127.0.0.1 (as the unprivileged user "nobody" when
// the process runs as root, since the server refuses to run as root). The
// cluster belongs to this process: a guard process started beside it stops
// the server and removes the folder as soon as this process ends, however
// it ends (a failed assertion, an abort, a kill), and the destructor does
// the same at once. No other cluster is ever touched.
//
// SharedPgConnInfo() is what the suites connect to: HOLO_PG_CONNINFO when it
// is set (an existing server, see README.md), else one cluster started for
// the whole test process on first use.
#include <sys/types.h>

#include <string>
#include <vector>

namespace holo::testing {

class TPgCluster {
 public:
  TPgCluster();
  ~TPgCluster();
  TPgCluster(const TPgCluster&) = delete;
  TPgCluster& operator=(const TPgCluster&) = delete;

  // "host=127.0.0.1 port=... user=holo password=... dbname=postgres"
  std::string ConnInfo() const;
  // The same with another password (to test a refused login).
  std::string ConnInfoWithPassword(const std::string& password) const;
  int Port() const { return FPort; }

  // Stops the server (fast shutdown: open connections are cut) and starts it
  // again on the same port and data.
  void Stop();
  void Start();
  bool Running() const { return FRunning; }

 private:
  void Run(const std::string& what, const std::vector<std::string>& args) const;
  std::string FDir;
  std::string FData;
  std::string FPassword;
  int FPort = 0;
  bool FRunning = false;
  int FGuardPipe = -1;
  pid_t FGuard = -1;
};

std::string SharedPgConnInfo();

}  // namespace holo::testing
