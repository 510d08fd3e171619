#pragma once
// Helpers of the sample data readers (the readers themselves are Population members).
#include <string>

namespace sample_readers {

enum CountStatus { COUNT_OK = 0, COUNT_NOT_A_NUMBER, COUNT_NEGATIVE, COUNT_NOT_INTEGRAL, COUNT_OVERFLOW };

// Reads a count token as the number it spells, sign and point included. Absolute counts must be
// whole numbers; no count may be negative or exceed the float range.
CountStatus parse_count(const std::string& token, bool absolute, float& value);

// Number of loci of a raw chromosome text: the non-empty texts between separators, or one per
// character without a separator.
int count_loci(const std::string& text, char separator);

}  // namespace sample_readers
