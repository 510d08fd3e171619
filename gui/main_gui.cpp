// Entry of veldorgui: the form in a window when a display opens, else on the terminal.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "gui/form_model.h"
#include "gui/window/form_window.h"

int main() {
  try {
    TFormSearchFrontier form;
    if (open_window_display()) return run_window_form(form);
    if (const char* display = std::getenv("DISPLAY"); display && *display)
      std::cerr << "The display \"" << display << "\" could not be opened; the form runs on the terminal."
                << std::endl;
    return run_terminal_form(form, std::cin, std::cout);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}
