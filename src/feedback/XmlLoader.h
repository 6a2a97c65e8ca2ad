// Reads the three word files into WordsDataMgr on its first frame.
#pragma once
#include <string>
#include <vector>

#include "feedback/WordsDataMgr.h"
#include "platform/Behaviour.h"
#include "platform/Object.h"

namespace ps {

class XmlLoader : public Behaviour {
public:
    XmlLoader();

    Ref<WordsDataMgr> wordData;  ///< receives the lists

    /// Loads "XML/Help", "XML/Thanks" and "XML/Ouch", in that order. A file that is missing
    /// or broken gets one log line and an empty list; the others still load.
    void LoadXmlWords();
    /// The inner text of the first <words> of each Root/level in the text resource at `path`.
    static std::vector<std::string> GetList(const std::string& path);
    /// The same from the text of a word file; `path` names it in the log lines.
    static std::vector<std::string> ParseList(const std::string& text, const std::string& path);

    void OnFirstFrame() override;
};

}  // namespace ps
