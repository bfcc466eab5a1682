// Placeholder until the identification lands: keeps the module linkable.
#include "machine/identity.h"

namespace velnaro {

MachineIdentity g_Identity{};

std::uint32_t IdentifyMachine() { return 0; }
std::uint32_t FinishIdentification() { return 0; }

}  // namespace velnaro
