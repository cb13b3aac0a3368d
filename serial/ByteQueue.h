// ByteQueue: a first-in first-out run of bytes, the shape of both the receive store and the
// transmit queue.
//
// The bytes live in fixed chunks of kChunkSize mapped from the system one by one, so the memory a
// queue holds stays within one chunk (plus one spare) of what it holds in bytes, however large
// it grows, and a drained chunk goes back to the system at once instead of lingering in the
// heap. Appending and taking from the front cost O(1) per byte; nothing is ever moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

class ByteQueue {
 public:
  static constexpr std::size_t kChunkSize = 64 * 1024;

  ByteQueue() = default;
  ~ByteQueue();
  ByteQueue(const ByteQueue&) = delete;
  ByteQueue& operator=(const ByteQueue&) = delete;

  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // The waiting bytes at the front that lie together in memory (at most kChunkSize; empty when
  // the queue is).
  std::span<const std::uint8_t> FrontRun() const;

  // Throws std::bad_alloc when the system gives no more memory; the bytes appended before stay.
  void Append(const std::uint8_t* data, std::size_t count);
  void Append(std::uint8_t byte) { Append(&byte, 1); }
  // Copies up to count bytes from the front into out and removes them; the number taken.
  std::size_t Take(std::uint8_t* out, std::size_t count);
  // Removes count bytes (at most Size()) from the front.
  void Drop(std::size_t count);
  // Empties the queue and gives all of its memory back to the system.
  void Clear();
  // The memory the queue holds now, spare chunk included.
  std::size_t HeldBytes() const { return (chunks_.size() + (spare_ != nullptr)) * kChunkSize; }

 private:
  std::uint8_t* NewChunk();
  void Release(std::uint8_t* chunk);

  std::deque<std::uint8_t*> chunks_;
  std::uint8_t* spare_ = nullptr;  // one drained chunk kept, so a trickle maps nothing per byte
  std::size_t head_ = 0;           // offset of the first byte in chunks_.front()
  std::size_t size_ = 0;
};
