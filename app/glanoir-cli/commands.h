// Sub-commands of the headless tool. Each returns the process exit status:
// 0 success, 1 the operation reported failure, 2 bad usage.
#pragma once

#include <string>

namespace glanoir::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunAnalyse(int argc, char** argv);
// The usage text in the run's language (decided at the start of main).
[[nodiscard]] const char* AnalyseUsage();
int RunHunt(int argc, char** argv);
[[nodiscard]] const char* HuntUsage();
int RunDemo(int argc, char** argv);
[[nodiscard]] const char* DemoUsage();
int RunShow(int argc, char** argv);
[[nodiscard]] const char* ShowUsage();
int RunSignature(int argc, char** argv);
[[nodiscard]] const char* SignatureUsage();
int RunCorrelate(int argc, char** argv);
[[nodiscard]] const char* CorrelateUsage();
int RunCollection(int argc, char** argv);
[[nodiscard]] const char* CollectionUsage();
int RunRename(int argc, char** argv);
[[nodiscard]] const char* RenameUsage();

// A percentage from 0 to 100 (the --threshold of the similarity commands) as a threshold
// from 0 to 1; false, leaving `threshold` as it was, for anything else.
[[nodiscard]] bool ParsePercent(const std::string& text, double& threshold);

}  // namespace glanoir::cli
