// "-list": the serial numbers of the attached adhesion testers.
#pragma once

namespace ombrix::fetch {

// Prints one serial number per tester and "done". 0 to go on, -1 after an enumeration error.
int ListTesters();

}  // namespace ombrix::fetch
