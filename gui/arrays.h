#pragma once
// Growable arrays of the group search: of pointers (optionally owning) and of values.
#include <algorithm>
#include <new>

#include "engine/core/errors.h"

template <class T>
class MY_TIArrayAsVector {
public:
  MY_TIArrayAsVector(int size = 10, int delta = 10)
      : capacity_(size + 1), initial_capacity_(size + 1), delta_(delta > 0 ? delta : 1) {
    items_ = allocate(capacity_);
    if (!items_) capacity_ = 0;
  }
  MY_TIArrayAsVector(const MY_TIArrayAsVector&) = delete;
  MY_TIArrayAsVector& operator=(const MY_TIArrayAsVector&) = delete;
  virtual ~MY_TIArrayAsVector() {
    if (owns_ && items_)
      for (int i = 0; i < count_; ++i) delete items_[i];
    delete[] items_;
  }

  void OwnsElements(int flag) { owns_ = flag; }
  int owns_elements() const { return owns_; }

  // The new count, or 0 when the array could not grow (it is then left empty).
  int Add(T* item) {
    if (count_ >= capacity_) {
      T** grown = allocate(capacity_ + delta_);
      if (!grown) {
        delete[] items_;
        items_ = nullptr;
        capacity_ = 0;
        count_ = 0;
        return 0;
      }
      for (int i = 0; i < count_; ++i) grown[i] = items_[i];
      delete[] items_;
      items_ = grown;
      capacity_ += delta_;
    }
    items_[count_++] = item;
    return count_;
  }

  // An index at or past the count but inside the capacity raises the count; one past the
  // capacity (or negative) yields a spare slot that holds nothing.
  T*& operator[](int i) {
    if (i >= 0 && i < count_) return items_[i];
    if (i >= 0 && i < capacity_) {
      count_ = i + 1;
      return items_[i];
    }
    spare_ = nullptr;
    return spare_;
  }

  // Puts item at position pos (0 .. count), moving the later ones up; the new count, or 0 when
  // the array could not grow (it is then left empty).
  int Insert(int pos, T* item) {
    if (pos < 0 || pos > count_) return count_;
    if (!Add(item)) return 0;
    std::copy_backward(items_ + pos, items_ + count_ - 1, items_ + count_);
    items_[pos] = item;
    return count_;
  }
  // Takes the element at pos out of the array (never deleting it), moving the later ones down.
  void Detach(int pos) {
    if (pos < 0 || pos >= count_) return;
    std::copy(items_ + pos + 1, items_ + count_, items_ + pos);
    items_[--count_] = nullptr;
  }

  int GetItemsInContainer() const { return count_; }
  int capacity() const { return capacity_; }
  // Slot i without raising the count; null past the count.
  T* at(int i) const { return i >= 0 && i < count_ ? items_[i] : nullptr; }

  void Flush() {
    if (owns_ && items_)
      for (int i = 0; i < count_; ++i) {
        delete items_[i];
        items_[i] = nullptr;
      }
    delete[] items_;
    items_ = allocate(initial_capacity_);
    capacity_ = items_ ? initial_capacity_ : 0;
    count_ = 0;
  }

private:
  // Slots start null, so that a slot reached by raising the count is never taken for an element.
  static T** allocate(int n) {
    if (n <= 0) return nullptr;
    return new (std::nothrow) T*[static_cast<unsigned>(n)]();
  }

  T** items_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;
  int initial_capacity_ = 0;
  int delta_ = 10;
  T* spare_ = nullptr;
  int owns_ = 1;
};

template <class T>
class MY_TArrayAsVector {
public:
  MY_TArrayAsVector(int size = 10, int delta = 10) : delta_(delta > 0 ? delta : 1) {
    items_ = new (std::nothrow) T[static_cast<unsigned>(size + 1)]();
    if (items_)
      capacity_ = size + 1;
    else
      E.error(MEMORY, "MY_TArrayAsVector<T>::MY_TArrayAsVector", Msg::not_enough_memory);
  }
  MY_TArrayAsVector(const MY_TArrayAsVector&) = delete;
  MY_TArrayAsVector& operator=(const MY_TArrayAsVector&) = delete;
  ~MY_TArrayAsVector() { delete[] items_; }

  // The new count; 0 when the array could not grow.
  int Add(const T& value) {
    if (count_ >= capacity_ && !Resize(capacity_ + delta_)) return 0;
    items_[count_++] = value;
    return count_;
  }

  int Resize(int n) {
    if (n <= 0) return 0;
    T* grown = new (std::nothrow) T[static_cast<unsigned>(n)]();
    if (!grown) return 0;
    const int keep = n < capacity_ ? n : capacity_;
    for (int i = 0; i < keep; ++i) grown[i] = items_[i];
    delete[] items_;
    items_ = grown;
    capacity_ = n;
    if (count_ > n) count_ = n;
    return 1;
  }

  // Outside the capacity a scratch value is handed out instead of memory past the array.
  T& operator[](int i) {
    if (i >= 0 && i < capacity_) return items_[i];
    scratch_ = T();
    return scratch_;
  }

  int GetItemsInContainer() const { return count_; }
  int capacity() const { return capacity_; }

private:
  T* items_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;
  int delta_ = 10;
  T scratch_{};
};
