// Case-insensitive file look-up, copy and delete.
#include "platform/files.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_without_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string resolve_name(const std::string& name) {
  if (name.empty()) return name;
  std::error_code ec;
  const fs::path p(name);
  if (fs::exists(p, ec)) return name;
  const std::string leaf = p.filename().string();
  if (leaf.empty()) return name;
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::vector<std::string> matches;
  // The C library's directory reading: the library's iterator ends the process when it cannot
  // allocate, where this one lets the failure reach the caller.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
  if (!listing) return name;
  while (const dirent* e = readdir(listing.get())) {
    const std::string entry = e->d_name;
    if (same_without_case(entry, leaf)) matches.push_back(entry);
  }
  if (matches.empty()) return name;
  std::sort(matches.begin(), matches.end());
  return p.has_parent_path() ? (p.parent_path() / matches.front()).string() : matches.front();
}

bool copy_file_overwrite(const std::string& from, const std::string& to) {
  std::error_code ec;
  const std::string source = resolve_name(from);
  const std::string target = resolve_name(to);
  // A file copied onto itself (also under a name that differs in case) is refused: the caller
  // would go on to change or delete what it takes for a copy.
  if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) return false;
  return fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool delete_file(const std::string& name) {
  std::error_code ec;
  const std::string target = resolve_name(name);
  fs::remove(target, ec);
  return !ec;
}

bool open_for_reading(std::ifstream& stream, const std::string& name) {
  stream.open(resolve_name(name), std::ios::in | std::ios::binary);
  return stream.is_open();
}

bool file_exists(const std::string& name) {
  std::error_code ec;
  return fs::exists(resolve_name(name), ec);
}

bool write_file_whole(const std::string& name, const std::string& text) {
  const std::string temporary = name + ".tmp";
  std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out.is_open()) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  std::error_code ec;
  if (!out.fail()) {
    fs::rename(temporary, name, ec);
    if (!ec) return true;
  }
  fs::remove(temporary, ec);
  return false;
}

}  // namespace platform
