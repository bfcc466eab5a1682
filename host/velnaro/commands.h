// The velnaro program's commands. Each takes the arguments after its name
// and returns the program's exit status: 0 done, 1 the module answered a
// failure status, 2 usage, 3 the prefix, registry or dump is missing or
// malformed.
#pragma once

namespace velnaro::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailureStatus = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBadMachine = 3;

int RunIdentify(int argc, char** argv);
int RunSmbios(int argc, char** argv);
int RunSend(int argc, char** argv);
int RunTree(int argc, char** argv);
int RunCpu(int argc, char** argv);
int RunPhrases(int argc, char** argv);
int RunExpand(int argc, char** argv);
int RunDrivers(int argc, char** argv);
int RunFileInfo(int argc, char** argv);
int RunWinver(int argc, char** argv);
int RunHexdump(int argc, char** argv);
int RunRegtree(int argc, char** argv);
int RunVolume(int argc, char** argv);
int RunCapture(int argc, char** argv);

}  // namespace velnaro::cli
