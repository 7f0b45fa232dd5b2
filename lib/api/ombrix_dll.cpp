// The parts of the exported surface that belong to no subsystem: kept for hosts that link
// against them, used by nothing here.
#include "lib/OmbrixDll.h"

int nOmbrixDll = 0;

COmbrixDll::COmbrixDll() {}

COmbrixDll& COmbrixDll::operator=(const COmbrixDll&) { return *this; }
