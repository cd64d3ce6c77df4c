// testing/environment.h on Windows: the C runtime's environment, which the
// file layer reads, and the process's, which _putenv_s sets too. An empty
// value takes the name out.
#include "testing/environment.h"

#include <stdlib.h>

namespace testing_support {

void Set_Environment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

void Unset_Environment(const std::string& name) { _putenv_s(name.c_str(), ""); }

}  // namespace testing_support
