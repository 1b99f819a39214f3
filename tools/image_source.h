// An image file's bytes, read where they are wanted: from memory, or from a
// regular file's descriptor a piece at a time, so that checking and
// decoding a large file never holds it whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

class ImageSource {
 public:
  explicit ImageSource(std::span<const std::uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}
  // `size` bytes of a regular file, read with pread: the descriptor stays
  // the caller's.
  ImageSource(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  std::uint64_t size() const { return size_; }
  // `count` bytes from `at` (fewer where the file ends), in memory's own
  // bytes or in `buffer`'s. A file that cannot be read, or that ends before
  // its size, gives fewer and is marked failed.
  std::span<const std::uint8_t> Read(std::uint64_t at, std::size_t count,
                                     std::vector<std::uint8_t>& buffer) const;
  // Whether a read came short, and why in words.
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  std::span<const std::uint8_t> bytes_;
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
  mutable std::string failure_;
};

}  // namespace tools
