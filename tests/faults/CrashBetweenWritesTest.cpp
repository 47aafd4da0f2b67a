// A crash between writes: a child process writes to an SQLite file through
// the dataset (each write one transaction of the connection: a new log row
// and the counter row that says how many there are) and is killed with
// SIGKILL at a random moment. After every kill the file opens again, passes
// PRAGMA integrity_check, and holds exactly the first k writes, where k is
// at least the number the child had seen committed and at most one more
// (the write under way may have committed just before the kill). The next
// child goes on from there, so recovery is tried again and again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "contracts/data/SqliteConnection.h"
#include "contracts/data/SqliteDataSet.h"
#include "tests/support/FileFaults.h"

namespace holo::testing {
namespace {

// The payload of write i: its length varies up to a few pages, so that
// writes span overflow pages too.
std::string Payload(long i) {
  const std::size_t n = static_cast<std::size_t>((i * 7919) % 5000 + 1);
  std::string s(n, 'a');
  for (std::size_t k = 0; k < n; ++k) s[k] = static_cast<char>('a' + (i + static_cast<long>(k)) % 26);
  return s;
}

// The child: writes from First on, reporting each committed write on the pipe.
[[noreturn]] void WriteUntilKilled(const std::string& file, long first, int out) {
  try {
    TSqliteConnection conn;
    conn.SetDatabaseName(file);
    conn.Open();
    TSqliteDataSet log;
    log.SetConnection(&conn);
    log.SetTableName("log");
    log.Open();
    TSqliteDataSet counter;
    counter.SetConnection(&conn);
    counter.SetTableName("counter");
    counter.Open();
    for (long i = first;; ++i) {
      conn.StartTransaction();
      log.Append();
      log.FieldByName("seq")->SetAsLargeInt(i);
      log.FieldByName("payload")->SetAsString(Payload(i));
      log.Post();
      counter.Edit();
      counter.FieldByName("n")->SetAsLargeInt(i);
      counter.Post();
      conn.Commit();
      if (::write(out, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(3);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child: %s\n", e.what());
  }
  ::_exit(2);
}

TEST(CrashBetweenWrites, EveryKillLeavesASoundFileWithACommittedPrefix) {
  TScratchDir dir;
  const std::string file = dir / "log.db";
  {
    TSqliteConnection setup;
    setup.SetDatabaseName(file);
    setup.Open();
    setup.ExecSQL(
        "CREATE TABLE log (seq INTEGER PRIMARY KEY, payload TEXT NOT NULL);"
        "CREATE TABLE counter (id INTEGER PRIMARY KEY, n INTEGER NOT NULL); INSERT INTO counter VALUES (1, 0);");
  }
  std::mt19937 random(20261224);  // fixed: a failing round can be replayed
  constexpr int kRounds = 25;
  long stored = 0, kills = 0, inFlightCommitted = 0;
  for (int round = 0; round < kRounds; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      WriteUntilKilled(file, stored + 1, fds[1]);
    }
    ::close(fds[1]);
    // let it write for a random while (a few writes to a few dozen), then kill it
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(std::uniform_int_distribution<int>(500, 40000)(random));
    long committed = stored;
    while (std::chrono::steady_clock::now() < until) ::usleep(100);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    long seen = 0;
    while (::read(fds[0], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen)) committed = seen;
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself (status " << status << ") in round " << round;
    ++kills;

    // the file opens (rolling a hot journal back) and is sound
    SCOPED_TRACE("round " + std::to_string(round));
    TSqliteConnection check;
    check.SetDatabaseName(file);
    ASSERT_NO_THROW(check.Open());
    // a pragma is not a query of rows the dataset accepts: ask SQLite itself
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(check.Handle(), "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);

    // exactly the first k writes, k the committed count or one more
    TSqliteDataSet log;
    log.SetConnection(&check);
    log.SetSQL("SELECT seq, payload FROM log ORDER BY seq");
    log.Open();
    long k = 0;
    for (; !log.Eof(); log.Next()) {
      ++k;
      ASSERT_EQ(log.FieldByName("seq")->AsLargeInt(), k) << "a gap in the log";
      ASSERT_EQ(log.FieldByName("payload")->AsString(), Payload(k)) << "write " << k << " is damaged";
    }
    EXPECT_GE(k, committed) << "a committed write was lost";
    EXPECT_LE(k, committed + 1) << "a write that was never made appeared";
    TSqliteDataSet counter;
    counter.SetConnection(&check);
    counter.SetTableName("counter");
    counter.Open();
    EXPECT_EQ(counter.FieldByName("n")->AsLargeInt(), k) << "half a transaction is in the file";
    inFlightCommitted += k == committed + 1;
    stored = k;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(stored, kRounds) << "the writers hardly wrote";
  std::printf("crash between writes: %ld kills, %ld writes kept in all, %ld kills came after a commit not yet reported\n",
              kills, stored, inFlightCommitted);
  ::testing::Test::RecordProperty("kills", static_cast<int>(kills));
}

}  // namespace
}  // namespace holo::testing
