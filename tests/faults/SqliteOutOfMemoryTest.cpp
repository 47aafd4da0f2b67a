// SQLite running out of memory while the dataset reads a table: every
// allocation SQLite makes during the open fails once in turn. The open
// either fails with a clear error and leaves the dataset closed, or reads
// every value exactly, also the values SQLite converts to hand out their
// text; never a value read as empty because its text could not be made.
// Its own binary, since SQLite's allocator is set once per process.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "contracts/framework/Exceptions.h"
#include "contracts/framework/ScopeGuard.h"

namespace holo::testing {
namespace {

sqlite3_mem_methods DefaultMemory;
long Countdown = -1;  // below 0: nothing fails; 0: the next allocation fails

bool FailNow() { return Countdown >= 0 && Countdown-- == 0; }
void* FailingMalloc(int Bytes) { return FailNow() ? nullptr : DefaultMemory.xMalloc(Bytes); }
void* FailingRealloc(void* P, int Bytes) { return FailNow() ? nullptr : DefaultMemory.xRealloc(P, Bytes); }

// Before SQLite starts: its allocator with failures on demand, and no
// per-connection lookaside, so that small allocations reach it too.
const bool Installed = [] {
  sqlite3_config(SQLITE_CONFIG_GETMALLOC, &DefaultMemory);
  sqlite3_mem_methods failing = DefaultMemory;
  failing.xMalloc = FailingMalloc;
  failing.xRealloc = FailingRealloc;
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &failing) == SQLITE_OK &&
         sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0) == SQLITE_OK;
}();

TEST(SqliteOutOfMemory, EveryFailedAllocationOfAReadFailsTheReadOrLeavesItExact) {
  ASSERT_TRUE(Installed);
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / ("holo-oom-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(file);
  TScopeGuard removeFile([&] { std::filesystem::remove(file); });
  TSqliteConnection conn;
  conn.SetDatabaseName(file.string());
  conn.Open();
  // values that SQLite must convert to hand out their text: a REAL and a
  // text in an INTEGER column are kept as stored
  conn.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, name TEXT, data BLOB);"
               "INSERT INTO t VALUES (1, 1, 'alpha', x'00ff'), (2, 'x7', 'beta', x''), (3, 1.5, '', NULL)");
  TSqliteDataSet ds;
  ds.SetConnection(&conn);
  ds.SetTableName("t");
  int failures = 0;
  bool exact = false;
  for (long step = 0; step < 10000 && !exact; ++step) {
    SCOPED_TRACE("allocation " + std::to_string(step) + " fails");
    Countdown = step;
    try {
      ds.Open();
      const bool injected = Countdown < 0;
      Countdown = -1;
      ASSERT_EQ(ds.RecordCount(), 3);
      std::vector<std::string> seen;
      for (ds.First(); !ds.Eof(); ds.Next())
        seen.push_back(ds.FieldByName("n")->AsString() + "|" + ds.FieldByName("name")->AsString() + "|" +
                       std::to_string(ds.FieldByName("data")->AsString().size()));
      EXPECT_EQ(seen, (std::vector<std::string>{"1|alpha|2", "x7|beta|0", "1.5||0"}));
      ds.Close();
      exact = !injected;  // a read in which nothing failed ends the walk
    } catch (const EDatabaseError& e) {
      Countdown = -1;
      ++failures;
      EXPECT_FALSE(ds.Active());
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
  Countdown = -1;
  EXPECT_TRUE(exact) << "the read never got through";
  EXPECT_GT(failures, 0) << "no allocation of the read was made to fail";
}

}  // namespace
}  // namespace holo::testing
