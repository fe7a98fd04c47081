/*
 * Parses Markdown pages for the documentation tests. It lists README.md and the .md files under
 * docs/, reads them as raw bytes, and pulls out heading anchors, links, the table rows under a
 * heading, and code blocks. Each extractor splits the text with linesOf and tracks ``` fences on
 * its own, so headings, links and table lines inside fenced code are skipped. anchorsOf and
 * tableRowsUnder share headingLevel and trimmed. squeezed flattens white space so the tests can
 * match text as plain substrings.
 */
#include "tests/docs/MarkdownPages.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace docstest {

namespace {

// getline drops each '\n' but keeps a '\r', and a final newline adds no empty last line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Only a fence at column 0 counts, and one with a language tag such as ```lua counts too.
bool isFence(const std::string& line) { return line.rfind("```", 0) == 0; }

// The heading's level (1 for "# "), 0 for another line.
int headingLevel(const std::string& line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    // At least one space must follow the hashes, so "#" alone and "#tag" give 0.
    return hashes > 0 && hashes < line.size() && line[hashes] == ' ' ? int(hashes) : 0;
}

std::string trimmed(const std::string& text) {
    // Only spaces and tabs are stripped; a '\r' left by getline stays.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The line with its inline code spans blanked, so that a link written as
// code (`[x](y)`) is no link.
std::string withoutCodeSpans(const std::string& line) {
    // Each backtick toggles the state and is kept itself; an unmatched backtick blanks the rest of
    // the line.
    std::string out = line;
    bool inside = false;
    for (char& c : out) {
        if (c == '`') inside = !inside;
        else if (inside) c = ' ';
    }
    return out;
}

}  // namespace

std::vector<fs::path> documentationPages(const fs::path& root) {
    // The paths are relative to root, so callers join root / page. Sorting puts README.md among
    // the docs/ paths in path order.
    std::vector<fs::path> pages{"README.md"};
    for (const auto& entry : fs::recursive_directory_iterator(root / "docs"))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            pages.push_back(fs::relative(entry.path(), root));
    std::sort(pages.begin(), pages.end());
    return pages;
}

std::string readPage(const fs::path& path) {
    // A file that cannot be opened yields "", because the stream inserts nothing; the tests read
    // "" as a missing page.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string anchorOfHeading(const std::string& heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        // Bytes from 0x80 up pass through unchanged, which keeps UTF-8 intact. Other punctuation
        // is dropped. For example, "Index (`index.xml`)" becomes "index-indexxml".
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) anchor += char(std::tolower(c));
        else if (c == ' ') anchor += '-';
    }
    return anchor;
}

std::set<std::string> anchorsOf(const std::string& page) {
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    bool inFence = false;
    for (const std::string& line : linesOf(page)) {
        if (isFence(line)) inFence = !inFence;
        const int level = inFence ? 0 : headingLevel(line);
        if (level == 0) continue;
        // level + 1 skips the hashes and the one space that headingLevel requires.
        const std::string base = anchorOfHeading(trimmed(line.substr(std::size_t(level) + 1)));
        // The count is kept per base anchor, so the second "Notes" gives "notes-1" and a third
        // would give "notes-2".
        const int repeat = seen[base]++;
        anchors.insert(repeat == 0 ? base : base + "-" + std::to_string(repeat));
    }
    return anchors;
}

std::vector<Link> linksOf(const std::string& page) {
    std::vector<Link> links;
    bool inFence = false;
    int number = 0;
    for (const std::string& raw : linesOf(page)) {
        ++number;
        if (isFence(raw)) inFence = !inFence;
        // A line that starts with four spaces is skipped as indented code.
        if (inFence || raw.rfind("    ", 0) == 0) continue;
        const std::string line = withoutCodeSpans(raw);
        for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
            const std::size_t end = line.find(')', at + 2);
            if (end == std::string::npos) break;
            const std::string target = line.substr(at + 2, end - at - 2);
            // Links that name a scheme and mailto: links are not checked. A bare "#x" gives an
            // empty target, which the link test reads as the same page.
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
            const std::size_t hash = target.find('#');
            links.push_back({number, target.substr(0, hash), hash == std::string::npos ? "" : target.substr(hash + 1)});
        }
    }
    return links;
}

std::vector<std::vector<std::string>> tableRowsUnder(const std::string& page, const std::string& heading) {
    std::vector<std::vector<std::string>> rows;
    // This stays 0 until the heading is found. Subheadings deeper than the heading's level keep
    // collection going.
    int underLevel = 0;
    bool inFence = false;
    for (const std::string& line : linesOf(page)) {
        if (isFence(line)) inFence = !inFence;
        const int level = inFence ? 0 : headingLevel(line);
        if (level > 0) {
            if (underLevel > 0 && level <= underLevel) break;
            if (trimmed(line.substr(std::size_t(level) + 1)) == heading) underLevel = level;
            continue;
        }
        // Only lines that begin with '|' are rows, and "|---" separator rows are skipped.
        if (underLevel == 0 || line.rfind("|", 0) != 0 || line.rfind("|---", 0) == 0) continue;
        std::vector<std::string> cells;
        std::string cell;
        bool inCode = false;
        // Parsing starts past the leading pipe, and a pipe inside backticks does not split a cell.
        // Text after the last pipe is dropped. For example, "| a | `x|y` | 5 |" gives {"a",
        // "`x|y`", "5"}.
        for (std::size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '`') inCode = !inCode;
            if (line[i] == '|' && !inCode) {
                cells.push_back(trimmed(cell));
                cell.clear();
            } else {
                cell += line[i];
            }
        }
        rows.push_back(cells);
    }
    return rows;
}

std::string squeezed(const std::string& text) {
    std::string out;
    bool space = false;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            // A space is set pending only once the output is non-empty, and it is written only
            // before the next character, so the ends are trimmed.
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += char(c);
    }
    return out;
}

std::vector<std::string> codeBlocksOf(const std::string& page) {
    std::vector<std::string> blocks;
    std::string block;
    bool inFence = false, inIndented = false;
    std::string previous;
    for (const std::string& line : linesOf(page)) {
        if (isFence(line)) {
            if (inFence) blocks.push_back(block);
            block.clear();
            inFence = !inFence;
            continue;
        }
        if (inFence) {
            block += line + "\n";
            continue;
        }
        // An indented line opens a block only after a blank line. Once a block is open, blank
        // lines inside it are kept as "\n".
        const bool indented = line.rfind("    ", 0) == 0 && (inIndented || trimmed(previous).empty());
        if (indented) {
            block += line.substr(4) + "\n";
            inIndented = true;
        } else if (inIndented && !trimmed(line).empty()) {
            blocks.push_back(block);
            block.clear();
            inIndented = false;
        } else if (inIndented) {
            block += "\n";
        }
        previous = line;
    }
    // An indented block that runs to the end of the page is closed here.
    if (inIndented) blocks.push_back(block);
    return blocks;
}

}  // namespace docstest
