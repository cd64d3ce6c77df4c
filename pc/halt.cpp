#include "pc/halt.h"

namespace pc {

void Halt(int code) { throw Program_Exit{code}; }

}  // namespace pc
