// ByteQueue: a first-in first-out run of bytes, the shape of both the receive buffer and the
// transmit queue. Appending and taking from the front cost amortised O(1) per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteQueue {
 public:
  std::size_t Size() const { return bytes_.size() - head_; }
  bool Empty() const { return Size() == 0; }
  const std::uint8_t* Front() const { return bytes_.data() + head_; }

  void Append(const std::uint8_t* data, std::size_t count) {
    bytes_.insert(bytes_.end(), data, data + count);
  }
  void Append(std::uint8_t byte) { bytes_.push_back(byte); }
  // Removes count bytes (at most Size()) from the front.
  void Drop(std::size_t count);
  void Clear() {
    bytes_.clear();
    head_ = 0;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0;
};

inline void ByteQueue::Drop(std::size_t count) {
  head_ += count < Size() ? count : Size();
  if (head_ == bytes_.size()) {
    Clear();
  } else if (head_ >= 4096 && head_ * 2 >= bytes_.size()) {
    // Moving the live half down keeps the storage within twice what is held.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}
