// Ini files: parsing of lines into sections and key lines.
#include "platform/ini.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/files.h"

namespace platform {
namespace {

// Reads and rewrites ini files by loading the whole text into a vector of lines on each call, with
// nothing cached in between. read_lines splits the text, find_section gives the index range of a
// section's body, and key_line turns one line of that range into a trimmed key and an unquoted
// value. The readers walk the range and cut what they return to the budget. The writer changes or
// adds lines in the vector and then writes the whole file back.
struct KeyLine {
  std::string key;
  std::string value;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Callers trim first, so blanks inside the quotes survive: " a " in quotes keeps both of its
// blanks. The size test keeps a lone quote character from counting as both the opening and the
// closing one.
std::string unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

bool read_lines(const std::string& file, std::vector<std::string>& lines) {
  std::ifstream in;
  if (!open_for_reading(in, file)) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Left in place, the mark would stand before the "[" of a header on the first line, and
  // section_header would not recognise it.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::size_t start = 0;
  // A final newline adds no empty line, because start then equals the size: "a\n\nb\n" gives "a",
  // "" and "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// Section name of a header line "[name]", or false when the line is no header.
bool section_header(const std::string& raw, std::string& name) {
  const std::string line = trim(raw);
  if (line.empty() || line.front() != '[') return false;
  const std::size_t close = line.find(']');
  // For "[abc]" close is 4, so 3 characters are taken and anything after the bracket is ignored.
  // Without a "]" the rest of the line is the name.
  name = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// Splits at the first "=", so "a=b=c" gives the key "a" and the value "b=c". Use kl only after a
// true result: a line with an empty key has already overwritten it.
bool key_line(const std::string& raw, KeyLine& kl) {
  const std::string line = trim(raw);
  if (line.empty() || line.front() == ';') return false;
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  kl.key = trim(line.substr(0, eq));
  kl.value = unquote(trim(line.substr(eq + 1)));
  return !kl.key.empty();
}

// Index range [first, last) of the body of the first matching section; false when absent.
bool find_section(const std::vector<std::string>& lines, const std::string& section, std::size_t& first,
                  std::size_t& last) {
  std::string name;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!section_header(lines[i], name) || !same_without_case(name, section)) continue;
    first = i + 1;
    // The body ends at the next header, whatever its name, or at the end of the file. The scan
    // overwrites name, which is no longer needed once the section has matched.
    last = first;
    while (last < lines.size() && !section_header(lines[last], name)) ++last;
    return true;
  }
  return false;
}

}  // namespace

std::size_t ini_read_section(const std::string& file, const std::string& section, std::string& out,
                             std::size_t budget) {
  out.clear();
  std::vector<std::string> lines;
  std::size_t first = 0, last = 0;
  if (!read_lines(file, lines) || !find_section(lines, section, first, last)) return 0;
  std::string packed;
  KeyLine kl;
  for (std::size_t i = first; i < last; ++i) {
    if (!key_line(lines[i], kl)) continue;
    packed += kl.key + "=" + kl.value;
    // Appended as a char, since a "\0" literal would count as an empty C string and add nothing.
    packed += '\0';
  }
  if (packed.empty()) return 0;
  // The cut may fall inside an entry: "a=1" and "b=2" pack into 8 characters, and a budget of 8
  // leaves room for 6, ending after "b=". A budget below 2 leaves nothing.
  const std::size_t room = budget >= 2 ? budget - 2 : 0;
  if (packed.size() > room) packed.resize(room);
  out = packed;
  return out.size();
}

std::string ini_read_value(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& default_text, std::size_t budget) {
  std::vector<std::string> lines;
  std::size_t first = 0, last = 0;
  // The default passes through the same cut to the budget as a value found in the file.
  std::string result = default_text;
  if (read_lines(file, lines) && find_section(lines, section, first, last)) {
    KeyLine kl;
    for (std::size_t i = first; i < last; ++i) {
      if (key_line(lines[i], kl) && same_without_case(kl.key, key)) {
        // A key line with nothing after the "=" gives an empty text, not the default.
        result = kl.value;
        break;
      }
    }
  }
  const std::size_t room = budget >= 1 ? budget - 1 : 0;
  if (result.size() > room) result.resize(room);
  return result;
}

bool ini_write_value(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value) {
  std::vector<std::string> lines;
  // The result is not needed: when the file cannot be opened, lines stays empty and the section is
  // created from nothing.
  read_lines(file, lines);
  const std::string entry = key + "=" + value;
  std::size_t first = 0, last = 0;
  if (!find_section(lines, section, first, last)) {
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
  } else {
    KeyLine kl;
    // Moves past each key line seen, so a new entry lands after the last key and before any
    // trailing blank lines or comments. In a section without keys it goes right under the header.
    std::size_t insert_at = first;
    bool replaced = false;
    for (std::size_t i = first; i < last; ++i) {
      if (!key_line(lines[i], kl)) continue;
      if (same_without_case(kl.key, key)) {
        lines[i] = entry;
        replaced = true;
        break;
      }
      insert_at = i + 1;
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
  }
  // Opening truncates the file, so the lines must all be in memory by now. Every line is written
  // with a plain LF, and a byte-order mark that was read is not put back.
  std::ofstream out(resolve_name(file), std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out) return false;
  for (const std::string& line : lines) out << line << '\n';
  return static_cast<bool>(out);
}

}  // namespace platform
