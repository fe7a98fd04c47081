// The glsl include check reads a source's directives in one pass: a source
// of eight times the directives costs eight times as much. Each row reads
// one source of 8·N directives against eight sources of N directives (the
// same bytes in all): a ratio near 1 is a cost in step with the text, a
// ratio near 8 one that grows with the square of the directives.
#include "bench/common/PairedRuns.h"
#include "Quivrance/Loader/Checks/GlslIncludes.h"

#include <malloc.h>

#include <string>

namespace {

// `count` lines of `line`, after a line of comments when `commented`: a
// directive with no comment before it is the one OGRE's reading looks back
// from to the text's start.
std::string sourceOf(int count, const std::string& line, bool commented) {
    std::string text = commented ? "/* helpers */ float f; // note\n" : "";
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "glsl include directives: one source of 8 N against 8 sources of N");
    // The larger side's lists pass the allocator's threshold for a mapping
    // of their own, given back and faulted in again at each call: held in
    // the heap, both sides pay the same for memory and the rows compare the
    // reading alone.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    std::size_t sink = 0;
    const qv::loader::GlslFileReader empty = [](const std::string&) { return std::optional<std::string>(""); };
    for (const char* line : {"#include \"e.glsl\"\n", "#include <e.glsl>\n", "// #include \"e.glsl\"\n"}) {
        for (const int n : {1000, 5000}) {
            const bool commented = n == 5000;
            const std::string small = sourceOf(n, line, commented);
            const std::string large = sourceOf(8 * n, line, commented);
            std::string name = line;
            name.pop_back();
            if (commented) name = "/* */ // then " + name;
            runs.compare(name + ", 8 x " + std::to_string(n),
                         [&] { sink += qv::loader::reckonGlslIncludes("big.frag", large, empty).openings; },
                         [&] {
                             for (int k = 0; k < 8; ++k)
                                 sink += qv::loader::reckonGlslIncludes("small.frag", small, empty).openings;
                         });
        }
    }
    runs.note(std::to_string(sink) + " openings reckoned");
    return runs.finish();
}
