// testing/environment.h on Unix.
#include "testing/environment.h"

#include <stdlib.h>

namespace testing_support {

// The 1 overwrites an existing value; an empty one stays set, as "".
void Set_Environment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

// A name not set is no error.
void Unset_Environment(const std::string& name) { unsetenv(name.c_str()); }

}  // namespace testing_support
