// Input text read a block at a time, with unlimited put-back.
#include "platform/input_text.h"

#include <algorithm>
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

void InputTextBuffer::reset(std::string text) {
  if (file_.is_open()) file_.close();
  from_file_ = false;
  file_size_ = file_read_ = 0;
  pending_cr_ = false;
  crlf_to_lf(text);
  data_ = std::move(text);
  window_start_ = 0;
  set_area(0);
}

bool InputTextBuffer::open_file(const std::string& name) {
  reset(std::string());
  file_.open(name, std::ios::in | std::ios::binary);
  if (!file_) return false;
  file_.seekg(0, std::ios::end);
  const std::streamoff size = file_.tellg();
  file_.seekg(0, std::ios::beg);
  if (size < 0 || !file_) {
    file_.close();
    return false;
  }
  file_size_ = static_cast<std::uint64_t>(size);
  from_file_ = true;
  // A file that cannot be read fails here rather than at the first read.
  try {
    read_block();
  } catch (const std::ios_base::failure&) {
    reset(std::string());
    return false;
  }
  return true;
}

bool InputTextBuffer::rewind_file() {
  file_.clear();
  file_.seekg(0, std::ios::beg);
  if (!file_) return false;
  file_read_ = 0;
  pending_cr_ = false;
  data_.clear();
  window_start_ = 0;
  set_area(0);
  return true;
}

bool InputTextBuffer::read_block() {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  constexpr std::size_t kKept = 4096;
  if (!from_file_) return false;
  // A small file (settings are read once per key) takes no more room than it needs.
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, file_size_ - std::min(file_read_, file_size_) + 1));
  std::string& block = block_;
  block.resize(want + 1);
  std::size_t n = 0;
  if (pending_cr_) block[n++] = '\r';
  file_.read(block.data() + n, static_cast<std::streamsize>(want));
  const std::size_t got = static_cast<std::size_t>(file_.gcount());
  if (file_.bad()) throw std::ios_base::failure("the file could not be read");
  file_read_ += got;
  n += got;
  block.resize(n);
  pending_cr_ = got > 0 && block.back() == '\r';
  if (pending_cr_) block.pop_back();
  if (block.empty()) return false;
  crlf_to_lf(block);
  const std::size_t pos = static_cast<std::size_t>(gptr() - eback());
  const std::size_t keep = std::min(pos, kKept);
  window_start_ += static_cast<std::int64_t>(pos - keep);
  data_.erase(0, pos - keep);
  data_ += block;
  set_area(keep);
  return true;
}

std::uint64_t InputTextBuffer::remaining() const {
  const auto here = static_cast<std::uint64_t>(egptr() - gptr());
  const std::uint64_t unread = file_size_ > file_read_ ? file_size_ - file_read_ : 0;
  return here + unread + (pending_cr_ ? 1 : 0);
}

void InputTextBuffer::set_area(std::size_t pos) {
  char* base = data_.data();
  setg(base, base + pos, base + data_.size());
}

InputTextBuffer::int_type InputTextBuffer::underflow() {
  while (gptr() == egptr())
    if (!read_block()) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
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
  --window_start_;
  set_area(pos);
  return c;
}

std::streamsize InputTextBuffer::showmanyc() {
  const std::streamsize n = egptr() - gptr();
  if (n > 0) return n;
  // Unknown until read: a block may hold only a CR whose LF follows.
  return from_file_ && (file_read_ < file_size_ || pending_cr_) ? 0 : -1;
}

// Positions count from the start of the text as now read, put back characters included. A file is
// read again from its start for a position before the window, and on to its end for one after.
InputTextBuffer::pos_type InputTextBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                    std::ios_base::openmode which) {
  const pos_type failed = pos_type(off_type(-1));
  if (!(which & std::ios_base::in)) return failed;
  const std::int64_t here = window_start_ + (gptr() - eback());
  if (dir == std::ios_base::end) {
    while (read_block()) {
    }
  }
  const std::int64_t end = window_start_ + static_cast<std::int64_t>(data_.size());
  std::int64_t target = off;
  if (dir == std::ios_base::cur) target += here;
  else if (dir == std::ios_base::end) target += end;
  if (target < window_start_ && from_file_ && target >= 0 && !rewind_file()) return failed;
  while (target > window_start_ + static_cast<std::int64_t>(data_.size()) && read_block()) {
  }
  if (target < window_start_ || target > window_start_ + static_cast<std::int64_t>(data_.size())) return failed;
  set_area(static_cast<std::size_t>(target - window_start_));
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
  const std::string opened = resolve_name(file_name);
  std::error_code ec;
  if (std::filesystem::is_directory(opened, ec) || !buf_.open_file(opened)) {
    close();
    return false;
  }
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
