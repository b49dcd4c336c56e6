// Sub-commands of the headless tool. Each returns the process exit status:
// 0 success, 1 the operation reported failure, 2 bad usage.
#pragma once

#include <string>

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
int RunSignature(int argc, char** argv);
extern const char* const kSignatureUsage;
int RunCorrelate(int argc, char** argv);
extern const char* const kCorrelateUsage;
int RunCollection(int argc, char** argv);
extern const char* const kCollectionUsage;

// A percentage from 0 to 100 (the --threshold of the similarity commands) as a threshold
// from 0 to 1; false, leaving `threshold` as it was, for anything else.
[[nodiscard]] bool ParsePercent(const std::string& text, double& threshold);

}  // namespace glanoir::cli
