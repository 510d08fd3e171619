// Results browser: HTML pages of the runs of a result file.
#include "engine/run/results_browser.h"

#include <cstddef>
#include <fstream>
#include <sstream>

#include "platform/process.h"

// Splits a text result file into runs and writes them as linked HTML pages.
// run_section::main_run() drives the work: it writes the fixed frame pages, reads run after run
// with operator>>, then writes the contents page of each run and the list of runs, and finally
// starts the viewer. The run reader looks for the markers below and passes each block to a reader
// of its own, which copies the lines to a page. The readers hand over through a line string: it
// enters as the first line of the block and leaves as the line that stopped the reader, or empty
// at the end of input.
const std::string BEGIN_RUN = "RUN NUMBER";
const std::string END_RUN = "END OF RUN";
// This text is part of the heading that Project::eliminate_redond_haplodef() prints, and
// CHECK_HAPL_POP matches its population lines, so a change of wording there must be repeated here.
const std::string CHECK_HAPL = "for similar haplotypes";
const std::string CHECK_HAPL_POP = "Population:";
const std::string CHECK_HAPL_TABLE = "Table of the Haplotype";
const std::string GENETIC_STRUCTURE = "GENETIC STRUCTURE ANALYSIS";
const std::string SAMPLE_NAME = "Sample :";

// Frame names double as link targets: the list of runs opens contents pages in FRAME_VERT1, and a
// contents page opens result blocks in FRAME_VERT2.
const std::string FRAME_HOR = "RunFrame";
const std::string FRAME_VERT1 = "ContFrame";
const std::string FRAME_VERT2 = "ResFrame";

std::string Path;

namespace {

bool holds(const std::string& line, const std::string& marker) {
  return line.find(marker) != std::string::npos;
}

// One line of the result file without its line end; false at the end of the input.
bool next_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) {
    // The readers take an empty line to mean that no line is being held, so nothing stale may
    // remain after the end of input.
    line.clear();
    return false;
  }
  // main_run() opens the file in binary mode, so the carriage return of a CR LF line end is still
  // there.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The rest of the line after its first n words, without the blanks that lead it.
std::string after_words(const std::string& line, int n) {
  // Words are separated by blanks and tabs. With n = 3, "== Sample : North bay " gives "North
  // bay": inner blanks stay, trailing ones go. A line with no text after its first n words gives
  // an empty string.
  std::size_t pos = 0;
  for (int w = 0; w < n; ++w) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return std::string();
    pos = line.find_first_of(" \t", pos);
    if (pos == std::string::npos) return std::string();
  }
  pos = line.find_first_not_of(" \t", pos);
  if (pos == std::string::npos) return std::string();
  std::size_t end = line.find_last_not_of(" \t");
  return line.substr(pos, end - pos + 1);
}

// The page name as a link from a page of the same directory.
std::string link_name(const std::string& page) {
  const std::size_t cut = page.find_last_of("/\\");
  return cut == std::string::npos ? page : page.substr(cut + 1);
}

// A URL fragment that decodes to exactly that anchor name.
std::string fragment_escape(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes from 0x80 up positive, so that c >> 4 is a valid index into hex.
  // Byte 0xC3 becomes "%C3", a blank "%20".
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// Index 2 with kind "gs" gives "run2gs.htm" after the Path prefix. The kinds in use are "st" for
// contents, "hs" for haplotype sharing, "gs" for genetic structure and "rs" for samples.
std::string page_name(int index, const char* kind) {
  return Path + "run" + std::to_string(index) + kind + ".htm";
}

// Starts the program with these arguments, each passed as it stands; no shell is involved.
bool start_viewer(const std::string& program, const std::vector<std::string>& args) {
  platform::ChildProcess viewer;
  return viewer.start(program, args, true);
}

}  // namespace

// The last dot counts even when it stands in a directory name, which is why main_run() strips the
// directory first: "out.d/data" becomes "data" and stays whole.
std::string remove_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// This cuts at the same backslash as remove_path(), so the two results joined give the name back:
// "a\b.res" splits into "a\" and "b.res". A forward slash is not a separator here, unlike in
// link_name().
std::string extract_path(const std::string& name) {
  const std::size_t cut = name.rfind('\\');
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

std::string remove_path(const std::string& name) {
  const std::size_t cut = name.rfind('\\');
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string convert_backslash(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// Quotes are replaced as well, because the result is also used inside quoted attribute values.
// Each input character is handled once, so the & of a reference just written is not escaped again.
std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string default_viewer() {
  for (const char* name : {"xdg-open", "sensible-browser", "x-www-browser", "firefox", "chromium"}) {
    if (!platform::find_program(name).empty()) return name;
  }
  return std::string();
}

// ---- page pieces

std::ostream& operator<<(std::ostream& os, const file_header& h) {
  return os << "<HTML>\n" << "<HEAD>\n" << "<TITLE>" << html_escape(h.title) << "\n</TITLE>\n"
            << "</HEAD>" << "\n";
}

std::ostream& operator<<(std::ostream& os, const file_footer&) { return os << "</HTML>" << "\n"; }

// The text is written as it stands; escaping is left to the caller, as main_run() does for the
// result file name.
std::ostream& operator<<(std::ostream& os, const html_comment& c) {
  return os << "<!-- " << c.text << "-->\n";
}

// The name is HTML-escaped here but percent-encoded in the links to it, since a link holds a URL
// fragment; both decode to the same anchor name.
std::ostream& operator<<(std::ostream& os, const html_anchor& a) {
  return os << "<A NAME=\"" << html_escape(a.name) << "\">&nbsp;</A>\n";
}

std::ostream& operator<<(std::ostream& os, const frame& f) {
  // A size opens a FRAMESET that this operator leaves open, and rows win over cols when both are
  // given. With neither, the frame joins the set opened before it.
  if (f.rows || f.cols) {
    os << "<FRAMESET" << (f.rows ? " ROWS=" : " COLS=") << (f.rows ? f.rows : f.cols) << ",*"
       << " FRAMEBORDER=" << f.frame_border << " FRAMESPACING=" << f.frame_spacing << ">\n";
  }
  return os << "\t<FRAME SRC=" << f.source << " NAME=" << f.name << " SCROLLING=" << "AUTO" << ">\n";
}

// The two closing tags match the two sets opened by main_run()'s frames: frame 0 opens the outer
// one with ROWS=60,* and frame 1 the inner one with COLS=140,*, which also holds frame 2. Giving
// other frames a size would unbalance the tags.
std::ostream& operator<<(std::ostream& os, const frame_set& s) {
  os << s.frames[0] << "\t" << s.frames[1] << "\t" << s.frames[2];
  return os << "\t</FRAMESET>\n\n"
            << "\t<NOFRAMES>\n"
            << "<BODY BGCOLOR=#F6F6F6>\n"
            << "\t\t<H2>Sorry, but you need a frame-enabled browser to use the Beautifier</H2>\n"
            << "</BODY>\n"
            << "\t</NOFRAMES>\n"
            << "</FRAMESET>\n";
}

std::ostream& operator<<(std::ostream& os, const html_run_file& r) {
  os << "<BODY BGCOLOR=#EFEFEF>\n<TABLE>\n<TR>\n"
     << "<TD ALIGN=RIGHT><B>Available runs:&nbsp;</B><BR><B>Date:&nbsp;</B></TD>\n";
  // Each link uses struct_page, so write_struct_to_html_file() must have run for a section before
  // the list is printed.
  for (const run_section& run : r.runs) {
    os << "<TD ALIGN=LEFT><A HREF=\"" << html_escape(link_name(run.struct_page)) << "\" TARGET=\""
       << FRAME_VERT1 << "\">" << "RUN #" << run.run_number << "</A><BR>" << html_escape(run.time_text)
       << "</TD>\n";
  }
  return os << "</TR>\n</TABLE>\n</BODY>\n";
}

std::ostream& operator<<(std::ostream& os, const run_section& run) {
  os << "<B>Run #" << run.run_number << "</B><BR>\n" << html_escape(run.time_text) << "<BR><BR>\n";
  if (run.hapl_seen || run.gen_struct_seen) {
    os << "<B>Inter-population level</B><BR>\n";
    if (run.hapl_seen)
      os << "&nbsp;&nbsp;<A HREF=\"" << html_escape(link_name(run.hapl_page)) << "\" TARGET=\""
         << FRAME_VERT2 << "\">Haplotype sharing</A><BR>\n";
    if (run.gen_struct_seen)
      os << "&nbsp;&nbsp;<A HREF=\"" << html_escape(link_name(run.gen_struct_page)) << "\" TARGET=\""
         << FRAME_VERT2 << "\">Genetic structure</A><BR>\n";
  }
  if (!run.sample_names.empty()) {
    os << "<B>Intra-population level</B><BR>\n";
    // sample_names and sample_anchors run in parallel; read_samples_section() appends to both for
    // each sample line.
    for (std::size_t i = 0; i < run.sample_names.size(); ++i) {
      os << "&nbsp;&nbsp;<A HREF=\"" << html_escape(link_name(run.samples_page)) << "#"
         << fragment_escape(run.sample_anchors[i]) << "\" TARGET=\"" << FRAME_VERT2 << "\">"
         << html_escape(run.sample_names[i]) << "</A><BR>\n";
    }
  }
  return os;
}

// ---- reading the result file

std::string check_hapl_section::get_sample_name(const std::string& text) { return after_words(text, 1); }

std::string run_section::get_sample_name(const std::string& text) { return after_words(text, 3); }

// The first two words are skipped, the third is the run number and the rest is the time text: "RUN
// NUMBER 3 at noon" gives 3 and "at noon". If the third word is not a number, run_number keeps its
// value and the time text becomes empty.
void run_section::get_time(const std::string& text) {
  std::istringstream words(text);
  std::string first, second;
  int number = 0;
  words >> first >> second;
  if (words >> number) run_number = number;
  std::string rest;
  std::getline(words, rest);
  const std::size_t start = rest.find_first_not_of(" \t");
  time_text = start == std::string::npos ? std::string() : rest.substr(start);
}

std::istream& operator>>(std::istream& in, check_hapl_section& section) {
  std::ostream* out = section.out;
  std::string& line = section.line;
  bool collecting = false;
  // A line handed in is processed first; a new one is read only when none is held.
  bool have_line = !line.empty() || next_line(in, line);
  while (have_line) {
    // The stopping line stays in section.line uncopied, so that the run reader can dispatch it to
    // the next block.
    if (holds(line, GENETIC_STRUCTURE) || holds(line, SAMPLE_NAME) || holds(line, BEGIN_RUN)) return in;
    bool copy = true;
    // The table heading ends the collection of names for good, since table_seen stays set, and is
    // itself left out of the page. The rows after it are still copied.
    if (holds(line, CHECK_HAPL_TABLE)) {
      collecting = false;
      section.table_seen = 1;
      copy = false;
    } else if (holds(line, CHECK_HAPL_POP) && !section.table_seen) {
      collecting = true;
      section.pop_line_seen = 1;
    }
    if (collecting && holds(line, CHECK_HAPL_POP)) section.pop_names.push_back(section.get_sample_name(line));
    if (copy && out) *out << html_escape(line) << "\n";
    have_line = next_line(in, line);
  }
  return in;
}

std::istream& operator>>(std::istream& in, gen_struct_section& section) {
  std::string& line = section.line;
  // Uses the same hand-over as the haplotype reader, but a further GENETIC_STRUCTURE line does not
  // stop it and is copied like ordinary text.
  bool have_line = !line.empty() || next_line(in, line);
  while (have_line) {
    if (holds(line, SAMPLE_NAME) || holds(line, BEGIN_RUN)) return in;
    if (section.out) *section.out << html_escape(line) << "\n";
    have_line = next_line(in, line);
  }
  return in;
}

int run_section::read_samples_section(std::istream& in, std::ostream& out, std::string& line) {
  bool have_line = !line.empty() || next_line(in, line);
  while (have_line) {
    // A new run header also ends the block: that run was cut off before its end line.
    if (holds(line, END_RUN) || holds(line, BEGIN_RUN)) return 1;
    if (holds(line, SAMPLE_NAME)) {
      const std::string sample = get_sample_name(line);
      // The anchor is the name without its blanks: "North bay" gives "sample_Northbay". It is
      // written just before the sample's line, so a link from the contents page lands on that
      // heading.
      std::string anchor = "sample_";
      std::istringstream words(sample);
      for (std::string w; words >> w;) anchor += w;
      sample_names.push_back(sample);
      sample_anchors.push_back(anchor);
      out << html_anchor{anchor};
    }
    out << html_escape(line) << "\n";
    have_line = next_line(in, line);
  }
  return 1;
}

std::istream& operator>>(std::istream& in, run_section& run) {
  // A header that cut off the previous run arrives here as the first line and is handled as if it
  // had just been read.
  std::string line = run.pending_line;
  run.pending_line.clear();
  bool started = false;
  // A line holding several markers goes to the block whose reader does not stop at it, so that
  // every line is consumed (sample names are free text).
  for (;;) {
    if (line.empty() && !next_line(in, line)) break;
    if (line.empty()) continue;
    if (holds(line, END_RUN)) {
      // An end line counts only after a header; without one the section stays incomplete and
      // main_run() drops it.
      run.complete = started ? 1 : 0;
      break;
    }
    if (holds(line, BEGIN_RUN)) {
      if (started) {
        // The previous run has no end line; this header begins the next one.
        run.pending_line = line;
        break;
      }
      started = true;
      run.get_time(line);
      line.clear();
      continue;
    }
    // The order of the block tests matters. The samples reader stops only at run markers, the
    // structure reader also at SAMPLE_NAME, and the haplotype reader at GENETIC_STRUCTURE too. If
    // a line with both SAMPLE_NAME and GENETIC_STRUCTURE went to the structure reader, it would
    // come back unconsumed and the loop would never end.
    if (holds(line, SAMPLE_NAME)) {
      run.samples_page = page_name(run.run_index, "rs");
      std::ofstream page(run.samples_page);
      page << file_header{"Samples"} << "<B>SAMPLES SECTION</B><BR>\n" << "<PRE>\n";
      run.read_samples_section(in, page, line);
      page << "</PRE>\n" << file_footer{};
      // line is not cleared here: it holds the marker that ended the block and is dispatched in
      // the next pass.
      continue;
    }
    if (holds(line, GENETIC_STRUCTURE)) {
      run.gen_struct_page = page_name(run.run_index, "gs");
      run.gen_struct_seen = 1;
      std::ofstream page(run.gen_struct_page);
      page << file_header{"Genetic structure"} << "<B>Genetic structure section</B><BR>\n" << "<PRE>\n";
      run.gen_struct.out = &page;
      run.gen_struct.line = line;
      in >> run.gen_struct;
      line = run.gen_struct.line;
      // page is local to this branch while the section is later copied into the list of runs, so
      // the pointer is cleared before the stream goes away.
      run.gen_struct.out = nullptr;
      page << "</PRE>\n" << file_footer{};
      continue;
    }
    if (holds(line, CHECK_HAPL)) {
      run.hapl_page = page_name(run.run_index, "hs");
      run.hapl_seen = 1;
      std::ofstream page(run.hapl_page);
      page << file_header{"Check haplotype sharing"} << "<B>Haplotype sharing section</B><BR>\n"
           << "<PRE>\n";
      run.check_hapl.out = &page;
      run.check_hapl.line = line;
      in >> run.check_hapl;
      line = run.check_hapl.line;
      run.check_hapl.out = nullptr;
      page << "</PRE>\n" << file_footer{};
      continue;
    }
    // Text outside the known blocks is dropped; clearing the line makes the loop read the next
    // one.
    line.clear();
  }
  return in;
}

int run_section::write_struct_to_html_file(const std::string& name) {
  // The name is stored before the page is written because html_run_file later links to it. The
  // contents come from the fields filled by operator>>, so the run must have been read completely.
  struct_page = name;
  std::ofstream page(name);
  page << file_header{"Run structure"} << *this << file_footer{};
  return page ? 1 : 0;
}

int run_section::main_run(const std::string& result_file, const char* viewer, char* viewer_arg) {
  std::ifstream in(result_file, std::ios::binary);

  {
    // Each page is written in a scope of its own, so its stream is closed and flushed before the
    // viewer starts.
    std::ofstream page(Path + "open_str.htm");
    page << file_header{"Opening structure frame"} << "<BODY BGCOLOR=" << "#000000" << ">\n"
         << "<CENTER>\n<FONT FACE=" << "Verdana" << " COLOR=" << "#FFFFFF" << " SIZE=" << "-1" << ">"
         << "Please select a run to view" << "</FONT>\n"
         << "</CENTER>\n</BODY>\n</HTML>\n" << file_footer{};
  }
  {
    std::ofstream page(Path + "open_res.htm");
    page << file_header{"Opening result frame"} << "<CENTER>\n" << "<FONT SIZE=" << "+2" << ">"
         << "<P>\n" << "Welcome to Zorvan's Results Browser\n" << "</FONT>\n" << "</CENTER>\n\n\n"
         << file_footer{};
  }

  // Beside the other pages, whatever directory the result file lies in.
  const std::string main_page = Path + remove_extension(link_name(result_file)) + ".htm";
  {
    std::ofstream page(main_page);
    frame_set frames;
    frames.frames[0].rows = 60;
    frames.frames[0].name = FRAME_HOR;
    frames.frames[0].source = "runframe.htm";
    frames.frames[1].cols = 140;
    frames.frames[1].name = FRAME_VERT1;
    frames.frames[1].source = "open_str.htm";
    frames.frames[2].name = FRAME_VERT2;
    frames.frames[2].source = "open_res.htm";
    page << file_header{"Zorvan Results Explorer ver 1.1b"}
         << html_comment{"File generated from file \"" + html_escape(result_file) + "\""} << frames
         << file_footer{};
  }

  html_run_file run_file;
  std::string carried;
  // If the file cannot be opened, this loop is skipped and the list of runs comes out empty. A
  // carried header keeps the loop going; the next section starts with no header seen, so it
  // consumes that header and the loop advances.
  while (in || !carried.empty()) {
    run_section run;
    // The index is the position the run will have in the list. A section that turns out incomplete
    // is not added, so the next one gets the same index and the same page names.
    run.run_index = static_cast<int>(run_file.runs.size());
    run.pending_line = carried;
    in >> run;
    carried = run.pending_line;
    if (run.complete) run_file.runs.push_back(run);
  }

  // Contents pages come before the list of runs, because this call sets the struct_page names that
  // the list links to.
  for (run_section& run : run_file.runs) run.write_struct_to_html_file(page_name(run.run_index, "st"));

  {
    std::ofstream page(Path + "runframe.htm");
    page << file_header{"Runs"} << run_file << file_footer{};
  }

  if (viewer && *viewer) {
    std::vector<std::string> args;
    // The optional argument goes before the page name, as a single argument even when it contains
    // blanks.
    if (viewer_arg && *viewer_arg) args.emplace_back(viewer_arg);
    args.push_back(main_page);
    // By now all pages have been written, so 0 reports only that the viewer did not start.
    if (!start_viewer(viewer, args)) return 0;
  }
  return 1;
}
