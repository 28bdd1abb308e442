// The up-down controls of a parameter dialog as data: each has its number, its range and the
// position the dialog shows; a position is always kept within the range.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace tvm {

struct UpDownRange {
  int min = 0;
  int max = 0;
};

struct UpDown {
  int id;
  UpDownRange range;
  int position;
};

template <size_t N>
class UpDowns {
 public:
  explicit UpDowns(const std::array<UpDown, N>& items) : items_(items) {}

  UpDown* Find(int id) {
    for (UpDown& u : items_)
      if (u.id == id) return &u;
    return nullptr;
  }
  const UpDown* Find(int id) const { return const_cast<UpDowns*>(this)->Find(id); }
  // Sets the position of `id`, clamped to its range; nothing for an unknown number.
  void Set(int id, int value) {
    if (UpDown* u = Find(id)) u->position = std::clamp(value, u->range.min, u->range.max);
  }

 private:
  std::array<UpDown, N> items_;
};

}  // namespace tvm
