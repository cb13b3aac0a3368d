// The chunked byte queue.
#include "serial/ByteQueue.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

// Keeps bytes in order across separately mapped chunks, with the write position derived from head_
// + size_. Append fills the last chunk before adding another; Take copies runs out and has Drop
// release drained chunks. NewChunk hands out the spare kept by Release before it maps memory.
ByteQueue::~ByteQueue() {
  Clear();
}

std::uint8_t* ByteQueue::NewChunk() {
  if (spare_ != nullptr) return std::exchange(spare_, nullptr);
  void* memory =
      mmap(nullptr, kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(memory);
}

void ByteQueue::Release(std::uint8_t* chunk) {
  if (spare_ == nullptr) {
    spare_ = chunk;
  } else {
    munmap(chunk, kChunkSize);
  }
}

std::span<const std::uint8_t> ByteQueue::FrontRun() const {
  if (size_ == 0) return {};
  return {chunks_.front() + head_, std::min(size_, kChunkSize - head_)};
}

void ByteQueue::Append(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const std::size_t tail = (head_ + size_) % kChunkSize;
    // With head_ 65000 and size_ 536 the sum is 65536, exactly one chunk, so tail is 0 and another
    // is needed.
    if (tail == 0 && head_ + size_ == chunks_.size() * kChunkSize) chunks_.push_back(NewChunk());
    const std::size_t run = std::min(count, kChunkSize - tail);
    std::memcpy(chunks_.back() + tail, data, run);
    data += run;
    count -= run;
    size_ += run;
  }
}

std::size_t ByteQueue::Take(std::uint8_t* out, std::size_t count) {
  std::size_t taken = 0;
  while (taken < count && size_ > 0) {
    const std::span<const std::uint8_t> run = FrontRun();
    const std::size_t part = std::min(run.size(), count - taken);
    std::memcpy(out + taken, run.data(), part);
    // Must follow the copy, since Drop may unmap the chunk run points into.
    Drop(part);
    taken += part;
  }
  return taken;
}

void ByteQueue::Drop(std::size_t count) {
  count = std::min(count, size_);
  while (count > 0) {
    const std::size_t part = std::min(count, kChunkSize - head_);
    head_ += part;
    size_ -= part;
    count -= part;
    // An emptied queue gives up even a partly read chunk, so size_ 0 means no chunks and head_ 0.
    if (head_ == kChunkSize || size_ == 0) {
      Release(chunks_.front());
      chunks_.pop_front();
      head_ = 0;
    }
  }
}

void ByteQueue::Clear() {
  // Unmapped directly, because Release would keep one as the spare.
  for (std::uint8_t* chunk : chunks_) munmap(chunk, kChunkSize);
  chunks_.clear();
  if (spare_ != nullptr) munmap(spare_, kChunkSize);
  spare_ = nullptr;
  head_ = 0;
  size_ = 0;
}
