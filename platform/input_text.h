#pragma once
// Input files read whole into memory and served as a std::istream: CR LF reads as LF, any number
// of characters can be put back, and the end of the text is end of file.
#include <istream>
#include <streambuf>
#include <string>

namespace platform {

class InputTextBuffer : public std::streambuf {
public:
  InputTextBuffer() { reset(std::string()); }
  explicit InputTextBuffer(std::string text) { reset(std::move(text)); }
  // Replaces the content (CR LF turned into LF) and rewinds.
  void reset(std::string text);
  const std::string& text() const { return data_; }

protected:
  int_type underflow() override;
  int_type pbackfail(int_type c) override;
  std::streamsize showmanyc() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  void set_area(std::size_t pos);
  std::string data_;
};

// A read-only text stream over a whole file or an in-memory text, in the C locale.
class InputText : public std::istream {
public:
  struct FromText {};
  InputText();
  // Opens the file; when the exact name does not exist, a name in the same directory that differs
  // only in case is taken. A file that cannot be read leaves the stream failed.
  explicit InputText(const std::string& file_name);
  InputText(FromText, std::string text);
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;

  bool open(const std::string& file_name);
  void open_text(std::string text);
  void close();
  bool is_open() const { return open_; }
  // The name actually opened (after the case-insensitive lookup); empty for a text.
  const std::string& file_name() const { return name_; }

private:
  InputTextBuffer buf_;
  bool open_ = false;
  std::string name_;
};

// Reads the whole file into text (CR LF turned into LF); false when it cannot be read.
bool read_text_file(const std::string& file_name, std::string& text, std::string* opened_name = nullptr);

}  // namespace platform
