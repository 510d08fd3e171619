#pragma once
// Results browser: turns a result file into linked HTML pages (a frame set, the list of runs, a
// table of contents per run and the pages of its blocks) and can start a viewer on them.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// Markers that a result-file line holds somewhere in it.
extern const std::string BEGIN_RUN;
extern const std::string END_RUN;
extern const std::string CHECK_HAPL;
extern const std::string CHECK_HAPL_POP;
extern const std::string CHECK_HAPL_TABLE;
extern const std::string GENETIC_STRUCTURE;
extern const std::string SAMPLE_NAME;

extern const std::string FRAME_HOR;
extern const std::string FRAME_VERT1;
extern const std::string FRAME_VERT2;

// Put in front of every page name; empty, so the pages go to the working directory.
extern std::string Path;

// The name up to its last "."; the whole name when it has none.
std::string remove_extension(const std::string& name);
// Up to and including the last backslash; empty when there is none.
std::string extract_path(const std::string& name);
// The part after the last backslash; the whole name when there is none.
std::string remove_path(const std::string& name);
// Every backslash replaced by "/".
std::string convert_backslash(const std::string& name);

// The text with &, <, >, " and ' written as character references.
std::string html_escape(const std::string& text);

// The viewer used when none is given: the first of xdg-open, sensible-browser, x-www-browser,
// firefox, chromium found beside the executable or on PATH; empty when there is none.
std::string default_viewer();

class check_hapl_section {
public:
  // The rest of the line after its first word.
  std::string get_sample_name(const std::string& line);

  std::vector<std::string> pop_names;
  char pop_line_seen = 0;
  char table_seen = 0;
  std::string line;
  std::ostream* out = nullptr;
};

class gen_struct_section {
public:
  std::string line;
  std::ostream* out = nullptr;
};

class run_section {
public:
  run_section() = default;
  run_section(const run_section& other) = default;
  run_section& operator=(const run_section& other) = default;

  // Writes every page of the result file; starts the viewer on the main page when one is given.
  // 0 when the viewer could not be started, else 1.
  static int main_run(const std::string& result_file, const char* viewer, char* viewer_arg);

  // Copies the sample blocks with their anchors from line on; line ends as the line that stopped it.
  int read_samples_section(std::istream& in, std::ostream& out, std::string& line);
  // Run number and time text of a run's header line.
  void get_time(const std::string& line);
  // The rest of the line after its first three words.
  std::string get_sample_name(const std::string& line);
  // The table of contents of the run into that page; the run keeps the name.
  int write_struct_to_html_file(const std::string& name);

  std::string time_text;
  int run_number = 0;
  int run_index = 0;
  char hapl_seen = 0;
  char gen_struct_seen = 0;
  std::vector<std::string> sample_names;
  std::vector<std::string> sample_anchors;
  std::string struct_page = "none";
  std::string hapl_page = "none";
  std::string gen_struct_page = "none";
  std::string samples_page = "none";
  char complete = 0;
  check_hapl_section check_hapl;
  gen_struct_section gen_struct;
  // A run header met inside an unfinished run; the next run starts from it.
  std::string pending_line;
};

std::istream& operator>>(std::istream& in, run_section& run);
std::istream& operator>>(std::istream& in, check_hapl_section& section);
std::istream& operator>>(std::istream& in, gen_struct_section& section);

struct file_header {
  std::string title;
};
struct file_footer {};
struct html_comment {
  std::string text;
};
struct html_anchor {
  std::string name;
};
struct frame {
  int rows = 0;
  int cols = 0;  // 0: not given
  int frame_border = 1;
  int frame_spacing = 1;
  std::string name;
  std::string source;
};
struct frame_set {
  frame frames[3];
};
struct html_run_file {
  std::vector<run_section> runs;
};

// Table of contents of the run.
std::ostream& operator<<(std::ostream& os, const run_section& run);
std::ostream& operator<<(std::ostream& os, const file_header& h);
std::ostream& operator<<(std::ostream& os, const file_footer& f);
std::ostream& operator<<(std::ostream& os, const frame& f);
std::ostream& operator<<(std::ostream& os, const frame_set& s);
std::ostream& operator<<(std::ostream& os, const html_comment& c);
std::ostream& operator<<(std::ostream& os, const html_run_file& r);
std::ostream& operator<<(std::ostream& os, const html_anchor& a);
