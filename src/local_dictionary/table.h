#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace local_dict {

// One array of the dictionary's index: owned while it is built in memory, or read in place
// from a mapped index file. Readers see the same span either way.
template <class T, class Alloc = std::allocator<T>>
class Table {
 public:
  using Vector = std::vector<T, Alloc>;

  Table() = default;
  // Elements of a mapping that outlives the table.
  static Table view(std::span<const T> elements) {
    Table t;
    t._view = elements;
    t._viewed = true;
    return t;
  }

  // The vector to fill while building; a viewed table is never changed.
  Vector& owned() { return _owned; }
  bool viewed() const { return _viewed; }

  std::span<const T> span() const { return _viewed ? _view : std::span<const T>(_owned.data(), _owned.size()); }
  const T* data() const { return _viewed ? _view.data() : _owned.data(); }
  std::size_t size() const { return _viewed ? _view.size() : _owned.size(); }
  bool empty() const { return size() == 0; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  const T& operator[](std::size_t i) const { return data()[i]; }
  std::size_t owned_bytes() const { return _owned.capacity() * sizeof(T); }

 private:
  Vector _owned;
  std::span<const T> _view;
  bool _viewed = false;
};

}  // namespace local_dict
