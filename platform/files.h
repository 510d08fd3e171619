#pragma once
// File operations for programs written for a file system that ignores case: when the exact name
// does not exist, a name in the same directory that differs only in case is taken.
#include <fstream>
#include <string>

namespace platform {

// Whether two names are equal when upper and lower case letters are not told apart.
bool same_without_case(const std::string& a, const std::string& b);

// The existing file that the name designates: the name itself when it exists, else the first
// entry (in name order) of its directory that matches it without regard to case, else the name
// unchanged.
std::string resolve_name(const std::string& name);

// Copies from onto to, overwriting; false when the copy failed or both names designate one file.
bool copy_file_overwrite(const std::string& from, const std::string& to);

// Deletes the file; a missing file is not an error. False only when an existing file could not
// be removed.
bool delete_file(const std::string& name);

// Opens a file for reading in binary mode, through resolve_name.
bool open_for_reading(std::ifstream& stream, const std::string& name);

// True when the file exists, exactly or without regard to case.
bool file_exists(const std::string& name);

// Writes the text into name + ".tmp", then renames that to name, so that the file is either
// complete or absent (the temporary file is removed). False when the file could not be created,
// the write failed (a full disk) or the rename failed.
bool write_file_whole(const std::string& name, const std::string& text);

}  // namespace platform
