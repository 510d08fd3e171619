// Entry of veldorgui: the form in a window when a display opens, else on the terminal.
#include <exception>
#include <iostream>

#include "gui/form_model.h"
#include "gui/window/form_window.h"

int main() {
  try {
    TFormSearchFrontier form;
    if (open_window_display()) return run_window_form(form);
    return run_terminal_form(form, std::cin, std::cout);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}
