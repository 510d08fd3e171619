#pragma once
// Character-level reading of project files. Every function returns 1 for success and 0 for
// failure; a stream counts as failed when its fail or bad flag is set (end of file alone does not).
#include <istream>
#include <string>

#include "engine/core/keywords.h"

// Skips blanks and comments up to the first character of a token, which stays in the stream.
// A graphic character that cannot start a token is consumed and reported (ERROR 100).
int skip_comments(std::istream& ifs);
// 1 when only blanks, control characters or a comment remain on the line (line end consumed).
int test_end_of_line(std::istream& ifs);
// A text between double quotes (may span lines), one character between single quotes, or a bare
// word (cut before "}", which is left in the stream, and at "/").
int get_qstring(std::istream& ifs, std::string& s);
// The next word, lower-cased; 0 when the line ends first.
int get_word(std::istream& ifs, std::string& s);
// An integer written right after the current position (a blank before it fails).
int get_int(std::istream& ifs, int& n);
// One character between quotes.
int get_qchar(std::istream& ifs, char& c);
// The next keyword, lower-cased, its "=" consumed; 0 at a "[" (left in the stream) or at the end.
int get_next_ident(std::istream& ifs, std::string& id);
// Exact comparison with the keyword table (callers lower-case first).
int is_identifier(const std::string& id);

// Positions the stream just after a section head, a subsection head or a key and its "=".
int position_after(std::istream& ifs, std::string section, std::string subsection, std::string key);
int go_to_section(std::istream& ifs, const std::string& name);
int go_to_sub_section(std::istream& ifs, const std::string& name);
// 1 to 4 for the next subsection head ([[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]],
// [[Structure]]); 0 when none follows or the head is invalid. The second form tells the two apart:
// reported is true when the 0 came with a report (ERROR 104 or 105).
int get_next_subsection(std::istream& ifs, std::string& name);
int get_next_subsection(std::istream& ifs, std::string& name, bool& reported);

// Values of a key in an ini-like file read with the functions above.
int get_zor_profile_int(const std::string& file, const std::string& section, const std::string& subsection,
                        const std::string& key, int default_value);
int get_zor_profile_string(std::string& out, const std::string& file, const std::string& section,
                           const std::string& subsection, const std::string& key,
                           const std::string& default_value);
int get_zor_profile_char(char& out, const std::string& file, const std::string& section,
                         const std::string& subsection, const std::string& key, char default_value);

// Whether the rest of the stream can hold `items` items written one after another, each taking at
// least one character and a separator: a declared count is checked with it before anything is
// allocated in proportion to it.
bool text_can_hold(std::istream& ifs, double items);

// Number helpers in the C locale: only the leading decimal part counts (no inf, nan or hex).
double leading_decimal_value(const std::string& text);
std::string to_lower_copy(std::string s);
std::string to_upper_copy(std::string s);
