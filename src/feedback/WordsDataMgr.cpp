/*
 * Answers each caption request with a random line from its list, or a fixed line while that list
 * is empty.
 */
#include "feedback/WordsDataMgr.h"

#include "platform/Random.h"

namespace ps {
namespace {
std::string Pick(const std::vector<std::string>& list, const char* fallback) {
    if (list.empty()) return fallback;
    // Relies on the upper bound being excluded: three lines must give 0 to 2.
    return list[static_cast<size_t>(Random::Range(0, static_cast<int>(list.size())))];
}
}  // namespace

std::string WordsDataMgr::GetHelpWords() const { return Pick(helpList, kHelpFallback); }
std::string WordsDataMgr::GetThangsWords() const { return Pick(thanksList, kThanksFallback); }
std::string WordsDataMgr::GetOuchWords() const { return Pick(ouchList, kOuchFallback); }

}  // namespace ps
