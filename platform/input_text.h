#pragma once
// Input text served as a std::istream: CR LF reads as LF, any number of characters can be put
// back, and the end of the text is end of file. A file is read a block at a time, so a large
// project is never held whole beside what is made of it.
#include <cstdint>
#include <fstream>
#include <istream>
#include <streambuf>
#include <string>

namespace platform {

class InputTextBuffer : public std::streambuf {
public:
  InputTextBuffer() { reset(std::string()); }
  explicit InputTextBuffer(std::string text) { reset(std::move(text)); }
  // Replaces the content by text (CR LF turned into LF) and rewinds.
  void reset(std::string text);
  // Serves the content of the file from its start; false when it cannot be opened.
  bool open_file(const std::string& name);
  // Characters left to read; for a file, an upper bound (CR LF pairs not yet read count two).
  std::uint64_t remaining() const;

protected:
  int_type underflow() override;
  int_type pbackfail(int_type c) override;
  std::streamsize showmanyc() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
  void set_area(std::size_t pos);
  // Reads the next block of the file after what is left of the window; false at its end.
  bool read_block();
  // Back to the start of the file.
  bool rewind_file();

  // The text, or for a file a window of it: the block being read and the end of the one before,
  // which unget and seeks backwards within it use.
  std::string data_;
  std::string block_;
  // Position in the text of data_[0]; put back characters make it go down.
  std::int64_t window_start_ = 0;
  std::ifstream file_;
  bool from_file_ = false;
  std::uint64_t file_size_ = 0;
  std::uint64_t file_read_ = 0;
  // A CR ending a block, until the next block shows whether an LF follows.
  bool pending_cr_ = false;
};

// A read-only text stream over a file or an in-memory text, in the C locale.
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
  // Characters left to read (an upper bound for a file).
  std::uint64_t remaining() const { return buf_.remaining(); }

private:
  InputTextBuffer buf_;
  bool open_ = false;
  std::string name_;
};

}  // namespace platform
