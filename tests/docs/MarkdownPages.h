// The project's documentation read as a reader's browser reads it: its
// pages, their headings' anchors, their links, their tables and their code
// blocks, so that the documents' tests can hold each to the code.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace docstest {

// README.md and every page below docs/, as paths relative to the root.
std::vector<std::filesystem::path> documentationPages(const std::filesystem::path& root);

std::string readPage(const std::filesystem::path& path);

// The anchors a heading makes, as the repository's web view makes them:
// lower case, punctuation dropped, spaces as hyphens, a repeat numbered.
std::set<std::string> anchorsOf(const std::string& page);
std::string anchorOfHeading(const std::string& heading);

struct Link {
    int line;
    std::string target;  // as written, without the #anchor
    std::string anchor;  // "" when none
};
// Links and images written [text](target), outside code blocks and spans.
std::vector<Link> linksOf(const std::string& page);

// The rows of the tables under the heading whose text is `heading` (up to
// the next heading of its level or above), each row its cells trimmed.
std::vector<std::vector<std::string>> tableRowsUnder(const std::string& page, const std::string& heading);

// Runs of white space as one space, ends trimmed: prose wraps anywhere.
std::string squeezed(const std::string& text);

// Every block between ``` fences and every block indented by four spaces.
std::vector<std::string> codeBlocksOf(const std::string& page);

}  // namespace docstest
