// The failing VFS: a wrapper file whose methods ask the fault plan first
// and call the real file's methods otherwise. The real file lives right
// after the wrapper in the memory SQLite allocates for each open file.
#include "tests/faults/FailingVfs.h"

#include <sqlite3.h>

#include <cstring>

namespace holo::testing {

namespace {

// The VFS that was the default before the shim took its place. Non-null also means that the shim
// is registered.
sqlite3_vfs* gBase = nullptr;
// Borrowed, not owned: the plan has to outlive its use here, or be replaced through UseFailingVfs
// first.
TFaultPlan* gPlan = nullptr;
sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;

// Base has to stay the first member, since SQLite passes a sqlite3_file pointer that Shim casts
// back to the wrapper.
struct TShimFile {
  sqlite3_file Base;  // pMethods = &gMethods
  // Adding 1 steps over one whole TShimFile, to the bytes that szOsFile reserves for the base
  // VFS's own file object.
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TShimFile* Shim(sqlite3_file* f) { return reinterpret_cast<TShimFile*>(f); }
// Asking the plan also counts a step, so each shim method asks once per call. Without a plan
// nothing is counted.
bool Fail(TFaultKind Kind) { return gPlan != nullptr && gPlan->ShouldFail(Kind); }

// Closing does not consult the plan, so the real file gives up its handle even in a run with an
// injected failure.
int ShimClose(sqlite3_file* f) { return Shim(f)->Real()->pMethods->xClose(Shim(f)->Real()); }
int ShimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
  if (Fail(fkRead)) return SQLITE_IOERR_READ;
  return Shim(f)->Real()->pMethods->xRead(Shim(f)->Real(), p, n, off);
}
int ShimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  // The plan is asked before the real method runs, so a failed write leaves the file's bytes as
  // they were; reads, truncates and syncs follow the same order.
  if (Fail(fkWrite)) return SQLITE_IOERR_WRITE;
  return Shim(f)->Real()->pMethods->xWrite(Shim(f)->Real(), p, n, off);
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (Fail(fkWrite)) return SQLITE_IOERR_TRUNCATE;
  return Shim(f)->Real()->pMethods->xTruncate(Shim(f)->Real(), size);
}
int ShimSync(sqlite3_file* f, int flags) {
  if (Fail(fkSync)) return SQLITE_IOERR_FSYNC;
  return Shim(f)->Real()->pMethods->xSync(Shim(f)->Real(), flags);
}
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Shim(f)->Real()->pMethods->xFileSize(Shim(f)->Real(), size);
}
int ShimLock(sqlite3_file* f, int level) { return Shim(f)->Real()->pMethods->xLock(Shim(f)->Real(), level); }
int ShimUnlock(sqlite3_file* f, int level) { return Shim(f)->Real()->pMethods->xUnlock(Shim(f)->Real(), level); }
int ShimCheckReservedLock(sqlite3_file* f, int* out) {
  return Shim(f)->Real()->pMethods->xCheckReservedLock(Shim(f)->Real(), out);
}
int ShimFileControl(sqlite3_file* f, int op, void* arg) {
  return Shim(f)->Real()->pMethods->xFileControl(Shim(f)->Real(), op, arg);
}
int ShimSectorSize(sqlite3_file* f) { return Shim(f)->Real()->pMethods->xSectorSize(Shim(f)->Real()); }
int ShimDeviceCharacteristics(sqlite3_file* f) {
  return Shim(f)->Real()->pMethods->xDeviceCharacteristics(Shim(f)->Real());
}

int ShimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  TShimFile* shim = Shim(f);
  shim->Base.pMethods = nullptr;
  // The base gets its own VFS pointer, not the shim's, because its methods may rely on fields of
  // their own structure.
  const int rc = gBase->xOpen(gBase, name, shim->Real(), flags, outFlags);
  // without methods SQLite does not call xClose; with them it always does
  if (shim->Real()->pMethods != nullptr) shim->Base.pMethods = &gMethods;
  return rc;
}
int ShimDelete(sqlite3_vfs*, const char* name, int syncDir) {
  // Counted as a write. In SQLite's DELETE journal mode, removing the rollback journal is what
  // commits a transaction, so a failure here can hit the commit itself.
  if (Fail(fkWrite)) return SQLITE_IOERR_DELETE;
  return gBase->xDelete(gBase, name, syncDir);
}
int ShimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gBase->xAccess(gBase, name, flags, out); }
int ShimFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return gBase->xFullPathname(gBase, name, n, out);
}
void* ShimDlOpen(sqlite3_vfs*, const char* name) { return gBase->xDlOpen(gBase, name); }
void ShimDlError(sqlite3_vfs*, int n, char* out) { gBase->xDlError(gBase, n, out); }
void (*ShimDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return gBase->xDlSym(gBase, h, sym); }
void ShimDlClose(sqlite3_vfs*, void* h) { gBase->xDlClose(gBase, h); }
int ShimRandomness(sqlite3_vfs*, int n, char* out) { return gBase->xRandomness(gBase, n, out); }
int ShimSleep(sqlite3_vfs*, int us) { return gBase->xSleep(gBase, us); }
int ShimCurrentTime(sqlite3_vfs*, double* out) { return gBase->xCurrentTime(gBase, out); }
int ShimGetLastError(sqlite3_vfs*, int n, char* out) { return gBase->xGetLastError(gBase, n, out); }
int ShimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return gBase->xCurrentTimeInt64(gBase, out); }

}  // namespace

void UseFailingVfs(TFaultPlan* Plan) {
  // Set before the early return, so a later call still swaps the plan. Fail reads gPlan on every
  // call, so the change also reaches files that are already open.
  gPlan = Plan;
  // A second pass would find the shim itself as the default VFS and store it in gBase, and every
  // forwarded call would then recurse without end.
  if (gBase != nullptr) return;
  gBase = sqlite3_vfs_find(nullptr);
  std::memset(&gMethods, 0, sizeof gMethods);
  // Version 1 also keeps SQLite from using the memory-mapped xFetch of version 3, whose page reads
  // would bypass ShimRead and go uncounted.
  gMethods.iVersion = 1;  // no shared memory: the rollback journal, as the product uses
  gMethods.xClose = ShimClose;
  gMethods.xRead = ShimRead;
  gMethods.xWrite = ShimWrite;
  gMethods.xTruncate = ShimTruncate;
  gMethods.xSync = ShimSync;
  gMethods.xFileSize = ShimFileSize;
  gMethods.xLock = ShimLock;
  gMethods.xUnlock = ShimUnlock;
  gMethods.xCheckReservedLock = ShimCheckReservedLock;
  gMethods.xFileControl = ShimFileControl;
  gMethods.xSectorSize = ShimSectorSize;
  gMethods.xDeviceCharacteristics = ShimDeviceCharacteristics;
  std::memset(&gVfs, 0, sizeof gVfs);
  // Version 2 is what makes SQLite look at xCurrentTimeInt64. The system call members belong to
  // version 3 and stay null.
  gVfs.iVersion = 2;
  // SQLite allocates this many bytes per open file, enough for the wrapper and the real file
  // behind it. With an 8-byte wrapper and a base size of 120, that is 128.
  gVfs.szOsFile = static_cast<int>(sizeof(TShimFile)) + gBase->szOsFile;
  gVfs.mxPathname = gBase->mxPathname;
  gVfs.zName = "holo-failing";
  gVfs.xOpen = ShimOpen;
  gVfs.xDelete = ShimDelete;
  gVfs.xAccess = ShimAccess;
  gVfs.xFullPathname = ShimFullPathname;
  gVfs.xDlOpen = ShimDlOpen;
  gVfs.xDlError = ShimDlError;
  gVfs.xDlSym = ShimDlSym;
  gVfs.xDlClose = ShimDlClose;
  gVfs.xRandomness = ShimRandomness;
  gVfs.xSleep = ShimSleep;
  gVfs.xCurrentTime = ShimCurrentTime;
  gVfs.xGetLastError = ShimGetLastError;
  gVfs.xCurrentTimeInt64 = ShimCurrentTimeInt64;
  // The 1 makes the shim the default, so connections opened afterwards without naming a VFS go
  // through it. SQLite keeps the pointer rather than a copy, which is why gVfs and gMethods have
  // static storage.
  sqlite3_vfs_register(&gVfs, 1);
}

}  // namespace holo::testing
