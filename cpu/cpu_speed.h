// The processor's clock frequency: cycles of the time-stamp counter counted
// against the performance counter, or, on a processor without a time-stamp
// counter, a loop whose cycles per pass are known for its family, timed by
// the performance counter.
#pragma once

#include "cpu/cpuid.h"

namespace velnaro {

/// The clock in MHz, rounded to the nominal frequency under which such
/// processors are sold (RoundToNominalMhz). 0 when the system has no
/// performance counter.
DWORD GetCpuSpeed();

/// The clock in MHz, the average of 10 measurements, unrounded. 0 when the
/// system has no performance counter.
DWORD GetCpuSpeedRaw();

/// One measurement with the time-stamp counter, in MHz: passes of 10,000
/// performance-counter ticks at time-critical thread priority until three
/// estimates in a row agree within 1 MHz (at least 3, at most 20 passes).
/// 0 when the system has no performance counter, or the counter fails or is
/// too slow to time a pass. Raising the priority may fail without privilege;
/// the measurement then runs at the thread's own priority.
DWORD MeasureTscSpeed();

/// Cycles per microsecond of a BSF loop of 4000 passes whose whole run takes
/// `loopCycles` cycles: the fastest of 10 runs counts. 0 when there is no
/// performance counter, or a run takes less than a microsecond.
DWORD MeasureLoopSpeed(DWORD loopCycles);

/// As MeasureLoopSpeed, with a loop of 4000 passes of 44 NOPs.
DWORD MeasureNopLoopSpeed(DWORD loopCycles);

/// Cycles per pass of the BSF loop for a family code (1 and 2: processors
/// without CPUID, timed as a 386); families above 11 use the last figure.
DWORD LoopCyclesPerPass(WORD family);

/// `mhz` replaced by the nominal frequency of the first range of the table
/// that holds it (both ends included); unchanged outside every range, and
/// above 2009 MHz.
DWORD RoundToNominalMhz(DWORD mhz);

/// The stop rule of MeasureTscSpeed after pass `passes` with the last three
/// estimates `e1` (newest), `e2`, `e3`: false before 3 passes, true from 20,
/// otherwise true when each estimate lies within 1 MHz of their mean.
bool MeasurementSettled(unsigned passes, DWORD e1, DWORD e2, DWORD e3);

}  // namespace velnaro
