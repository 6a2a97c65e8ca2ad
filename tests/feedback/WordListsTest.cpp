// Word files: parsing rules, fall-back lines and broken files beside good ones.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "feedback/WordsDataMgr.h"
#include "feedback/XmlLoader.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

// A data folder of our own, so each case writes exactly the word files it needs.
class WordListsTest : public test::SceneTest {
protected:
    // The base set-up runs first, then the data folder is pointed at the test's own directory.
    void SetUp() override {
        SceneTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::path(::testing::TempDir()) / ("pinsmith_words_" + std::to_string(::getpid()) + "_" + info->name());
        // Clears anything left by an earlier run that ended under the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Resources" / "XML");
        Resources::SetDataFolder(dir_.string());
    }
    void TearDown() override {
        fs::remove_all(dir_);
        SceneTest::TearDown();
    }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a loader reads it. Writing the same name again replaces the old text, and binary mode
        // keeps the bytes as given.
        std::ofstream(dir_ / "Resources" / "XML" / (name + ".xml"), std::ios::binary) << text;
    }
    // A loader and word lists as the play scene has them, loaded on their first frame.
    WordsDataMgr* LoadScene() {
        SceneManager::CreateScene("T");
        SceneObject* o = SceneObject::Create("Words");
        auto* words = o->AddComponent<WordsDataMgr>();
        // The loader must know its word lists before Step(), since the first frame fills them.
        o->AddComponent<XmlLoader>()->wordData = words;
        Step();
        return words;
    }
    static std::string Doc(const std::string& levels) { return "<Root>" + levels + "</Root>"; }

    fs::path dir_;
};

TEST_F(WordListsTest, EntryRulesOfTheFileShape) {
    struct Case {
        const char* what;
        std::string xml;
        std::vector<std::string> expected;
    };
    // A level directly under Root gives at most one line, the text of its first direct <words>
    // child. A level without one adds nothing, while an empty <words/> adds an empty line. In the
    // attributes row "deep" is skipped because its level sits inside <note>, so only "ok" remains.
    const Case cases[] = {
        {"two lines in document order", Doc("<level><words>first line</words></level><level><words>second line</words></level>"),
         {"first line", "second line"}},
        {"<word> is not <words>", Doc("<level><word>skipped</word></level><level><words>kept</words></level>"), {"kept"}},
        {"spaces are kept", Doc("<level><words>  text  </words></level>"), {"  text  "}},
        {"whitespace-only text is kept", Doc("<level><words>   </words></level>"), {"   "}},
        {"nested elements concatenate", Doc("<level><words>Oh <b>my</b> <i>poor <u>back</u></i>!</words></level>"),
         {"Oh my poor back!"}},
        {"only the first words counts", Doc("<level><words>one</words><words>two</words></level>"), {"one"}},
        {"empty words gives an empty line", Doc("<level><words/></level>"), {""}},
        {"attributes and other elements are ignored",
         "<Root id='1'><note><level><words>deep</words></level></note><level n='2'><x/><words a='b'>ok</words></level></Root>",
         {"ok"}},
        {"names are case-sensitive", Doc("<Level><words>no</words></Level><level><Words>no</Words></level>"), {}},
        {"entities and CDATA read as text", Doc("<level><words>Fish &amp; chips <![CDATA[<3]]></words></level>"),
         {"Fish & chips <3"}},
        {"no levels gives an empty list", Doc(""), {}},
        {"a document element other than Root gives nothing", "<Words><level><words>x</words></level></Words>", {}},
    };
    for (const Case& c : cases) {
        Write("Help", c.xml);
        // GetList is static and takes the path without its extension, so the parsing rules are
        // tested without a scene.
        EXPECT_EQ(XmlLoader::GetList("XML/Help"), c.expected) << c.what;
    }
}

TEST_F(WordListsTest, EmptyListAnswersWithItsOwnFallbackIndependently) {
    struct Case {
        const char* emptyFile;
        // A pointer to the getter lets one loop test all three lists.
        std::string (WordsDataMgr::*getter)() const;
        const char* fallback;
    };
    const Case cases[] = {
        {"Help", &WordsDataMgr::GetHelpWords, "Doctor, please help..."},
        {"Thanks", &WordsDataMgr::GetThangsWords, "Thank you."},
        {"Ouch", &WordsDataMgr::GetOuchWords, "Ouch"},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        // Comparing with a std::string compares the text, not the pointers. In the Help row,
        // Help.xml gets no levels while Thanks.xml gets the one line "Thanks line".
        for (const char* f : {"Help", "Thanks", "Ouch"})
            Write(f, f == std::string(c.emptyFile) ? Doc("") : Doc("<level><words>" + std::string(f) + " line</words></level>"));
        WordsDataMgr* w = LoadScene();
        for (int i = 0; i < 5; ++i) EXPECT_EQ((w->*c.getter)(), c.fallback) << c.emptyFile;
        // The other two lists still answer from their files.
        for (const Case& other : cases) {
            // The rows are told apart by address, so only the two other lists are checked.
            if (&other == &c) continue;
            // Each of these files has a single line, which makes the getter's pick predictable.
            EXPECT_EQ((w->*other.getter)(), std::string(other.emptyFile) + " line") << c.emptyFile;
        }
    }
}

TEST_F(WordListsTest, BrokenOrMissingFileLeavesOnlyItsListEmpty) {
    Write("Help", Doc("<level><words>help me</words></level>"));
    // </level> arrives while <words> is still open, so the document is not well-formed and even
    // its readable text is not kept.
    Write("Thanks", "<Root><level><words>unclosed</level></Root>");
    Write("Ouch", Doc("<level><words>ouch!</words></level>"));
    WordsDataMgr* w = LoadScene();
    EXPECT_EQ(w->helpList, std::vector<std::string>{"help me"});
    EXPECT_TRUE(w->thanksList.empty());
    EXPECT_EQ(w->ouchList, std::vector<std::string>{"ouch!"});  // loaded after the broken one
    EXPECT_EQ(w->GetThangsWords(), "Thank you.");
    // The broken file must be named in the log exactly once: neither passed over in silence nor
    // repeated.
    int named = 0;
    for (const std::string& line : Log::Captured())
        if (line.find("XML/Thanks") != std::string::npos) ++named;
    EXPECT_EQ(named, 1);

    fs::remove(dir_ / "Resources" / "XML" / "Help.xml");
    // A stale line shows that a reload empties the list when its file is gone, instead of keeping
    // the old content.
    w->helpList = {"stale"};
    XmlLoader* loader = w->gameObject()->GetComponent<XmlLoader>();
    loader->LoadXmlWords();
    EXPECT_TRUE(w->helpList.empty());
    EXPECT_TRUE(Logged(" Word file missing: XML/Help"));
    EXPECT_EQ(w->GetHelpWords(), "Doctor, please help...");
    // This file was read a second time, so a single line shows that loading replaces the list
    // rather than adding to it.
    EXPECT_EQ(w->ouchList, std::vector<std::string>{"ouch!"});
}

TEST_F(WordListsTest, GetterPicksEveryLineAndAOneLineListAlwaysGivesIt) {
    WordsDataMgr* w = LoadScene();  // no files at all: three empty lists
    // Set after the first frame; set earlier, the load would have emptied it again.
    w->helpList = {"only"};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(w->GetHelpWords(), "only");
    w->ouchList = {"a", "b", "c"};
    std::set<std::string> seen;
    // If the three lines are equally likely, the chance that 200 draws miss a given one is
    // (2/3)^200, about 1 in 10^35, so the test does not fail by bad luck.
    for (int i = 0; i < 200; ++i) seen.insert(w->GetOuchWords());
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
}

// The shipped word files: well-formed, a dozen lines or more each, none blank.
TEST_F(WordListsTest, ShippedWordFilesLoad) {
    // Replaces the temporary folder chosen in SetUp; TearDown still removes only that temporary
    // one.
    Resources::SetDataFolder(PINSMITH_SOURCE_ASSETS);
    for (const char* path : {"XML/Help", "XML/Thanks", "XML/Ouch"}) {
        const std::vector<std::string> lines = XmlLoader::GetList(path);
        EXPECT_GE(lines.size(), 12u) << path;
        for (const std::string& l : lines) EXPECT_FALSE(l.empty()) << path;
    }
    // Load problems are logged with these words, as in " Word file missing: XML/Help", so no
    // captured line may contain them.
    for (const std::string& line : Log::Captured()) EXPECT_EQ(line.find("Word file"), std::string::npos) << line;
}

}  // namespace
}  // namespace ps
