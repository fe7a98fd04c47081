// The fill areas of the conformance movies' shapes as contours. A compound
// shape's paths carry a fill on either side; the edges of one fill are
// turned so that the fill lies on their left and chained end to start.
#include "BenchShape.h"

#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Loader/GMvZlibSupport.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvShapeCharacterDef.h"
#include "tools/ConformanceMovies/ConformanceMovies.h"

#include <cstdint>
#include <map>
#include <utility>

namespace {

// Serves one movie from memory: only a request for exactly Path opens a file over Bytes, and any
// other name gets null, so Bytes must stay alive while the loader reads.
class MemoryOpener : public GMvFileOpener
{
public:
    GFile* OpenFileEx(const char* url, GMvLog*) override
    {
        return Path == url ? new GMemoryFile(url, Bytes->data(), int(Bytes->size()), false) : nullptr;
    }
    SInt64 GetFileModifyTime(const char*) override { return 0; }
    std::string Path;
    const std::vector<std::uint8_t>* Bytes = nullptr;
};

// Drops every message, so loading broken movies prints nothing.
class QuietLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned, const char*, va_list) override {}
};

// One directed edge with its fill on the left; used marks it as taken by a walk in Chain, so each
// edge ends up in at most one contour.
struct Edge
{
    GMvCompoundVertex from, to;
    bool used;
};

typedef std::pair<float, float> Point;

// Chains the edges into closed walks; a walk that cannot be closed (a
// broken shape) ends where it stops and is closed implicitly.
void Chain(std::vector<Edge>& edges, BenchShape* shape)
{
    // Start points to edge indices, with duplicates allowed; a walk looks up its current end here
    // to find a continuation, so coordinates must match exactly.
    std::multimap<Point, size_t> starting;
    for (size_t i = 0; i < edges.size(); ++i)
        starting.insert({Point(edges[i].from.x, edges[i].from.y), i});
    for (size_t first = 0; first < edges.size(); ++first) {
        if (edges[first].used)
            continue;
        Contour c;
        const Point start(edges[first].from.x, edges[first].from.y);
        for (size_t e = first;;) {
            edges[e].used = true;
            c.xy.push_back(edges[e].from.x);
            c.xy.push_back(edges[e].from.y);
            const Point end(edges[e].to.x, edges[e].to.y);
            if (end == start)
                break;
            // edges.size() stands for none found; where several unused edges leave one point, the
            // first one in the map's order for that point is taken.
            size_t next = edges.size();
            for (auto r = starting.equal_range(end); r.first != r.second; ++r.first)
                if (!edges[r.first->second].used) {
                    next = r.first->second;
                    break;
                }
            // Dead end: the stopping point is appended so the open walk keeps its last vertex,
            // e.g. edges (0,0)-(1,0)-(1,1) give the points (0,0),(1,0),(1,1).
            if (next == edges.size()) {
                c.xy.push_back(end.first);
                c.xy.push_back(end.second);
                break;
            }
            e = next;
        }
        // Fewer than three points (six numbers) enclose no area, so such walks, like a lone edge,
        // are dropped.
        if (c.xy.size() >= 6)
            shape->contours.push_back(std::move(c));
    }
}

// Collects the edges of each fill index, then chains them into one non-zero BenchShape per fill;
// fills that produce no contour add nothing.
void AddFillAreas(const GMvCompoundShape& cs, std::vector<BenchShape>* out)
{
    std::map<SInt32, std::vector<Edge>> byFill;
    for (UPInt p = 0; p < cs.GetPathCount(); ++p) {
        const GMvCompoundPath& path = cs.GetPath(p);
        // A path with the same fill on both sides separates nothing, so it is skipped; negative
        // fill indices are ignored below.
        if (path.LeftFill == path.RightFill)
            continue;
        // Each consecutive vertex pair is one segment, so a path with fewer than two vertices adds
        // no edges.
        for (UInt32 i = 1; i < path.VertexCount; ++i) {
            const GMvCompoundVertex a = cs.GetPathVertex(path, i - 1), b = cs.GetPathVertex(path, i);
            if (path.LeftFill >= 0)
                byFill[path.LeftFill].push_back({a, b, false});
            if (path.RightFill >= 0)
                byFill[path.RightFill].push_back({b, a, false});
        }
    }
    for (auto& fill : byFill) {
        BenchShape shape = {"conformance", {}, true};
        Chain(fill.second, &shape);
        if (!shape.contours.empty())
            out->push_back(std::move(shape));
    }
}

}  // namespace

int AddConformanceShapes(const std::string& dir, std::vector<BenchShape>* out)
{
    // The shape loaders are registered once, on the first call only.
    static bool registered = GMv_RegisterShapes();
    (void)registered;
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport());
    GPtr<GMvJpegSupport> jpeg = GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport());
    GPtr<QuietLog> log = GPtr<QuietLog>::Adopt(new QuietLog());
    GPtr<GMvImageCreator> creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator(true));
    int movies = 0;
    qvtools::forEachConformanceMovie(dir, 16u << 20, [&](const std::string& path, std::vector<std::uint8_t> bytes) {
        // A fresh opener per movie points at this call's bytes, which live until the lambda
        // returns; the load waits for completion before that.
        GPtr<MemoryOpener> opener = GPtr<MemoryOpener>::Adopt(new MemoryOpener());
        opener->Path = path;
        opener->Bytes = &bytes;
        GMvLoader loader(opener, zlib, jpeg);
        loader.SetState(GMvState::State_Log, log);
        loader.SetState(GMvState::State_ImageCreator, creator);
        GPtr<GMvMovieDefImpl> def =
            GPtr<GMvMovieDefImpl>::Adopt(loader.CreateMovie(path.c_str(), GMvLoader::LoadWaitCompletion));
        // Movies that fail to load are skipped and not counted.
        if (!def)
            return;
        ++movies;
        // Probes every character id from 1 through 0xFFFF and keeps only shape definitions.
        for (int id = 1; id <= 0xFFFF; ++id) {
            GMvCharacterDef* character = def->GetCharacterDef(id);
            if (!character ||
                (character->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) != GMvResource::RT_ShapeDef)
                continue;
            GMvCompoundShape cs;
            static_cast<GMvShapeBaseCharacterDef*>(character)->MakeCompoundShape(&cs, 20);
            AddFillAreas(cs, out);
        }
    });
    // The number of movies loaded, not of shapes added.
    return movies;
}
