// Callers of the six host services that the host hands over with
// SetCTEntryPoint. The module state keeps the addresses; the module tells
// this library where to read them (SetHostServiceSource), so the library
// knows nothing of the module's runtime and always calls the address stored
// at the time of the call. Every service is called with the C calling
// convention (the caller removes the arguments).
#pragma once

#include <cstdint>
#include <string>

namespace velnaro {

extern "C" {
/// A stored service address; each wrapper casts it to its service's shape.
typedef std::int32_t (*HostServiceAddress)();
}

/// Where the wrappers read the address of service `number` (1 to 6); null
/// for a service the host did not hand over.
using HostServiceSource = HostServiceAddress (*)(int number);

/// Installs the source (null: no services at all, the state at start).
/// Returns the source installed before.
HostServiceSource SetHostServiceSource(HostServiceSource source);

// Each wrapper returns its service's result, or 0 without calling anything
// when the service's address is null.

/// Service 1 with an 8-bit and a 32-bit number, in this order.
std::int32_t CallHostService1(std::uint8_t first, std::int32_t second);
/// Service 2 with a 16-bit number.
std::int32_t CallHostService2(std::uint16_t value);
/// Service 3 with the addresses of two cells it fills.
std::int32_t CallHostService3(std::int32_t* first, std::int32_t* second);
/// Service 3 with two cells of its own, whose contents are dropped.
std::int32_t QueryHostService3();
/// Service 4 with the two texts as NUL-terminated strings and the number.
std::int32_t CallHostService4(std::string first, std::string second, std::int32_t value);
/// Service 5 with five 32-bit numbers, in this order.
std::int32_t CallHostService5(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                              std::int32_t e);
/// Service 6 with five 32-bit numbers, in this order.
std::int32_t CallHostService6(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                              std::int32_t e);

}  // namespace velnaro
