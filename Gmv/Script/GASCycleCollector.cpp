#include "Gmv/Script/GASCycleCollector.h"

#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASReferenceVisitor.h"

#include <unordered_map>

namespace {

struct CollectorNode
{
    GASObject* Object;      // or
    GASLocalFrame* Frame;
    SInt32 Count;           // the count less the graph's own references
    bool Reached = false;
    bool ReachedByCount = false;  // a root, or held by a reached node
};

class CollectorGraph
{
public:
    static constexpr UInt32 None = ~UInt32(0);

    explicit CollectorGraph(const std::vector<GASObject*>& objects)
    {
        Nodes.reserve(objects.size());
        Index.reserve(objects.size() * 2);
        for (GASObject* o : objects)
            Add(o, nullptr, o);
    }

    UInt32 Find(const void* p) const
    {
        auto it = Index.find(p);
        return it == Index.end() ? None : it->second;
    }
    UInt32 FindOrAddFrame(GASLocalFrame* f)
    {
        UInt32 i = Find(f);
        return i != None ? i : Add(nullptr, f, f);
    }
    // By value: visiting may add frames, which moves the nodes.
    void Visit(UInt32 i, GASReferenceVisitor& visitor) const
    {
        GASObject* o = Nodes[i].Object;
        GASLocalFrame* f = Nodes[i].Frame;
        if (o)
            o->VisitReferences(visitor);
        else
            f->VisitReferences(visitor);
    }
    // Held from outside the graph, or not to be freed by it at all.
    bool IsRoot(UInt32 i) const
    {
        const CollectorNode& n = Nodes[i];
        const GRefCountBaseImpl* base = n.Object ? static_cast<const GRefCountBaseImpl*>(n.Object)
                                                 : static_cast<const GRefCountBaseImpl*>(n.Frame);
        return n.Count != 0 || !base->IsPlainCounted() || base->HasWeakProxy();
    }

    std::vector<CollectorNode> Nodes;

private:
    UInt32 Add(GASObject* o, GASLocalFrame* f, const GRefCountBaseImpl* base)
    {
        const UInt32 i = UInt32(Nodes.size());
        Nodes.push_back(CollectorNode{o, f, base->GetRefCount()});
        Index.emplace(o ? static_cast<const void*>(o) : static_cast<const void*>(f), i);
        return i;
    }

    std::unordered_map<const void*, UInt32> Index;
};

// Takes each reference the graph's members hold on each other off the
// target's count; frames join the graph as they are met.
class CountSubtractor : public GASReferenceVisitor
{
public:
    explicit CountSubtractor(CollectorGraph& graph) : Graph(graph) {}
    void Held(GASObject* object) override
    {
        const UInt32 i = Graph.Find(object);
        if (i != CollectorGraph::None)
            --Graph.Nodes[i].Count;
    }
    void Held(GASLocalFrame* frame) override { --Graph.Nodes[Graph.FindOrAddFrame(frame)].Count; }
    void Used(GASObject*) override {}
    void Used(GASLocalFrame*) override {}

private:
    CollectorGraph& Graph;
};

// Spreads "reached" from the roots along every reference.
class ReachMarker : public GASReferenceVisitor
{
public:
    explicit ReachMarker(CollectorGraph& graph) : Graph(graph) {}
    void Reach(UInt32 i, bool byCount)
    {
        if (i == CollectorGraph::None)
            return;
        CollectorNode& n = Graph.Nodes[i];
        n.ReachedByCount |= byCount;
        if (!n.Reached)
        {
            n.Reached = true;
            Work.push_back(i);
        }
    }
    void Run()
    {
        while (!Work.empty())
        {
            const UInt32 i = Work.back();
            Work.pop_back();
            Graph.Visit(i, *this);
        }
    }
    void Held(GASObject* object) override { Reach(Graph.Find(object), true); }
    void Held(GASLocalFrame* frame) override { Reach(Graph.Find(frame), true); }
    void Used(GASObject* object) override { Reach(Graph.Find(object), false); }
    void Used(GASLocalFrame* frame) override { Reach(Graph.Find(frame), false); }

private:
    CollectorGraph& Graph;
    std::vector<UInt32> Work;
};

}  // namespace

GASCycleCollector::Freed GASCycleCollector::Collect(const std::vector<GASObject*>& objects, Pins* pins)
{
    CollectorGraph graph(objects);
    CountSubtractor subtract(graph);
    for (UInt32 i = 0; i < graph.Nodes.size(); ++i)
        graph.Visit(i, subtract);

    ReachMarker mark(graph);
    for (UInt32 i = 0; i < graph.Nodes.size(); ++i)
        if (graph.IsRoot(i))
            mark.Reach(i, true);
    mark.Run();

    // Held first, so that nothing dies while the garbage lets go.
    std::vector<GPtr<GASObject>> deadObjects;
    std::vector<GPtr<GASLocalFrame>> deadFrames;
    for (const CollectorNode& n : graph.Nodes)
    {
        if (!n.Reached)
        {
            if (n.Object)
                deadObjects.push_back(n.Object);
            else
                deadFrames.push_back(n.Frame);
        }
        else if (!n.ReachedByCount)
        {
            if (n.Object)
                pins->Objects.push_back(n.Object);
            else
                pins->Frames.push_back(n.Frame);
        }
    }
    // Objects before frames: a function lets go of its closure frame before
    // the frame drops the locals that hold the function.
    for (const GPtr<GASObject>& o : deadObjects)
        o->ClearReferences();
    for (const GPtr<GASLocalFrame>& f : deadFrames)
        f->ClearReferences();
    Freed freed;
    freed.Objects = deadObjects.size();
    freed.Frames = deadFrames.size();
    return freed;
}
