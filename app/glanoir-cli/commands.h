// Sub-commands of the headless tool. Each returns the process exit status:
// 0 success, 1 the operation reported failure, 2 bad usage.
#pragma once

namespace glanoir::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunAnalyse(int argc, char** argv);
extern const char* const kAnalyseUsage;
int RunHunt(int argc, char** argv);
extern const char* const kHuntUsage;
int RunDemo(int argc, char** argv);
extern const char* const kDemoUsage;
int RunShow(int argc, char** argv);
extern const char* const kShowUsage;

}  // namespace glanoir::cli
