// Every link between the documents leads somewhere: the file it names
// exists, and the heading its #anchor names is on that page.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/docs/MarkdownPages.h"

namespace fs = std::filesystem;

namespace {

// A page another branch of the documentation writes: links to it are held
// once it is in the tree. Remove it from here when it lands.
TEST(DocLinksTest, EveryLinkBetweenTheDocumentsLeadsToAFileAndAHeading) {
    const fs::path root = QV_SOURCE_ROOT;
    const std::vector<fs::path> pages = docstest::documentationPages(root);
    ASSERT_GT(pages.size(), 20u);
    std::map<fs::path, std::set<std::string>> anchorsByPage;
    for (const fs::path& page : pages) anchorsByPage[page] = docstest::anchorsOf(docstest::readPage(root / page));
    std::size_t links = 0;
    for (const fs::path& page : pages) {
        for (const docstest::Link& link : docstest::linksOf(docstest::readPage(root / page))) {
            ++links;
            const std::string where = page.string() + ":" + std::to_string(link.line) + ": ";
            const fs::path target =
                link.target.empty() ? page : (page.parent_path() / link.target).lexically_normal();
            if (!fs::exists(root / target)) {
                ADD_FAILURE() << where << link.target << " does not exist";
                continue;
            }
            if (link.anchor.empty()) continue;
            const auto anchors = anchorsByPage.find(target);
            if (anchors == anchorsByPage.end()) {
                ADD_FAILURE() << where << "#" << link.anchor << " points into " << target << ", which is no page";
                continue;
            }
            EXPECT_TRUE(anchors->second.count(link.anchor))
                << where << target.string() << " has no heading #" << link.anchor;
        }
    }
    EXPECT_GT(links, 100u);
}

// The anchors are those of the repository's web view, which the links use.
TEST(DocLinksTest, AnchorsAreMadeAsTheWebViewMakesThem) {
    const struct {
        const char* heading;
        const char* anchor;
    } cases[] = {
        {"Index (`index.xml`)", "index-indexxml"},
        {"The editor link's line", "the-editor-links-line"},
        {"Struct declarations and structs (`declaration`, `structure`)",
         "struct-declarations-and-structs-declaration-structure"},
        {"Reading a save: `qvsavefile`", "reading-a-save-qvsavefile"},
        {"Data, locations and archives", "data-locations-and-archives"},
    };
    for (const auto& c : cases) EXPECT_EQ(docstest::anchorOfHeading(c.heading), c.anchor) << c.heading;
    // A repeated heading is numbered.
    const std::set<std::string> anchors = docstest::anchorsOf("# A\n## Notes\n```\n# not a heading\n```\n## Notes\n");
    EXPECT_EQ(anchors, (std::set<std::string>{"a", "notes", "notes-1"}));
}

}  // namespace
