#pragma once
// A read-only name held once per process. Allele names are mostly one nucleotide or a short
// code shared by millions of alleles; each allele keeps a pointer to the one copy instead of a
// string of its own. Assigning a name points it at another copy, so no other holder changes.
// Copies are never freed: there are as many as distinct names, not as holders.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

class SharedName {
public:
  SharedName() : s_(intern(std::string_view())) {}
  SharedName(const std::string& s) : s_(intern(s)) {}  // NOLINT: stands for a string
  SharedName(const char* s) : s_(intern(s)) {}         // NOLINT
  SharedName& operator=(const std::string& s) {
    s_ = intern(s);
    return *this;
  }
  SharedName& operator=(const char* s) {
    s_ = intern(s);
    return *this;
  }

  operator const std::string&() const { return *s_; }  // NOLINT
  const std::string& str() const { return *s_; }
  std::size_t size() const { return s_->size(); }
  std::size_t length() const { return s_->size(); }
  bool empty() const { return s_->empty(); }
  const char* c_str() const { return s_->c_str(); }
  char operator[](std::size_t i) const { return (*s_)[i]; }
  std::string::const_iterator begin() const { return s_->begin(); }
  std::string::const_iterator end() const { return s_->end(); }

  // One copy per distinct text: equal names share it.
  friend bool operator==(const SharedName& a, const SharedName& b) { return a.s_ == b.s_; }
  friend bool operator==(const SharedName& a, const std::string& b) { return *a.s_ == b; }
  friend bool operator==(const SharedName& a, const char* b) { return *a.s_ == b; }
  friend bool operator<(const SharedName& a, const SharedName& b) { return *a.s_ < *b.s_; }
  friend std::ostream& operator<<(std::ostream& os, const SharedName& n) { return os << *n.s_; }

private:
  static const std::string* intern(std::string_view s);
  const std::string* s_;
};
