/*
 * Hands out length-prefixed text blocks, taking each from the heap when it is above MaxListed,
 * else from the free list of exactly its size, else from the front of the current chunk. Free
 * works out the size again from the stored length, so that length must stay unchanged while a
 * block is in use.
 */
#include "xmltree/NodePathStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace holo {

char* TNodePathStore::Make(std::string_view Value) {
  // Five characters need 4 + 5 = 9 bytes, rounded up to 16, which belongs to FFree[2].
  const std::size_t bytes = BlockBytes(Value.size());
  char* block;
  if (bytes > MaxListed) {
    block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) throw std::bad_alloc();
    FLargeBytes += bytes;
  } else if (char*& head = FFree[bytes / Granule]; head != nullptr) {
    block = head;
    // A free block's first bytes hold the link to the next one, which becomes the new head.
    std::memcpy(&head, block, sizeof head);
  } else {
    block = Carve(bytes);
  }
  const auto n = static_cast<std::uint32_t>(Value.size());
  std::memcpy(block, &n, sizeof n);
  std::memcpy(block + sizeof n, Value.data(), Value.size());
  return block;
}

char* TNodePathStore::Carve(std::size_t Bytes) {
  if (static_cast<std::size_t>(FEnd - FNext) < Bytes) {
    FChunks.reserve(FChunks.size() + 1);  // nothing is taken when this fails
    char* chunk = static_cast<char*>(std::malloc(ChunkBytes));
    if (chunk == nullptr) throw std::bad_alloc();
    // the rest of the old chunk goes to the lists, so nothing is lost
    while (static_cast<std::size_t>(FEnd - FNext) >= Granule) {
      // 600 leftover bytes, for example, become blocks of 256, 256 and 88.
      const std::size_t rest =
          std::min<std::size_t>(static_cast<std::size_t>(FEnd - FNext) & ~(Granule - 1), MaxListed);
      char*& head = FFree[rest / Granule];
      std::memcpy(FNext, &head, sizeof head);
      head = FNext;
      FNext += rest;
    }
    // Cannot throw after the reserve above, so the new chunk cannot leak here.
    FChunks.push_back(chunk);
    FChunkBytes += ChunkBytes;
    FNext = chunk;
    FEnd = chunk + ChunkBytes;
  }
  char* block = FNext;
  FNext += Bytes;
  return block;
}

void TNodePathStore::Free(char* Block) noexcept {
  if (Block == nullptr) return;
  std::uint32_t n;
  std::memcpy(&n, Block, sizeof n);
  const std::size_t bytes = BlockBytes(n);
  if (bytes > MaxListed) {
    FLargeBytes -= bytes;
    std::free(Block);
    return;
  }
  char*& head = FFree[bytes / Granule];
  std::memcpy(Block, &head, sizeof head);
  head = Block;
}

void TNodePathStore::ReleaseAll() noexcept {
  for (char* chunk : FChunks) std::free(chunk);
  FChunks.clear();
  FNext = FEnd = nullptr;
  // These lists point into the chunks just freed.
  for (char*& head : FFree) head = nullptr;
  FChunkBytes = 0;
}

}  // namespace holo
