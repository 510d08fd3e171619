#pragma once
// Ini-file reading and writing in place of the profile functions of the original platform.
//
// The file is looked up as named (without regard to case when the exact name is missing);
// section and key names match without regard to case; the first matching section and the first
// matching key win; blanks around keys and values are trimmed and one pair of enclosing double
// quotes is stripped; lines starting with ";" are comments; CR LF and LF both work and a UTF-8
// byte-order mark is skipped.
#include <cstddef>
#include <string>

namespace platform {

// The key lines of the section as "key=value" texts, each followed by a NUL, into a budget of
// that many characters (the last two kept for the terminators, as the original call does).
// Returns the number of characters given back; 0 ("nothing") for a missing file, a missing
// section or a section without any key line.
std::size_t ini_read_section(const std::string& file, const std::string& section, std::string& out,
                             std::size_t budget = 100);

// The value of the key, cut to budget - 1 characters; default_text when the file, the section
// or the key is missing.
std::string ini_read_value(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& default_text = std::string(), std::size_t budget = 100);

// Stores key=value in the section, replacing the first matching key line or adding one; creates
// the section and the file when needed. False when the file cannot be written.
bool ini_write_value(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value);

}  // namespace platform
