#pragma once
// Bounded text of at most 10000 characters; texts that would pass the bound are refused
// (the target stays unchanged, or the result is empty).
#include <istream>
#include <ostream>
#include <string>

class my_string {
public:
  static constexpr int max_length = 10000;

  my_string() = default;
  my_string(const char* text);
  // An empty text with room for n characters.
  explicit my_string(int n);
  my_string(const my_string& other) = default;
  my_string(my_string&& other) noexcept = default;

  my_string& operator=(const my_string& other);
  my_string& operator=(const char* text);
  my_string& operator=(my_string&& other) noexcept;

  // Appends one character; a text already holding 10000 characters stays as it is.
  my_string& operator+=(char c);
  // Both texts, or an empty text when together they pass 10000 characters.
  my_string operator+(const char* text) const;

  // Removes count characters from position on (the text is cut when that reaches its end);
  // a count or position that is not positive changes nothing.
  void erase(int position, int count);
  // Index of the first occurrence of c, or -1.
  int find(char c) const;
  // Skips leading separators, removes and returns the token up to the next separator; the
  // separator after the token stays at the start of the text.
  my_string next_token(char separator);

  // One line: leading spaces, tabs and carriage returns are skipped; the text runs to a line
  // feed (consumed, not stored) or the end of the stream; a NUL is stored and ends the read.
  // Returns 0 when the stream fails before a line end, else 1.
  int read_line(std::istream& in);
  // One word ended by a space, carriage return, line feed (put back) or the end of the stream.
  void read_word(std::istream& in);
  // Characters up to delimiter, line feed, NUL or the end of the stream (the end not stored).
  void read_to_delimiter(std::istream& in, char delimiter);

  const char* c_str() const { return text_.c_str(); }
  operator const char*() const { return text_.c_str(); }
  int length() const { return static_cast<int>(text_.size()); }
  bool empty() const { return text_.empty(); }
  const std::string& str() const { return text_; }

  bool operator==(const my_string& other) const { return text_ == other.text_; }
  bool operator==(const char* other) const { return text_ == other; }

private:
  std::string text_;
};

std::ostream& operator<<(std::ostream& os, const my_string& s);
