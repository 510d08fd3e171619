#include "gui/window/form_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <iostream>
#include <memory>
#include <vector>

namespace {

using namespace form_layout;

// Beside the form's own controls: a Cancel button next to Run, a status line under the warnings,
// and below the form, shown once a search has completed, its summary.
constexpr Place kCancel = {272, 192, 75, 25};
constexpr Place kStatus = {8, 288, 434, 20};
constexpr Place kSummary = {8, 316, 434, 150};
constexpr int kFormWithSummaryHeight = 474;

struct FormWindow {
  TFormSearchFrontier* form = nullptr;
  Fl_Text_Buffer summary_text;  // outlives the window's display of it
  std::unique_ptr<Fl_Window> window;
  std::vector<Fl_Widget*> fields;  // by field index; owned by the window
  Fl_Button* run = nullptr;
  Fl_Button* cancel = nullptr;
  Fl_Box* status = nullptr;
  Fl_Text_Display* summary = nullptr;
  std::string status_text;
  bool last_failed = false;
  bool searching = false;
  bool cancel_requested = false;
  bool close_after_search = false;

  void show_status(const std::string& text) {
    if (text == status_text) return;
    status_text = text;
    status->copy_label(text.c_str());
    status->redraw();
  }
  // The form alone, or the form with the summary below it.
  void show_summary(const std::string& text) {
    summary_text.text(text.c_str());
    if (text.empty()) {
      summary->hide();
      window->size(kForm.width, kForm.height);
    } else {
      window->size(kForm.width, kFormWithSummaryHeight);
      summary->show();
    }
  }
};

std::string field_text(const Fl_Widget* w, FieldKind kind) {
  const char* v = kind == FieldKind::edit ? static_cast<const Fl_Input*>(w)->value()
                                          : static_cast<const Fl_Input_Choice*>(w)->value();
  return v ? v : "";
}

// Menu item texts treat "/", "&", "_" and "\" specially; the items are shown as they stand.
std::string menu_text(const std::string& item) {
  std::string out;
  for (char c : item) {
    if (c == '/' || c == '&' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The window serves its events while the search runs: the search polls it during the engine
// waits and between annealing processes.
void OnClickRun(Fl_Widget*, void* data) {
  FormWindow& fw = *static_cast<FormWindow*>(data);
  if (fw.searching) return;
  for (int f = 0; f < kFieldCount; ++f) fw.form->set_text(f, field_text(fw.fields[f], kFields[f].kind));
  fw.searching = true;
  fw.cancel_requested = false;
  fw.show_summary("");
  fw.run->deactivate();
  fw.cancel->activate();
  fw.show_status("");
  fw.window->cursor(FL_CURSOR_WAIT);
  fw.form->set_poll([&fw](const SearchProgress& progress) {
    fw.show_status(progress_text(progress));
    Fl::check();
    return fw.cancel_requested;
  });
  Fl::flush();
  const RunOutcome outcome = fw.form->OnClickRun();
  fw.form->set_poll(nullptr);
  fw.searching = false;
  fw.window->cursor(FL_CURSOR_DEFAULT);
  fw.run->activate();
  fw.cancel->deactivate();
  fw.last_failed = !outcome.ok;
  if (fw.close_after_search) {
    fw.window->hide();
    return;
  }
  if (outcome.cancelled) {
    fw.show_status(outcome.message);
    return;
  }
  if (!outcome.ok) {
    fw.show_status("");
    std::cerr << outcome.message << std::endl;
    fl_message_title("veldorgui");
    fl_alert("%s", outcome.message.c_str());
    return;
  }
  if (!outcome.message.empty()) {
    // a completed search with a warning
    std::cerr << outcome.message << std::endl;
    fl_message_title("veldorgui");
    fl_message("%s", outcome.message.c_str());
  }
  fw.show_status("Search completed.");
  fw.show_summary(outcome.summary);
}

void OnClickCancel(Fl_Widget*, void* data) { static_cast<FormWindow*>(data)->cancel_requested = true; }

// Closing the window during a search stops the search first.
void OnCloseWindow(Fl_Widget*, void* data) {
  FormWindow& fw = *static_cast<FormWindow*>(data);
  if (!fw.searching) {
    fw.window->hide();
    return;
  }
  fw.cancel_requested = true;
  fw.close_after_search = true;
}

}  // namespace

bool open_window_display() {
  // The toolkit ends the program when it cannot open a display itself; open it here instead.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  fl_open_display(display);
  return true;
}

int run_window_form(TFormSearchFrontier& form) {
  FormWindow fw;
  fw.form = &form;
  fw.window = std::make_unique<Fl_Window>(kForm.left, kForm.top, kForm.width, kForm.height, kCaption);
  Fl_Window& win = *fw.window;
  win.color(FL_BACKGROUND_COLOR);
  for (const Label& l : kLabels) {
    auto* box = new Fl_Box(l.place.left, l.place.top, l.place.width, l.place.height, l.caption);
    box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    box->labelsize(kFontHeight);
  }
  fw.fields.resize(kFieldCount);
  for (int f = 0; f < kFieldCount; ++f) {
    const Field& field = kFields[f];
    const Place& p = field.place;
    if (field.kind == FieldKind::edit) {
      auto* input = new Fl_Input(p.left, p.top, p.width, p.height);
      input->textsize(kFontHeight);
      input->value(form.text(f).c_str());
      fw.fields[f] = input;
    } else {
      auto* combo = new Fl_Input_Choice(p.left, p.top, p.width, p.height);
      combo->textsize(kFontHeight);
      combo->menubutton()->textsize(kFontHeight);
      for (const std::string& item : items(f)) combo->add(menu_text(item).c_str());
      combo->value(form.text(f).c_str());
      fw.fields[f] = combo;
    }
  }
  fw.run = new Fl_Button(kButton.left, kButton.top, kButton.width, kButton.height, kButtonCaption);
  fw.run->labelsize(kFontHeight);
  fw.run->callback(OnClickRun, &fw);
  fw.cancel = new Fl_Button(kCancel.left, kCancel.top, kCancel.width, kCancel.height, "Cancel");
  fw.cancel->labelsize(kFontHeight);
  fw.cancel->callback(OnClickCancel, &fw);
  fw.cancel->deactivate();
  fw.status = new Fl_Box(FL_FLAT_BOX, kStatus.left, kStatus.top, kStatus.width, kStatus.height, nullptr);
  fw.status->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  fw.status->labelsize(kFontHeight);
  fw.summary = new Fl_Text_Display(kSummary.left, kSummary.top, kSummary.width, kSummary.height);
  fw.summary->buffer(&fw.summary_text);
  fw.summary->textsize(kFontHeight);
  fw.summary->hide();
  win.callback(OnCloseWindow, &fw);
  win.end();
  win.show();
  Fl::run();
  return fw.last_failed ? 1 : 0;
}
