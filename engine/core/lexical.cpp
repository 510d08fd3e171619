// Lexical layer of the project file.
#include "engine/core/lexical.h"

#include <cctype>
#include <cstdlib>
#include <limits>

#include "engine/core/errors.h"
#include "platform/input_text.h"
#include "platform/text_number.h"

namespace {

// ignore() takes this particular count to mean no limit, so only the delimiter or the end of the
// text stops it.
constexpr auto kWholeLine = std::numeric_limits<std::streamsize>::max();

// The character tests take the int from get(), where EOF is a possible value, and turn it away
// before the cast would make it look like an ordinary character.
bool is_graph(int c) { return c != EOF && std::isgraph(static_cast<unsigned char>(c)); }
bool is_print(int c) { return c != EOF && std::isprint(static_cast<unsigned char>(c)); }
bool is_alnum(int c) { return c != EOF && std::isalnum(static_cast<unsigned char>(c)); }
bool is_alpha(int c) { return c != EOF && std::isalpha(static_cast<unsigned char>(c)); }
bool is_digit(int c) { return c != EOF && std::isdigit(static_cast<unsigned char>(c)); }
bool is_space(int c) { return c != EOF && std::isspace(static_cast<unsigned char>(c)); }

// On a last line without a newline this sets only the eof state, not failure; it is the next read
// that fails.
void drop_line(std::istream& ifs) { ifs.ignore(kWholeLine, '\n'); }

// Reads up to the delimiter, which is consumed; false when the text ends before it.
bool read_until(std::istream& ifs, std::string& out, char delimiter) {
  out.clear();
  std::getline(ifs, out, delimiter);
  if (ifs.fail()) return false;
  // getline() counts text that ends before the delimiter as a success. Raising failbit here lets
  // callers detect the cut-off item through fail() as well.
  if (ifs.eof()) {
    ifs.setstate(std::ios::failbit);
    return false;
  }
  return true;
}

// Removes the blanks a user may put before "=": "NbSamples " becomes "NbSamples".
void cut_at_blank(std::string& s) {
  const auto pos = s.find(' ');
  if (pos != std::string::npos) s.resize(pos);
}

// Scans for "[" as position_after does: a token that starts with a letter or digit loses up to 79
// further characters of its line, the line end included when it comes within them.
// Returns 1 at "[", 0 after an ERROR 100 of skip_comments (stream still good), -1 on stream failure.
int scan_for_bracket(std::istream& ifs) {
  for (;;) {
    if (!skip_comments(ifs)) return ifs.fail() ? -1 : 0;
    const int c = ifs.get();
    if (ifs.fail()) return -1;
    if (c == '[') return 1;
    if (is_alnum(c)) {
      // Jumps over a key and its value so that a "[" inside them is not taken for a head. On a
      // line of 100 characters the first 80 go and the scan resumes at the 81st.
      ifs.ignore(79, '\n');
      if (ifs.fail()) return -1;
    }
  }
}

// Clears the state before reporting so that the caller can still use the stream; the read position
// is not moved back.
void fail_102(std::istream& ifs, const char* where) {
  ifs.clear();
  E.error(ERROR, where, Msg::profile_section_not_found);
}

}  // namespace

std::string to_lower_copy(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string to_upper_copy(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

double leading_decimal_value(const std::string& text) { return platform::text_to_double(text); }

// Moves to the next token and leaves its first character unread. A result of 0 has two meanings
// that callers separate with fail(): the stream failed and nothing was reported, or a character
// was refused and ERROR 100 has been made.
int skip_comments(std::istream& ifs) {
  // At the end of the text this is still a success; the caller finds out when its own next read
  // fails.
  if (ifs.eof()) return 1;
  int c;
  for (;;) {
    c = ifs.get();
    if (ifs.fail()) return 0;
    if (c == '#') {
      const int d = ifs.get();
      if (ifs.fail()) return 0;
      if (d != '\n') {
        ifs.putback(static_cast<char>(d));
        drop_line(ifs);
        if (ifs.fail()) return 0;
      }
      continue;
    }
    if (is_graph(c)) break;
  }
  if (is_alnum(c) || c == '[' || c == '}' || c == '"' || c == '\'') {
    ifs.putback(static_cast<char>(c));
    return 1;
  }
  // The refused character stays consumed, so a further call goes on behind it.
  E.error(ERROR, std::string("skip_comments(istream& ifs) (\"") + static_cast<char>(c) + "\")", Msg::invalid_character);
  return 0;
}

// Returns 1 when only blanks or a comment are left, with the line end consumed; the end of the
// text counts as a line end. Otherwise returns 0 with the next visible character unread.
int test_end_of_line(std::istream& ifs) {
  for (;;) {
    const int c = ifs.get();
    if (ifs.fail() || c == '\n') return 1;
    if (c == '#') {
      drop_line(ifs);
      return 1;
    }
    if (is_graph(c)) {
      ifs.putback(static_cast<char>(c));
      return 0;
    }
  }
}

// Accepts three forms: text in double quotes, at most one character in single quotes, or a bare
// word that starts with a letter or digit. Quoted text is taken as it stands, while a bare word is
// cut at "}" and "/".
int get_qstring(std::istream& ifs, std::string& s) {
  int c;
  do {
    c = ifs.get();
  } while (!ifs.fail() && is_space(c));
  if (ifs.fail()) return 0;
  if (c == '"') return read_until(ifs, s, '"') ? 1 : 0;
  if (c == '\'') {
    if (!read_until(ifs, s, '\'')) return 0;
    if (s.size() > 1) {
      E.error(ERROR, "get_qstring(istream& ifs, string& s)", Msg::character_unreadable);
      return 0;
    }
    return 1;
  }
  if (is_alnum(c)) {
    ifs.putback(static_cast<char>(c));
    if (!(ifs >> s)) return 0;
    // The brace goes back to the stream because it closes a list the caller is reading. From
    // "3/4}" this step leaves "3/4" with the brace unread, and the slash step then leaves "3".
    const auto brace = s.find('}');
    if (brace != std::string::npos) {
      s.resize(brace);
      ifs.putback('}');
    }
    const auto slash = s.find('/');
    if (slash != std::string::npos) s.resize(slash);
    return 1;
  }
  ifs.putback(static_cast<char>(c));
  return 0;
}

// Returns 0 at a line end without a word, and puts the newline back so that the next reader still
// sees it. The word runs to the next white space and is returned in lower case.
int get_word(std::istream& ifs, std::string& s) {
  int c;
  for (;;) {
    c = ifs.get();
    if (ifs.fail() || c == '\n' || is_alnum(c)) break;
    if (c == '#') drop_line(ifs);
  }
  if (!ifs.fail() && is_alnum(c)) {
    ifs.putback(static_cast<char>(c));
    ifs >> s;
    s = to_lower_copy(std::move(s));
    return 1;
  }
  if (!ifs.fail()) ifs.putback(static_cast<char>(c));
  return 0;
}

int get_int(std::istream& ifs, int& n) {
  int c;
  do {
    c = ifs.get();
    if (ifs.fail() || c == '\n') return 0;
  } while (!is_print(c));
  if (is_digit(c)) {
    // The digit is put back so that the extraction reads the whole number. A leading sign never
    // gets here, and a number too large for int fails the extraction and gives 0.
    ifs.putback(static_cast<char>(c));
    return (ifs >> n) ? 1 : 0;
  }
  return 0;
}

int get_qchar(std::istream& ifs, char& out) {
  int c;
  do {
    c = ifs.get();
    if (ifs.fail() || c == '\n') return 0;
  } while (!is_print(c) || c == ' ');
  if (c == '"' || c == '\'') {
    const int value = ifs.get();
    if (ifs.fail()) return 0;
    out = static_cast<char>(value);
    const int close = ifs.get();
    if (!ifs.fail() && (close == '"' || close == '\'')) return 1;
    // Without a closing quote the characters are put back in reverse order: from 'AB' first B,
    // then A, so the next read gives A. The failed state has to be cleared first, as putback()
    // does nothing on a failed stream.
    if (ifs.fail()) ifs.clear();
    else ifs.putback(static_cast<char>(close));
    ifs.putback(out);
    return 0;
  }
  ifs.putback(static_cast<char>(c));
  return 0;
}

// Returns 1 with the lower-case name and the stream just behind its "=": "NbSamples = 3" gives
// "nbsamples". At a "[" it returns 0, with the bracket unread and id unchanged; on an unreadable
// token id becomes "*", which lets the caller tell the two apart.
int get_next_ident(std::istream& ifs, std::string& id) {
  while (!ifs.fail()) {
    if (!skip_comments(ifs)) {
      id = "*";
      return 0;
    }
    const int c = ifs.get();
    if (ifs.fail()) break;
    if (c == '[') {
      ifs.putback('[');
      return 0;
    }
    if (is_alnum(c)) {
      ifs.putback(static_cast<char>(c));
      if (!read_until(ifs, id, '=')) {
        id = "*";
        return 0;
      }
      cut_at_blank(id);
      id = to_lower_copy(std::move(id));
      return 1;
    }
  }
  return 0;
}

// Compares exactly, so the word must already be in lower case, as get_next_ident() returns it;
// find_identifier() is the one that ignores case.
int is_identifier(const std::string& id) {
  for (const auto& word : Identifiers)
    if (id == word) return 1;
  return 0;
}

// Searches forward from the current position through section, subsection and key; an empty name
// skips that level. On success the stream stands just behind the key's "=", or behind the head
// when no key is given.
int position_after(std::istream& ifs, std::string section, std::string subsection, std::string key) {
  section = to_lower_copy(std::move(section));
  subsection = to_lower_copy(std::move(subsection));
  key = to_lower_copy(std::move(key));
  std::string current_section, current_subsection, current_key;

  while (!ifs.fail()) {
    if (!section.empty()) {
      const int found = scan_for_bracket(ifs);
      // skip_comments() has already reported the bad character, so no second report is made here.
      if (found == 0) return 0;
      if (found < 0) {
        fail_102(ifs, "position_after() (1)");
        return 0;
      }
      // A double-bracket head met at this level reads as "[samples", with its second bracket, and
      // so does not match a section called "samples".
      if (!read_until(ifs, current_section, ']')) break;
      current_section = to_lower_copy(std::move(current_section));
    }
    if (section.empty() || current_section == section) {
      while (!ifs.fail()) {
        if (!subsection.empty()) {
          const int found = scan_for_bracket(ifs);
          if (found == 0) return 0;
          if (found < 0) break;
          const int c = ifs.get();
          if (ifs.fail()) {
            fail_102(ifs, "position_after() (2)");
            return 0;
          }
          if (c != '[') {
            fail_102(ifs, "position_after() (3)");
            return 0;
          }
          if (!read_until(ifs, current_subsection, ']')) break;
          if (ifs.peek() == ']') ifs.get();  // the head's second bracket is no token
          current_subsection = to_lower_copy(std::move(current_subsection));
        }
        if (subsection.empty() || current_subsection == subsection) {
          if (key.empty()) return 1;
          for (;;) {
            if (!skip_comments(ifs) && !ifs.fail()) return 0;
            if (ifs.fail()) {
              fail_102(ifs, "position_after() (4)");
              return 0;
            }
            if (!read_until(ifs, current_key, '=')) {
              fail_102(ifs, "position_after() (4)");
              return 0;
            }
            cut_at_blank(current_key);
            // Only a matching key keeps its value unread; the rest of any other key's line is
            // dropped below before the next key is tried.
            if (to_lower_copy(current_key) == key) return 1;
            drop_line(ifs);
          }
        }
        drop_line(ifs);
      }
      if (ifs.fail()) break;
    }
    drop_line(ifs);
  }
  fail_102(ifs, "position_after() (5)");
  return 0;
}

int go_to_section(std::istream& ifs, const std::string& name) { return position_after(ifs, name, "", ""); }

// With the section left empty the search starts where the stream stands, so the caller has to be
// inside the wanted section already.
int go_to_sub_section(std::istream& ifs, const std::string& name) {
  return position_after(ifs, "", name, "");
}

int get_next_subsection(std::istream& ifs, std::string& name) {
  bool reported = false;
  return get_next_subsection(ifs, name, reported);
}

// Returns the position in SubSections plus 1, so "samples" at index 2 gives 3. A result of 0 is
// either the plain end of the text or a refused head; reported is true only for the latter.
int get_next_subsection(std::istream& ifs, std::string& name, bool& reported) {
  reported = false;
  int c;
  for (;;) {
    c = ifs.get();
    if (ifs.fail() || c == '[') break;
    // Drops lines of data and comments whole, so that a "[" within them does not pass for a head.
    if (is_alnum(c) || c == '#') drop_line(ifs);
  }
  if (ifs.fail()) {
    // Running out of text is the normal end of the search, so the failure is cleared and nothing
    // is reported.
    ifs.clear();
    return 0;
  }
  c = ifs.get();
  if (!ifs.fail() && c != '[') {
    // A single-bracket head inside [Data] is no subsection: refuse it rather than reuse a name.
    ifs.putback(static_cast<char>(c));
    name.clear();
    E.error(ERROR, "get_next_subsection()", Msg::subsection_id_unreadable);
    reported = true;
    return 0;
  }
  if (!ifs.fail()) {
    if (read_until(ifs, name, ']')) drop_line(ifs);
    name = to_lower_copy(std::move(name));
  }
  if (ifs.fail()) {
    E.error(ERROR, "get_next_subsection()", Msg::subsection_id_unreadable);
    reported = true;
    return 0;
  }
  for (std::size_t i = 0; i < SubSections.size(); ++i)
    if (name == SubSections[i]) return static_cast<int>(i) + 1;
  E.error(ERROR, "get_next_subsection() (\"" + name + "\"", Msg::numerical_error);
  reported = true;
  return 0;
}

namespace {

bool open_profile_file(platform::InputText& in, const std::string& file, const char* function) {
  if (in.open(file)) return true;
  E.error(ERROR, function, Msg::input_file_unopenable);
  return false;
}

}  // namespace

// Gives the default when the key is missing or no integer can be read, but -1 when the file cannot
// be opened, whatever the default is.
int get_zor_profile_int(const std::string& file, const std::string& section, const std::string& subsection,
                        const std::string& key, int default_value) {
  platform::InputText in;
  if (!open_profile_file(in, file, "get_zor_profile_int()")) return -1;
  if (!position_after(in, section, subsection, key)) return default_value;
  int value;
  if (!(in >> value)) return default_value;
  return value;
}

// Returns 0 only when the file cannot be opened, and out is then untouched. A missing key, an
// empty value or an unclosed quote returns 1 with the default in out.
int get_zor_profile_string(std::string& out, const std::string& file, const std::string& section,
                           const std::string& subsection, const std::string& key,
                           const std::string& default_value) {
  platform::InputText in;
  if (!open_profile_file(in, file, "get_zor_profile_string()")) return 0;
  out = default_value;
  if (!position_after(in, section, subsection, key)) return 1;
  int c;
  do {
    c = in.get();
  } while (!in.fail() && c != '\n' && c != '"' && !is_alpha(c));
  if (in.fail() || c == '\n') return 1;  // no value on the key's line
  if (c == '"') {
    std::string text;
    if (read_until(in, text, '"')) out = text;
  } else {
    in.putback(static_cast<char>(c));
    std::string word;
    if (in >> word) out = word;
  }
  return 1;
}

// Returns 0 both for a value found and for the default, so the result only shows whether the file
// could be opened.
int get_zor_profile_char(char& out, const std::string& file, const std::string& section,
                         const std::string& subsection, const std::string& key, char default_value) {
  platform::InputText in;
  if (!open_profile_file(in, file, "get_zor_profile_char()")) return -1;
  out = default_value;
  if (!position_after(in, section, subsection, key)) return 0;
  in.ignore(kWholeLine, '\'');
  const int c = in.get();
  if (!in.fail()) out = static_cast<char>(c);
  return 0;
}

// Checks a declared count against the text before a caller relies on it. Items need at least one
// character each and one separator between neighbours, so 10 items need 2 * 10 - 1 = 19
// characters. Using double keeps very large counts from overflowing.
bool text_can_hold(std::istream& ifs, double items) {
  if (items <= 0.0) return true;
  std::streambuf* buffer = ifs.rdbuf();
  if (buffer == nullptr) return false;
  if (const auto* text = dynamic_cast<const platform::InputTextBuffer*>(buffer))
    return 2.0 * items - 1.0 <= static_cast<double>(text->remaining());
  // For other streams only the characters already buffered can be counted. in_avail() may also
  // return -1, which the test for left > 0 turns into false.
  std::streamsize left = buffer->in_avail();
  // Nothing buffered yet: the next read fills the buffer.
  if (left == 0 && ifs.peek() != std::char_traits<char>::eof()) left = buffer->in_avail();
  return left > 0 && 2.0 * items - 1.0 <= static_cast<double>(left);
}
