#include "gui/window/form_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <iostream>
#include <memory>
#include <vector>

namespace {

using namespace form_layout;

struct FormWindow {
  TFormSearchFrontier* form = nullptr;
  std::unique_ptr<Fl_Window> window;
  std::vector<Fl_Widget*> fields;  // by field index; owned by the window
  bool last_failed = false;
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

void OnClickRun(Fl_Widget*, void* data) {
  FormWindow& fw = *static_cast<FormWindow*>(data);
  for (int f = 0; f < kFieldCount; ++f) fw.form->set_text(f, field_text(fw.fields[f], kFields[f].kind));
  fw.window->cursor(FL_CURSOR_WAIT);
  Fl::flush();
  const RunOutcome outcome = fw.form->OnClickRun();
  fw.window->cursor(FL_CURSOR_DEFAULT);
  fw.last_failed = !outcome.ok;
  if (!outcome.ok) {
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
  if (outcome.close_form) fw.window->hide();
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
  auto* run = new Fl_Button(kButton.left, kButton.top, kButton.width, kButton.height, kButtonCaption);
  run->labelsize(kFontHeight);
  run->callback(OnClickRun, &fw);
  win.end();
  win.show();
  Fl::run();
  return fw.last_failed ? 1 : 0;
}
