/*
 * Turns three XML word files into the lists that captions draw from. LoadXmlWords runs at the
 * first frame and can be called again by name; GetList fetches the text and ParseList extracts the
 * lines. Both answer failure with a log line and an empty list, so a failed reload also clears the
 * lines loaded before.
 */
#include "feedback/XmlLoader.h"

#include "platform/DataFile.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Xml.h"

namespace ps {

XmlLoader::XmlLoader() { Expose("LoadXmlWords", &XmlLoader::LoadXmlWords); }

void XmlLoader::OnFirstFrame() { LoadXmlWords(); }

void XmlLoader::LoadXmlWords() {
    WordsDataMgr* w = wordData.Get();
    if (!w) {
        Log::Write(" XmlLoader: wordData is not set");
        return;
    }
    // Each file stands alone: a broken one leaves only its own list empty.
    w->helpList = GetList("XML/Help");
    w->thanksList = GetList("XML/Thanks");
    w->ouchList = GetList("XML/Ouch");
}

std::vector<std::string> XmlLoader::GetList(const std::string& path) {
    std::vector<std::string> list;
    std::string why;
    std::optional<std::string> text = Resources::LoadText(path, DataFileCap::kWordList, &why);
    if (!text) {
        // Compares the exact reason text; if that wording changes, a missing file is reported by
        // the other line.
        if (why == "no such file") Log::Write(" Word file missing: " + path);
        else Log::Write(" Word file cannot be used: " + path + " (" + why + ")");
        return list;
    }
    return ParseList(*text, path);
}

std::vector<std::string> XmlLoader::ParseList(const std::string& text, const std::string& path) {
    std::vector<std::string> list;
    std::string error;
    std::optional<XmlDocument> doc = XmlDocument::Parse(text, &error);
    if (!doc) {
        Log::Write(" Word file is not well-formed XML: " + path + " (" + error + ")");
        return list;
    }
    // Checked on its own so that a wrong root is logged instead of passing for a file without
    // lines.
    if (doc->Root().Name() != "Root") {
        Log::Write(" Word file has no Root element: " + path);
        return list;
    }
    for (const XmlNode& level : doc->SelectNodes("Root/level")) {
        XmlNode words = level.FirstChildElement("words");
        // A level without a words element is skipped, so list positions need not match level
        // positions.
        if (words) list.push_back(words.InnerText());
    }
    return list;
}

}  // namespace ps
