// Stand-in for the search until it is built.
#include "gui/form_model.h"

int run_group_search(const FormInput&, std::string& message) {
  message = "search not built yet";
  return 0;
}
