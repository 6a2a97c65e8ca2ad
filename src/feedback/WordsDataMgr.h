// The caption lines: three lists filled by XmlLoader, one random line per request.
#pragma once
#include <string>
#include <vector>

#include "platform/Behaviour.h"

namespace ps {

class WordsDataMgr : public Behaviour {
public:
    std::vector<std::string> helpList;    ///< from "XML/Help"
    std::vector<std::string> thanksList;  ///< from "XML/Thanks"
    std::vector<std::string> ouchList;    ///< from "XML/Ouch"

    static constexpr const char* kHelpFallback = "Doctor, please help...";
    static constexpr const char* kThanksFallback = "Thank you.";
    static constexpr const char* kOuchFallback = "Ouch";

    /// A random line of its list; the fall-back line when the list is empty.
    std::string GetHelpWords() const;
    std::string GetThangsWords() const;
    std::string GetOuchWords() const;
};

}  // namespace ps
