#pragma once
// A read-only name held once per process. Allele names are mostly one nucleotide or a short
// code shared by millions of alleles; each allele keeps the 4-byte number of the one copy
// instead of a string of its own. Assigning a name gives it another number, so no other holder
// changes. Copies are never freed: there are as many as distinct names, not as holders.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

class SharedName {
public:
  SharedName() = default;
  SharedName(std::string_view s) : id_(intern(s)) {}   // NOLINT: stands for a string
  SharedName(const std::string& s) : id_(intern(s)) {}  // NOLINT
  SharedName(const char* s) : id_(intern(s)) {}         // NOLINT
  SharedName& operator=(const std::string& s) {
    id_ = intern(s);
    return *this;
  }
  SharedName& operator=(const SharedName&) = default;
  SharedName(const SharedName&) = default;
  SharedName& operator=(const char* s) {
    id_ = intern(s);
    return *this;
  }

  operator const std::string&() const { return text(id_); }  // NOLINT
  const std::string& str() const { return text(id_); }
  std::size_t size() const { return text(id_).size(); }
  std::size_t length() const { return size(); }
  bool empty() const { return id_ == 0; }
  const char* c_str() const { return text(id_).c_str(); }
  char operator[](std::size_t i) const { return text(id_)[i]; }
  std::string::const_iterator begin() const { return text(id_).begin(); }
  std::string::const_iterator end() const { return text(id_).end(); }

  // One number per distinct text: equal names have the same.
  friend bool operator==(const SharedName& a, const SharedName& b) { return a.id_ == b.id_; }
  friend bool operator==(const SharedName& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedName& a, const char* b) { return a.str() == b; }
  friend bool operator<(const SharedName& a, const SharedName& b) { return a.str() < b.str(); }
  friend std::ostream& operator<<(std::ostream& os, const SharedName& n) { return os << n.str(); }

  // The number standing for the name; 0 for the empty name.
  std::uint32_t id() const { return id_; }
  static SharedName from_id(std::uint32_t id) {
    SharedName n;
    n.id_ = id;
    return n;
  }

private:
  static std::uint32_t intern(std::string_view s);
  static const std::string& text(std::uint32_t id);
  // 0 is the empty name, 1 to 256 the one-character names, then the longer ones as met.
  std::uint32_t id_ = 0;
};
