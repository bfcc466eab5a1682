// Tests of the running Windows version and product: each asks the system's
// version record afresh (nothing is cached) and answers 1 for true, 0 for
// false. When the system cannot tell its version (not expected with a
// correctly sized record), the record belongs to no family and every test
// answers 0.
#pragma once

namespace velnaro {

/// Platform 1, the 95/98/Me family. 0 otherwise, also on failure.
int IsWin9x();
/// The 9x family, minor version 0.
int IsWin95();
/// Windows 95, build (low 16 bits) above 950.
int IsWin95OSR2();
/// Windows 95, build (low 16 bits) above 1111.
int IsWin95OSR21();
/// The 9x family, minor version 10.
int IsWin98();
/// The 9x family, build (low 16 bits) 2222, whatever the minor version.
int IsWin98SE();
/// The 9x family, minor version 90.
int IsWinMe();
/// Platform 2, the NT family.
int IsWinNT();
/// The NT family with major version `major`.
int IsWinNTMajor(int major);
/// NT, major version 4.
int IsWinNT4();
/// NT 5.0.
int IsWin2000();
/// NT, major version 5 or more.
int IsWinNT5OrLater();
/// NT 5 or later, minor version 1 or more, a workstation (product type 1);
/// 0 also when the extended record cannot be read.
int IsWinXP();
/// IsWinXP with the personal edition's suite bit (0x0200).
int IsWinXPHome();
/// IsWinXP without the personal edition's suite bit.
int IsWinXPProfessional();
/// Platform 0, Win32s.
int IsWin32s();

/// An NT-family workstation. On NT 5 by the record's product type; on any
/// other NT release by HKLM "SYSTEM\CurrentControlSet\Control\ProductOptions"
/// value "ProductType" upper-cased being "WINNT". 0 when the key or value
/// cannot be read.
int IsNTWorkstation();
/// An NT-family server or domain controller: on NT 5 a product type other
/// than 1; elsewhere "ProductType" upper-cased being "SERVERNT" or
/// "LANMANNT". 0 when the key or value cannot be read.
int IsNTServer();

/// Whether the process's access token lists the built-in Administrators
/// group (S-1-5-32-544; its attributes not looked at). 0 on the 9x family,
/// and when the token or its groups cannot be read.
int IsAdministrator();

/// Hands out the platform id, major and minor version, the build's low 16
/// bits and the service-pack text (`servicePack` must hold 128 bytes; the
/// text is copied whole with its NUL; a null output is skipped). Returns 1 on
/// the NT family, else 0 with every output filled all the same (all zero and
/// an empty text when the system cannot tell its version).
int GetOSVersion(int* platformId, int* major, int* minor, int* build, char* servicePack);

}  // namespace velnaro
