/*
 * Holds a length-bounded text and reads it from streams character by character. The three readers
 * work on the stream buffer directly, so they set the stream's state flags themselves, and they
 * differ in what ends the text and whether that character is consumed. Characters past the bound
 * are read and dropped, which leaves the stream where a shorter text would have left it.
 */
#include "gui/my_string.h"

#include <cstring>

// A null pointer, or a text refused for its length, leaves the new object empty.
my_string::my_string(const char* text) {
  if (text == nullptr) return;
  const std::size_t n = std::strlen(text);
  if (n < static_cast<std::size_t>(max_length)) text_.assign(text, n);
}

my_string::my_string(int n) {
  if (n > 0) text_.reserve(static_cast<std::size_t>(n < max_length ? n : max_length));
}

my_string& my_string::operator=(const my_string& other) {
  if (this != &other && other.length() <= max_length) text_ = other.text_;
  return *this;
}

// Null clears the text, while a text that is too long leaves the old one in place.
my_string& my_string::operator=(const char* text) {
  if (text == nullptr) {
    text_.clear();
    return *this;
  }
  const std::size_t n = std::strlen(text);
  if (n <= static_cast<std::size_t>(max_length)) text_.assign(text, n);
  return *this;
}

my_string& my_string::operator=(my_string&& other) noexcept {
  if (this != &other) text_ = std::move(other.text_);
  return *this;
}

my_string& my_string::operator+=(char c) {
  // A stored NUL ends the text as the characters count it.
  const std::size_t nul = text_.find('\0');
  // Cuts at the first NUL before appending: a, b, NUL, c plus x becomes abx. The cut also happens
  // when c itself is NUL and nothing is appended.
  if (nul != std::string::npos) text_.resize(nul);
  if (text_.size() + 1 > static_cast<std::size_t>(max_length)) return *this;
  if (c != '\0') text_ += c;
  return *this;
}

my_string my_string::operator+(const char* text) const {
  my_string result;
  const std::size_t n = text ? std::strlen(text) : 0;
  // An empty result stands for refusal here, but also for two empty texts.
  if (text_.size() + n > static_cast<std::size_t>(max_length)) return result;
  result.text_ = text_;
  if (n) result.text_.append(text, n);
  return result;
}

// "abcdef" with position 2 and count 3 becomes "abf"; with position 4 and count 5 it becomes
// "abcd". The first character cannot be removed this way.
void my_string::erase(int position, int count) {
  if (count <= 0 || position <= 0) return;
  const std::size_t pos = static_cast<std::size_t>(position);
  if (pos >= text_.size()) return;
  if (pos + static_cast<std::size_t>(count) >= text_.size())
    text_.resize(pos);
  else
    text_.erase(pos, static_cast<std::size_t>(count));
}

int my_string::find(char c) const {
  const std::size_t i = text_.find(c);
  return i == std::string::npos ? -1 : static_cast<int>(i);
}

// The separator left in front is skipped by the next call, so empty fields are not reported:
// "a,,b" gives "a", then "b", then empty tokens.
my_string my_string::next_token(char separator) {
  std::size_t start = 0;
  while (start < text_.size() && text_[start] == separator) ++start;
  std::size_t end = start;
  while (end < text_.size() && text_[end] != separator) ++end;
  my_string token;
  token.text_.assign(text_, start, end - start);
  text_.erase(0, end);
  return token;
}

int my_string::read_line(std::istream& in) {
  text_.clear();
  // The second argument keeps the sentry from skipping white space, which would swallow empty
  // lines.
  std::istream::sentry ok(in, true);
  if (!ok) return 0;
  std::streambuf* sb = in.rdbuf();
  int c = sb->sgetc();
  while (c == ' ' || c == '\t' || c == '\r') c = sb->snextc();
  for (;;) {
    if (c == std::char_traits<char>::eof()) {
      // The characters of an unterminated last line stay in the text although 0 is returned.
      in.setstate(std::ios::eofbit | std::ios::failbit);
      return 0;
    }
    sb->sbumpc();
    if (c == '\n') return 1;
    if (c == '\0') {
      // The NUL ends the text as stored.
      return 1;
    }
    if (text_.size() < static_cast<std::size_t>(max_length)) text_ += static_cast<char>(c);
    c = sb->sgetc();
  }
}

void my_string::read_word(std::istream& in) {
  text_.clear();
  std::istream::sentry ok(in, true);
  if (!ok) return;
  std::streambuf* sb = in.rdbuf();
  int c = sb->sgetc();
  while (c == ' ' || c == '\t') c = sb->snextc();
  for (;;) {
    if (c == std::char_traits<char>::eof()) {
      // Only the end flag is set here, so a word that ends with the stream does not count as a
      // failed read.
      in.setstate(std::ios::eofbit);
      return;
    }
    // Until something else consumes the line feed, further calls return an empty word.
    if (c == '\n') return;  // left in the stream
    sb->sbumpc();
    if (c == ' ' || c == '\r') return;
    if (text_.size() < static_cast<std::size_t>(max_length)) text_ += static_cast<char>(c);
    c = sb->sgetc();
  }
}

void my_string::read_to_delimiter(std::istream& in, char delimiter) {
  text_.clear();
  if (!in) return;
  std::streambuf* sb = in.rdbuf();
  for (;;) {
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return;
    }
    // sbumpc yields characters as values from 0 up, so a delimiter with a negative char value
    // would not match without the cast.
    if (c == static_cast<unsigned char>(delimiter) || c == '\n' || c == '\0') return;
    if (text_.size() < static_cast<std::size_t>(max_length)) text_ += static_cast<char>(c);
  }
}

std::ostream& operator<<(std::ostream& os, const my_string& s) { return os << s.str(); }
