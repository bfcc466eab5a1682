// Volume size, free space and cluster size as the system's free-space
// queries report them: the classic query everywhere, and on the later
// Windows 95/98/Me releases the extended one, with the cluster size of a
// FAT32 volume there taken from a table by its size.
#pragma once

#include <cstdint>

namespace velnaro {

/// Megabytes of 1,048,576 bytes.
constexpr double kBytesPerMegabyte = 1048576.0;

/// The cluster size the FAT32 table gives a volume of `totalMb` megabytes:
/// 512 below 512 MB, 4096 below 8192 MB, 8192 below 16384 MB, 16384 below
/// 32768 MB, else 32768.
std::uint32_t Fat32ClusterSize(double totalMb);

/// The total size and free space (free to the caller) in megabytes and the
/// cluster size in bytes of the volume at `rootPath` ("C:\", a share's
/// root; null: the current drive). Returns 1 when the sizes come from the
/// extended query (Windows 95 OSR2, 98 and Me, where the classic one cannot
/// tell volumes past 2 GB), 0 otherwise. Failures are silent: when the
/// classic query fails for a drive-letter path all three outputs are 0 and
/// the result is 0 (for any other path its figures count as 0 and the walk
/// goes on); when the extended query fails, all three are 0 as well; when
/// "KERNEL32.DLL" lacks it, or the path is a RAM disk, the classic figures
/// stay with result 0.
int GetVolumeSpace(const char* rootPath, double& totalMb, double& freeMb,
                   std::uint32_t& clusterSize);

}  // namespace velnaro
