// Whole-file input text with unlimited put-back.
#include "platform/input_text.h"

#include <filesystem>
#include <fstream>
#include <locale>
#include <system_error>

#include "platform/files.h"

namespace platform {

namespace {

void crlf_to_lf(std::string& s) {
  auto out = s.begin();
  for (auto in = s.begin(); in != s.end(); ++in) {
    if (*in == '\r' && in + 1 != s.end() && in[1] == '\n') continue;
    *out++ = *in;
  }
  s.erase(out, s.end());
}

}  // namespace

bool read_text_file(const std::string& file_name, std::string& text, std::string* opened_name) {
  const std::string name = resolve_name(file_name);
  std::error_code ec;
  if (std::filesystem::is_directory(name, ec)) return false;
  std::ifstream in(name, std::ios::in | std::ios::binary);
  if (!in) return false;
  std::string content;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    content.resize(static_cast<std::size_t>(size));
    in.read(content.data(), size);
    content.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return false;
  crlf_to_lf(content);
  text = std::move(content);
  if (opened_name) *opened_name = name;
  return true;
}

void InputTextBuffer::reset(std::string text) {
  crlf_to_lf(text);
  data_ = std::move(text);
  set_area(0);
}

void InputTextBuffer::set_area(std::size_t pos) {
  char* base = data_.data();
  setg(base, base + pos, base + data_.size());
}

InputTextBuffer::int_type InputTextBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  return traits_type::eof();
}

// Characters put back need not be the ones read: the buffer is ours, so they overwrite it, and
// before the first character they are inserted.
InputTextBuffer::int_type InputTextBuffer::pbackfail(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    if (gptr() == eback()) return traits_type::eof();
    gbump(-1);
    return traits_type::not_eof(c);
  }
  if (gptr() > eback()) {
    gbump(-1);
    *gptr() = traits_type::to_char_type(c);
    return c;
  }
  const std::size_t pos = static_cast<std::size_t>(gptr() - eback());
  data_.insert(pos, 1, traits_type::to_char_type(c));
  set_area(pos);
  return c;
}

std::streamsize InputTextBuffer::showmanyc() {
  const std::streamsize n = egptr() - gptr();
  return n > 0 ? n : -1;
}

InputTextBuffer::pos_type InputTextBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                    std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  off_type base = 0;
  if (dir == std::ios_base::cur) base = gptr() - eback();
  else if (dir == std::ios_base::end) base = egptr() - eback();
  const off_type target = base + off;
  if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
  set_area(static_cast<std::size_t>(target));
  return pos_type(target);
}

InputTextBuffer::pos_type InputTextBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

InputText::InputText() : std::istream(nullptr) {
  rdbuf(&buf_);
  imbue(std::locale::classic());
  setstate(std::ios::failbit);
}

InputText::InputText(const std::string& file_name) : InputText() { open(file_name); }

InputText::InputText(FromText, std::string text) : InputText() { open_text(std::move(text)); }

bool InputText::open(const std::string& file_name) {
  std::string text;
  std::string opened;
  if (!read_text_file(file_name, text, &opened)) {
    close();
    return false;
  }
  buf_.reset(std::move(text));
  name_ = opened;
  open_ = true;
  clear();
  return true;
}

void InputText::open_text(std::string text) {
  buf_.reset(std::move(text));
  name_.clear();
  open_ = true;
  clear();
}

void InputText::close() {
  buf_.reset(std::string());
  name_.clear();
  open_ = false;
  clear();
  setstate(std::ios::failbit);
}

}  // namespace platform
