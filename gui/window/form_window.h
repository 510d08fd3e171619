// Windowed front end of the search form.
#pragma once
#include "gui/form_model.h"

// Opens the display for the window; false when none can be opened.
bool open_window_display();

// Shows the form in a window and runs the toolkit's event loop until the form closes. A completed
// search leaves its summary shown in the form. Returns 0 when the last click completed a search
// (or none was made), 1 after a failed or cancelled one.
int run_window_form(TFormSearchFrontier& form);
