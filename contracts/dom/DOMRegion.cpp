#include "contracts/dom/DOMRegion.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace holo {

namespace {
constexpr std::size_t RangeBytes = std::size_t(1) << 35;  // 2^32 links of 8 bytes
constexpr std::size_t MinRangeBytes = std::size_t(1) << 26;
constexpr std::size_t ResidentSlabs = (16u << 20) / TDOMRegion::SlabSize;  // given back, kept as they are
constexpr std::size_t PrepareSlabs = 32;                                   // backed in one call

// Room for every slab ever cut, so that giving them all back cannot fail.
void MakeRoom(std::vector<char*>& v, std::size_t n) {
  if (v.capacity() < n) v.reserve(std::max<std::size_t>(n, 2 * v.capacity()));
}
}  // namespace

struct TRegionState {
  std::mutex lock;
  char* end = nullptr;          // of the reserved range
  char* fresh = nullptr;        // the untouched rest starts here
  std::size_t cut = 0;          // slabs ever cut from the fresh rest
  std::vector<char*> resident;  // given back, memory kept
  std::vector<char*> released;  // given back, memory returned to the system
  std::vector<char*> ready;     // backed by memory, never handed out or handed out again
  std::vector<void*> cells;     // free document cells
  char* cellNext = nullptr;
  char* cellEnd = nullptr;
  std::size_t cellsCut = 0;
  std::size_t inUse = 0;

  static TRegionState& Get() {
    static TRegionState state;
    return state;
  }
};

void TDOMRegion::Reserve(TRegionState& State) {
  // Address space only: no access, nothing backed or charged until a batch
  // of slabs is cut from it. Where the whole range cannot be had (a limit on
  // address space), a smaller one serves. The first slab is never handed
  // out, so that link 0 means null.
  State.ready.reserve(PrepareSlabs);  // a batch never grows it
  std::size_t bytes = RangeBytes;
  void* range = MAP_FAILED;
  for (; bytes >= MinRangeBytes; bytes /= 2) {
    range = mmap(nullptr, bytes + SlabSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range != MAP_FAILED) break;
  }
  if (range == MAP_FAILED) throw std::bad_alloc();
  // Huge pages measured slower for a big load: their first touch clears 2 MB
  // at once, and that cost varied widely from load to load where small
  // pages cost the same every time.
  madvise(range, bytes + SlabSize, MADV_NOHUGEPAGE);
  const auto start = reinterpret_cast<std::uintptr_t>(range);
  const std::uintptr_t aligned = (start + SlabSize - 1) & ~(std::uintptr_t(SlabSize) - 1);
  FBase = reinterpret_cast<char*>(aligned);
  State.fresh = FBase + SlabSize;
  State.end = FBase + bytes;
}

char* TDOMRegion::TakeSlab() {
  TRegionState& state = TRegionState::Get();
  std::lock_guard guard(state.lock);
  return TakeSlabLocked(state);
}

char* TDOMRegion::TakeSlabLocked(TRegionState& State) {
  if (!FBase) Reserve(State);
  if (State.ready.empty() && State.resident.empty()) Prepare(State);
  std::vector<char*>& from = !State.resident.empty() ? State.resident : State.ready;
  char* slab = from.back();
  from.pop_back();
  State.inUse += SlabSize;
  return slab;
}

void TDOMRegion::Prepare(TRegionState& State) {
  // A batch of slabs whose pages are not backed: released ones first, then
  // fresh ones. The system backs the whole batch in one call instead of one
  // page fault per 4 KB page on first write.
  std::vector<char*>& batch = State.ready;
  while (batch.size() < PrepareSlabs && !State.released.empty()) {
    batch.push_back(State.released.back());
    State.released.pop_back();
  }
  if (batch.empty()) {
    const std::size_t n = std::min<std::size_t>(PrepareSlabs, (State.end - State.fresh) / SlabSize);
    if (n == 0) throw std::bad_alloc();
    MakeRoom(State.resident, std::min(State.cut + n, ResidentSlabs));
    MakeRoom(State.released, State.cut + n);
    if (mprotect(State.fresh, n * SlabSize, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
    for (std::size_t i = n; i-- > 0;) batch.push_back(State.fresh + i * SlabSize);  // taken from the back: in order
    State.fresh += n * SlabSize;
    State.cut += n;
  }
  std::sort(batch.begin(), batch.end(), std::greater<>());
  for (std::size_t i = 0; i < batch.size();) {
    std::size_t j = i + 1;
    while (j < batch.size() && batch[j] == batch[j - 1] - SlabSize) ++j;
    // where the system cannot do this, the pages fault in as they are written
    madvise(batch[j - 1], (j - i) * SlabSize, MADV_POPULATE_WRITE);
    i = j;
  }
}

void TDOMRegion::GiveSlabs(char** Slabs, std::size_t Count) noexcept {
  TRegionState& state = TRegionState::Get();
  std::size_t kept;
  {
    std::lock_guard guard(state.lock);
    kept = std::min(Count, ResidentSlabs - state.resident.size());
    state.resident.insert(state.resident.end(), Slabs, Slabs + kept);  // within the room made
    state.inUse -= Count * SlabSize;
  }
  // the rest goes back to the system in runs of neighbouring slabs
  char** rest = Slabs + kept;
  const std::size_t n = Count - kept;
  std::sort(rest, rest + n);
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && rest[j] == rest[j - 1] + SlabSize) ++j;
    madvise(rest[i], (j - i) * SlabSize, MADV_DONTNEED);
    i = j;
  }
  std::lock_guard guard(state.lock);
  state.released.insert(state.released.end(), rest, rest + n);  // within the room made
}

void* TDOMRegion::TakeCell() {
  TRegionState& state = TRegionState::Get();
  std::lock_guard guard(state.lock);
  if (!state.cells.empty()) {
    void* cell = state.cells.back();
    state.cells.pop_back();
    return cell;
  }
  if (state.cells.capacity() < state.cellsCut + 1)  // so that giving them all back cannot fail
    state.cells.reserve(std::max<std::size_t>(state.cellsCut + 1, 2 * state.cells.capacity()));
  if (state.cellNext == state.cellEnd) {
    // cells stay in the pool for the process's life
    char* slab = TakeSlabLocked(state);
    state.inUse -= SlabSize;  // not a document's memory
    state.cellNext = slab;
    state.cellEnd = slab + SlabSize;
  }
  void* cell = state.cellNext;
  state.cellNext += CellSize;
  ++state.cellsCut;
  return cell;
}

void TDOMRegion::GiveCell(void* Cell) noexcept {
  TRegionState& state = TRegionState::Get();
  std::lock_guard guard(state.lock);
  state.cells.push_back(Cell);  // room was made when the cell was cut
}

std::size_t TDOMRegion::BytesInUse() noexcept {
  TRegionState& state = TRegionState::Get();
  std::lock_guard guard(state.lock);
  return state.inUse;
}

std::size_t TDOMRegion::SlabsCut() noexcept {
  TRegionState& state = TRegionState::Get();
  std::lock_guard guard(state.lock);
  return state.cut;
}

}  // namespace holo
