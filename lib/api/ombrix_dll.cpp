// The parts of the exported surface that belong to no subsystem: kept for hosts that link
// against them, used by nothing here.
#include "lib/OmbrixDll.h"

int nOmbrixDll = 0;

COmbrixDll::COmbrixDll() {}

COmbrixDll& COmbrixDll::operator=(const COmbrixDll&) { return *this; }

#ifdef _WIN32
#include <new>

namespace ombrix {

// A host built with Visual C++ takes the object back from the constructor it calls (in eax or
// rax), where GCC's constructors return nothing. The module-definition file exports this under
// the Visual C++ name of COmbrixDll's default constructor; as a member function it has that
// compiler's calling convention on x86 too (__thiscall).
struct MsvcConstructor {
    COmbrixDll* construct();
};

COmbrixDll* MsvcConstructor::construct() { return ::new (static_cast<void*>(this)) COmbrixDll(); }

}  // namespace ombrix
#endif
