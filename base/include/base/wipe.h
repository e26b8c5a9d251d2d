// Wiping secrets (passwords, keys, decrypted bytes) from memory before it is
// released, with stores the compiler keeps although the bytes are dead
// afterwards.
#ifndef WENDREL_BASE_WIPE_H_
#define WENDREL_BASE_WIPE_H_

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace wendrel::base {

// Overwrites `size` bytes at `data` with zeros. Never left out as a dead
// store, also when the memory is freed right after.
void WipeBytes(void* data, std::size_t size) noexcept;

// An allocator that wipes every block before `Inner` frees it, so that the
// bytes left behind when a container grows or goes are zeros. For containers
// without a buffer inside the object (std::vector): a short std::string keeps
// its bytes in the object itself, where no allocator sees them.
//
// Declared in a namespace of its own: containers that use it would otherwise
// draw base's functions into every unqualified call on them.
namespace wiping {

template <class T, class Inner = std::allocator<T>>
class WipingAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = typename std::allocator_traits<
      Inner>::propagate_on_container_copy_assignment;
  using propagate_on_container_move_assignment = typename std::allocator_traits<
      Inner>::propagate_on_container_move_assignment;
  using propagate_on_container_swap =
      typename std::allocator_traits<Inner>::propagate_on_container_swap;
  using is_always_equal =
      typename std::allocator_traits<Inner>::is_always_equal;
  template <class U>
  struct rebind {
    using other = WipingAllocator<
        U, typename std::allocator_traits<Inner>::template rebind_alloc<U>>;
  };

  WipingAllocator() = default;
  explicit WipingAllocator(const Inner& inner) : inner_(inner) {}
  template <class U, class I>
  WipingAllocator(const WipingAllocator<U, I>& other) noexcept  // NOLINT
      : inner_(other.inner()) {}

  T* allocate(std::size_t n) {
    return std::allocator_traits<Inner>::allocate(inner_, n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    WipeBytes(p, n * sizeof(T));
    std::allocator_traits<Inner>::deallocate(inner_, p, n);
  }
  const Inner& inner() const noexcept { return inner_; }

  template <class U, class I>
  bool operator==(const WipingAllocator<U, I>& other) const noexcept {
    return inner_ == other.inner();
  }

 private:
  [[no_unique_address]] Inner inner_;
};

}  // namespace wiping

using wiping::WipingAllocator;

// A text for passwords and keys. Its bytes (the whole capacity) are wiped by
// Wipe, by Assign, before its storage is released on destruction, and when
// it grows: growing copies into a new buffer and wipes the old one, so no
// copy is left behind in freed memory or in the object itself. Moving hands
// the text over and wipes the source. `Allocator` only provides the storage.
template <class Allocator = std::allocator<char>>
class BasicSecretText {
 public:
  BasicSecretText() = default;
  explicit BasicSecretText(const Allocator& allocator) : text_(allocator) {}
  explicit BasicSecretText(std::string_view text) { Assign(text); }
  ~BasicSecretText() { Wipe(); }
  BasicSecretText(const BasicSecretText&) = delete;
  BasicSecretText& operator=(const BasicSecretText&) = delete;
  BasicSecretText(BasicSecretText&& other) noexcept
      : text_(other.text_.get_allocator()) {
    TakeFrom(other);
  }
  BasicSecretText& operator=(BasicSecretText&& other) noexcept {
    if (this != &other) {
      Wipe();
      TakeFrom(other);
    }
    return *this;
  }

  void Assign(std::string_view text) {
    Wipe();
    Reserve(text.size());
    text_.assign(text.data(), text.size());
  }
  // Room for `capacity` bytes, so that appending up to there never moves
  // the text.
  void Reserve(std::size_t capacity) {
    if (capacity > text_.capacity()) {
      Grow(capacity);
    }
  }
  void Append(char c) {
    if (text_.size() == text_.capacity()) {
      Grow(std::max<std::size_t>(2 * text_.capacity(), 32));
    }
    text_.push_back(c);
  }
  void PopBack() noexcept {
    if (!text_.empty()) {
      text_.back() = '\0';
      text_.pop_back();
    }
  }
  // The whole storage: the capacity and the place of the final NUL.
  void Wipe() noexcept {
    WipeBytes(text_.data(), text_.capacity() + 1);
    text_.clear();
  }

  bool empty() const noexcept { return text_.empty(); }
  std::size_t size() const noexcept { return text_.size(); }
  std::size_t capacity() const noexcept { return text_.capacity(); }
  const char* c_str() const noexcept { return text_.c_str(); }
  std::string_view view() const noexcept { return text_; }

 private:
  using String = std::basic_string<char, std::char_traits<char>, Allocator>;

  void Grow(std::size_t capacity) {
    String bigger(text_.get_allocator());
    bigger.reserve(capacity);
    bigger.assign(text_.data(), text_.size());
    Wipe();
    // This text is empty now: the exchange leaves no copy of the bytes.
    text_.swap(bigger);
  }

  // Takes the text of `other` while this one is empty: copied when it fits
  // (a short text lives inside the object, where an exchange would pass it
  // through a temporary), else by exchanging the buffers. `other` ends empty
  // and wiped.
  void TakeFrom(BasicSecretText& other) noexcept {
    if (other.text_.size() <= text_.capacity()) {
      text_.assign(other.text_.data(), other.text_.size());
    } else {
      text_.swap(other.text_);
    }
    other.Wipe();
  }

  String text_;
};

using SecretText = BasicSecretText<>;

}  // namespace wendrel::base

#endif  // WENDREL_BASE_WIPE_H_
