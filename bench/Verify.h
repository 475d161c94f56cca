#pragma once
// vemblow-bench --verify: the check of a crawler's addresses, as the report window runs it.

#include <string>
#include <vector>

namespace vemblow {

/// Reads `files` as one, as the import command does, and checks each distinct address of the
/// visits of the crawler named `name` through the system's resolver. Prints, in the order of
/// the first visit, "address<TAB>visits<TAB>verdict<TAB>host" ("-" for no host). With `timing`,
/// prints how long the check took to stderr. Returns the exit code.
int VerifyAddresses(const std::string& name, const std::vector<std::string>& files, bool timing);

}  // namespace vemblow
