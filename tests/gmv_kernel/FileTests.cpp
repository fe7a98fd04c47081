#include "Gmv/Kernel/GBufferedFile.h"
#include "Gmv/Kernel/GMemoryFile.h"
#include "Gmv/Kernel/GSysFile.h"
#include "Gmv/Kernel/GZLibFile.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A file over a memory block that counts the calls reaching it.
class SpyFile : public GDelegatedFile
{
public:
    explicit SpyFile(const std::vector<UByte>& data)
        : GDelegatedFile(nullptr)
    {
        pFile.SetPtrNoAddRef(new GMemoryFile("spy", data.data(), (int)data.size()));
    }
    int Read(UByte* b, int n) override { ++Reads; ReadSizes.push_back(n); return GDelegatedFile::Read(b, n); }
    int Seek(int o, int origin) override { ++Seeks; return GDelegatedFile::Seek(o, origin); }
    SInt64 LSeek(SInt64 o, int origin) override { ++Seeks; return GDelegatedFile::LSeek(o, origin); }
    int Reads = 0, Seeks = 0;
    std::vector<int> ReadSizes;
};

// A writable file in memory, to watch writes.
class MemoryWriteFile : public GFile
{
public:
    const char* GetFilePath() override { return "mem"; }
    bool IsValid() override { return true; }
    bool IsWritable() override { return true; }
    int Tell() override { return Pos; }
    SInt64 LTell() override { return Pos; }
    int GetLength() override { return (int)Data.size(); }
    SInt64 LGetLength() override { return (SInt64)Data.size(); }
    int GetErrorCode() override { return 0; }
    int Write(const UByte* b, int n) override
    {
        WriteSizes.push_back(n);
        if ((size_t)Pos + n > Data.size())
            Data.resize((size_t)Pos + n);
        std::copy(b, b + n, Data.begin() + Pos);
        Pos += n;
        return n;
    }
    int Read(UByte* b, int n) override
    {
        int k = std::min(n, (int)Data.size() - Pos);
        std::copy(Data.begin() + Pos, Data.begin() + Pos + k, b);
        Pos += k;
        return k;
    }
    int SkipBytes(int n) override { Pos += n; return n; }
    int BytesAvailable() override { return (int)Data.size() - Pos; }
    bool Flush() override { return true; }
    int Seek(int o, int origin) override { return (int)LSeek(o, origin); }
    SInt64 LSeek(SInt64 o, int origin) override
    {
        Pos = (int)(origin == Seek_Set ? o : origin == Seek_Cur ? Pos + o : (SInt64)Data.size() + o);
        return Pos;
    }
    bool ChangeSize(int) override { return false; }
    int CopyFromStream(GFile* s, int n) override { return CopyStream(this, s, n); }
    bool Close() override { return true; }
    std::vector<UByte> Data;
    std::vector<int> WriteSizes;
    int Pos = 0;
};

std::vector<UByte> Pattern(size_t n)
{
    std::vector<UByte> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (UByte)(i * 7 + i / 251);
    return v;
}

std::string TempPath(const char* name)
{
    return std::string(testing::TempDir()) + "/gmvkernel_" + std::to_string(getpid()) + "_" + name;
}

TEST(GSysFile, MissingFilesGiveAnUnopenedFile)
{
    GSysFile f;
    EXPECT_FALSE(f.Open(TempPath("missing").c_str(), GFileConstants::Open_Read));
    EXPECT_FALSE(f.IsValid());
    EXPECT_EQ(GFileConstants::Error_FileNotFound, f.GetErrorCode());
    UByte b[4];
    EXPECT_EQ(-1, f.Read(b, 4));
    // Write-only without truncate or create opens "r+b": a missing file fails.
    GSysFile w;
    EXPECT_FALSE(w.Open(TempPath("missing2").c_str(), GFileConstants::Open_Write));
    GFileStat st;
    EXPECT_FALSE(GSysFile::GetFileStat(&st, TempPath("missing").c_str()));
}

TEST(GSysFile, WritesReadsAndStats)
{
    std::string path = TempPath("rw");
    std::vector<UByte> data = Pattern(20000);
    {
        GSysFile f(path.c_str(), GFileConstants::Open_Write | GFileConstants::Open_Truncate | GFileConstants::Open_Buffered);
        ASSERT_TRUE(f.IsValid());
        EXPECT_TRUE(f.IsWritable());
        EXPECT_EQ(100, f.Write(data.data(), 100));
        EXPECT_EQ(19900, f.Write(data.data() + 100, 19900));
        EXPECT_EQ(20000, f.GetLength());
        EXPECT_TRUE(f.Close());
        EXPECT_FALSE(f.Close());
    }
    GFileStat st;
    ASSERT_TRUE(GSysFile::GetFileStat(&st, path.c_str()));
    EXPECT_EQ(20000, st.FileSize);
    GSysFile r(path.c_str(), GFileConstants::Open_Read | GFileConstants::Open_Buffered);
    ASSERT_TRUE(r.IsValid());
    std::vector<UByte> back(20000);
    EXPECT_EQ(10, r.Read(back.data(), 10));
    EXPECT_EQ(19990, r.Read(back.data() + 10, 19990));
    EXPECT_EQ(data, back);
    EXPECT_EQ(5000, r.Seek(5000));
    EXPECT_EQ(5000, r.Tell());
    EXPECT_EQ(15000, r.BytesAvailable());
    std::remove(path.c_str());
}

TEST(GBufferedFile, ShortReadsComeFromOneBufferLoad)
{
    GPtr<SpyFile> spy = GPtr<SpyFile>::Adopt(new SpyFile(Pattern(100)));
    GPtr<GBufferedFile> f = GPtr<GBufferedFile>::Adopt(new GBufferedFile(spy));
    UByte b[100];
    EXPECT_EQ(10, f->Read(b, 10));
    EXPECT_EQ(10, f->Tell());
    EXPECT_EQ(100, spy->Tell()); // the inner file stands behind everything buffered
    EXPECT_EQ(1, spy->Reads);
    EXPECT_EQ(GBufferedFile::BufferSize, spy->ReadSizes[0]);
    EXPECT_EQ(20, f->Read(b, 20));
    EXPECT_EQ(1, spy->Reads);
    // Seeks inside the buffered bytes do not reach the inner file.
    EXPECT_EQ(5, f->Seek(5, GFileConstants::Seek_Set));
    EXPECT_EQ(50, f->Seek(45, GFileConstants::Seek_Cur));
    EXPECT_EQ(0, spy->Seeks);
    EXPECT_EQ(50, f->BytesAvailable());
    EXPECT_EQ(10, f->SkipBytes(10));
    EXPECT_EQ(60, f->Tell());
    EXPECT_EQ(40, f->Read(b, 100));
    EXPECT_EQ(0, f->Read(b, 1));
}

// Reads and writes of a negative count are refused; a negative skip moves
// back from the logical position, as an unbuffered file's does, whatever the
// buffer holds, and one past the start is refused without moving.
TEST(GBufferedFile, NegativeCountsAreRefusedAndNegativeSkipsMoveBack)
{
    struct Case { const char* Name; bool Reading; int (*Call)(GBufferedFile&); int Result; int Position; } cases[] = {
        {"read", true, [](GBufferedFile& f) { UByte b[1]; return f.Read(b, -1); }, -1, 10},
        {"skip back while reading", true, [](GBufferedFile& f) { return f.SkipBytes(-5); }, -5, 5},
        {"skip back past the start", true, [](GBufferedFile& f) { return f.SkipBytes(-11); }, -1, 10},
        {"write", false, [](GBufferedFile& f) { const UByte b[1] = {0}; return f.Write(b, -1); }, -1, 10},
        {"skip back while writing", false, [](GBufferedFile& f) { return f.SkipBytes(-5); }, -5, 5},
    };
    for (const Case& c : cases) {
        GPtr<MemoryWriteFile> inner = GPtr<MemoryWriteFile>::Adopt(new MemoryWriteFile);
        inner->Data = Pattern(100);
        GPtr<GBufferedFile> f = GPtr<GBufferedFile>::Adopt(new GBufferedFile(inner));
        UByte b[10] = {};
        if (c.Reading)
            ASSERT_EQ(10, f->Read(b, 10)) << c.Name;
        else
            ASSERT_EQ(10, f->Write(b, 10)) << c.Name;
        EXPECT_EQ(c.Result, c.Call(*f)) << c.Name;
        EXPECT_EQ(c.Position, f->Tell()) << c.Name;
        if (c.Reading && c.Position == 5) {
            // What follows is the byte five back, not the buffer's next one.
            UByte next = 0;
            EXPECT_EQ(1, f->Read(&next, 1)) << c.Name;
            EXPECT_EQ(Pattern(100)[5], next) << c.Name;
        }
    }
}

TEST(GBufferedFile, LargeReadsAndWritesBypassTheBuffer)
{
    std::vector<UByte> data = Pattern(30000);
    GPtr<SpyFile> spy = GPtr<SpyFile>::Adopt(new SpyFile(data));
    GPtr<GBufferedFile> f = GPtr<GBufferedFile>::Adopt(new GBufferedFile(spy));
    std::vector<UByte> big(5000);
    EXPECT_EQ(5000, f->Read(big.data(), 5000));
    EXPECT_EQ(1, spy->Reads);
    EXPECT_EQ(5000, spy->ReadSizes[0]);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), data.begin()));

    GPtr<MemoryWriteFile> out = GPtr<MemoryWriteFile>::Adopt(new MemoryWriteFile);
    GPtr<GBufferedFile> w = GPtr<GBufferedFile>::Adopt(new GBufferedFile(out));
    EXPECT_EQ(100, w->Write(data.data(), 100));
    EXPECT_TRUE(out->WriteSizes.empty());
    EXPECT_EQ(100, w->Tell());
    EXPECT_EQ(100, w->GetLength());
    EXPECT_EQ(5000, w->Write(data.data() + 100, 5000)); // still fits in the buffer
    EXPECT_TRUE(out->WriteSizes.empty());
    EXPECT_EQ(9000, w->Write(data.data() + 5100, 9000)); // does not fit: flush, then write directly
    EXPECT_EQ((std::vector<int>{5100, 9000}), out->WriteSizes);
    EXPECT_TRUE(w->Flush());
    EXPECT_EQ(std::vector<UByte>(data.begin(), data.begin() + 14100), out->Data);
}

TEST(GBufferedFile, SwitchingToWriteSeeksBackToTheLogicalPosition)
{
    GPtr<MemoryWriteFile> inner = GPtr<MemoryWriteFile>::Adopt(new MemoryWriteFile);
    inner->Data = Pattern(100);
    GPtr<GBufferedFile> f = GPtr<GBufferedFile>::Adopt(new GBufferedFile(inner));
    UByte b[10];
    EXPECT_EQ(10, f->Read(b, 10));
    EXPECT_EQ(100, inner->Pos);
    const UByte patch[3] = {1, 2, 3};
    EXPECT_EQ(3, f->Write(patch, 3));
    EXPECT_TRUE(f->Flush());
    EXPECT_EQ(1, inner->Data[10]);
    EXPECT_EQ(3, inner->Data[12]);
    EXPECT_EQ(Pattern(100)[13], inner->Data[13]);
    EXPECT_EQ(100u, inner->Data.size());
}

TEST(GFile, CopyFromStreamMovesSixteenKilobyteChunks)
{
    GPtr<SpyFile> src = GPtr<SpyFile>::Adopt(new SpyFile(Pattern(40000)));
    GPtr<MemoryWriteFile> dst = GPtr<MemoryWriteFile>::Adopt(new MemoryWriteFile);
    EXPECT_EQ(40000, dst->CopyFromStream(src, 40000));
    EXPECT_EQ((std::vector<int>{16384, 16384, 7232}), dst->WriteSizes);
    EXPECT_EQ(Pattern(40000), dst->Data);
    EXPECT_EQ(0, dst->CopyFromStream(src, 0));
}

std::vector<UByte> Deflate(const std::vector<UByte>& raw)
{
    uLongf size = compressBound(raw.size());
    std::vector<UByte> out(size);
    compress2(out.data(), &size, raw.data(), raw.size(), 9);
    out.resize(size);
    return out;
}

TEST(GZLibFile, ShortBackwardSeeksUseTheHistory)
{
    std::vector<UByte> raw = Pattern(50000);
    std::vector<UByte> packed = Deflate(raw);
    packed.insert(packed.begin(), {'H', 'D', 'R'});
    GPtr<SpyFile> src = GPtr<SpyFile>::Adopt(new SpyFile(packed));
    src->Seek(3, GFileConstants::Seek_Set);
    GPtr<GZLibFile> z = GPtr<GZLibFile>::Adopt(new GZLibFile(src));
    ASSERT_TRUE(z->IsValid());
    std::vector<UByte> buf(3000);
    ASSERT_EQ(3000, z->Read(buf.data(), 3000));
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), raw.begin()));

    int seeks = src->Seeks, reads = src->Reads;
    EXPECT_EQ(2000, z->Seek(-1000, GFileConstants::Seek_Cur)); // within 1024 bytes of history
    UByte b[10];
    ASSERT_EQ(10, z->Read(b, 10));
    EXPECT_TRUE(std::equal(b, b + 10, raw.begin() + 2000));
    EXPECT_EQ(seeks, src->Seeks);
    EXPECT_EQ(reads, src->Reads);

    EXPECT_EQ(100, z->Seek(100)); // further back: rewind and inflate again
    EXPECT_GT(src->Seeks, seeks);
    ASSERT_EQ(10, z->Read(b, 10));
    EXPECT_TRUE(std::equal(b, b + 10, raw.begin() + 100));

    EXPECT_EQ(40000, z->SkipBytes(40000 - 110)); // returns the new position
    EXPECT_EQ(50000, z->GetLength());
    EXPECT_EQ(40000, z->Tell());
    EXPECT_EQ(10000, z->BytesAvailable());
    EXPECT_EQ(0, z->GetErrorCode());
}

TEST(GZLibFile, CorruptDataSetsTheErrorCode)
{
    std::vector<UByte> packed = Deflate(Pattern(5000));
    for (size_t i = 10; i < packed.size(); i += 3)
        packed[i] ^= 0x5A;
    GPtr<SpyFile> src = GPtr<SpyFile>::Adopt(new SpyFile(packed));
    GPtr<GZLibFile> z = GPtr<GZLibFile>::Adopt(new GZLibFile(src));
    std::vector<UByte> buf(5000);
    z->Read(buf.data(), 5000);
    EXPECT_EQ(1, z->GetErrorCode());
    EXPECT_EQ(0, z->GetLength());

    GPtr<GZLibFile> none = GPtr<GZLibFile>::Adopt(new GZLibFile(nullptr));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(-1, none->Read(buf.data(), 1));
    EXPECT_EQ(-1, none->Seek(0));
}

// A seek whose result would lie before the start answers -1 and leaves
// the position where it was, whichever origin it counts from (from the end
// it decodes to the end first).
TEST(GZLibFile, ASeekBeforeTheStartIsRefusedInPlace)
{
    std::vector<UByte> raw = Pattern(5000);
    GPtr<SpyFile> src = GPtr<SpyFile>::Adopt(new SpyFile(Deflate(raw)));
    GPtr<GZLibFile> z = GPtr<GZLibFile>::Adopt(new GZLibFile(src));
    struct Case { const char* Name; std::function<SInt64(GZLibFile&)> Seek; } cases[] = {
        {"Seek from the end", [](GZLibFile& f) { return f.Seek(-5001, GFileConstants::Seek_End); }},
        {"LSeek from the end", [](GZLibFile& f) { return f.LSeek(-6000, GFileConstants::Seek_End); }},
        {"Seek from the position", [](GZLibFile& f) { return f.Seek(-101, GFileConstants::Seek_Cur); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(100, z->Seek(100)) << c.Name;
        EXPECT_EQ(-1, c.Seek(*z)) << c.Name;
        EXPECT_EQ(100, z->Tell()) << c.Name;
        UByte b[4];
        ASSERT_EQ(4, z->Read(b, 4)) << c.Name;
        EXPECT_TRUE(std::equal(b, b + 4, raw.begin() + 100)) << c.Name;
    }
    EXPECT_EQ(0, z->GetErrorCode());
}

// A stream whose check value is damaged fails at its end; after that no
// seek moves it, not even one far enough back to inflate again from the
// start, so the damaged data is never served again as good.
TEST(GZLibFile, AfterADecompressionErrorThePositionStaysWhereItFailed)
{
    std::vector<UByte> packed = Deflate(Pattern(5000));
    packed.back() ^= 0xFF;
    GPtr<SpyFile> src = GPtr<SpyFile>::Adopt(new SpyFile(packed));
    GPtr<GZLibFile> z = GPtr<GZLibFile>::Adopt(new GZLibFile(src));
    std::vector<UByte> buf(6000);
    z->Read(buf.data(), 6000);
    ASSERT_EQ(1, z->GetErrorCode());
    const int failedAt = z->Tell();
    struct Case { const char* Name; int Offset, Origin; } cases[] = {
        {"to the start", 0, GFileConstants::Seek_Set},
        {"back within the history", -10, GFileConstants::Seek_Cur},
        {"from the end", -100, GFileConstants::Seek_End},
        {"ahead", 10, GFileConstants::Seek_Cur},
    };
    const int seeks = src->Seeks;
    for (const Case& c : cases) {
        EXPECT_EQ(failedAt, z->Seek(c.Offset, c.Origin)) << c.Name;
        EXPECT_EQ(failedAt, z->Tell()) << c.Name;
    }
    EXPECT_EQ(failedAt, z->SkipBytes(-20));
    EXPECT_EQ(src->Seeks, seeks);  // the source was not rewound
    EXPECT_EQ(0, z->Read(buf.data(), 10));
    EXPECT_EQ(1, z->GetErrorCode());
}

// Asking for the length, or seeking from the end, decodes to the end: when
// the damage lies ahead, the error found there stays, and so does the
// position where it was found (a way back would rewind and clear the error).
TEST(GZLibFile, DecodingToTheEndThatMeetsDamageAheadKeepsTheError)
{
    std::vector<UByte> packed = Deflate(Pattern(5000));
    packed.back() ^= 0xFF;
    const int failed = -1;  // the query answers the position where the stream failed
    struct Case { const char* Name; std::function<SInt64(GZLibFile&)> Query; SInt64 Answer; } cases[] = {
        {"GetLength", [](GZLibFile& z) { return z.GetLength(); }, 0},
        {"LGetLength", [](GZLibFile& z) { return z.LGetLength(); }, 0},
        {"BytesAvailable", [](GZLibFile& z) { return z.BytesAvailable(); }, 0},
        {"Seek from the end within the history", [](GZLibFile& z) { return z.Seek(-100, GFileConstants::Seek_End); },
         failed},
        {"Seek from the end past the history", [](GZLibFile& z) { return z.Seek(-3000, GFileConstants::Seek_End); },
         failed},
        {"LSeek from the end past the history",
         [](GZLibFile& z) { return z.LSeek(-3000, GFileConstants::Seek_End); }, failed},
    };
    for (const Case& c : cases) {
        GPtr<SpyFile> src = GPtr<SpyFile>::Adopt(new SpyFile(packed));
        GPtr<GZLibFile> z = GPtr<GZLibFile>::Adopt(new GZLibFile(src));
        std::vector<UByte> buf(100);
        ASSERT_EQ(100, z->Read(buf.data(), 100)) << c.Name;
        ASSERT_EQ(0, z->GetErrorCode()) << c.Name;
        const SInt64 answer = c.Query(*z);
        EXPECT_EQ(1, z->GetErrorCode()) << c.Name;
        const int failedAt = z->Tell();
        EXPECT_GT(failedAt, 100 + GZLibFile::HistorySize) << c.Name;
        EXPECT_EQ(c.Answer == failed ? failedAt : c.Answer, answer) << c.Name;
        EXPECT_EQ(failedAt, z->Seek(100)) << c.Name;
        EXPECT_EQ(0, z->Read(buf.data(), 10)) << c.Name;
        EXPECT_EQ(1, z->GetErrorCode()) << c.Name;
    }
}

// A zlib stream of count copies of chunk, made from one deflated copy: a
// full flush lets that copy's compressed form stand alone, so it can be
// repeated; the check value is worked out for the whole body.
std::vector<UByte> RepeatedDeflate(const std::vector<UByte>& chunk, unsigned count)
{
    z_stream s{};
    deflateInit(&s, 9);
    std::vector<UByte> first(deflateBound(&s, chunk.size()) + 64);
    s.next_in = const_cast<UByte*>(chunk.data());
    s.avail_in = uInt(chunk.size());
    s.next_out = first.data();
    s.avail_out = uInt(first.size());
    deflate(&s, Z_FULL_FLUSH);
    first.resize(first.size() - s.avail_out);
    UByte last[64];
    s.next_out = last;
    s.avail_out = sizeof(last);
    deflate(&s, Z_FINISH);  // the final block, then the check value of one copy
    const size_t finalBlock = sizeof(last) - s.avail_out - 4;
    deflateEnd(&s);

    const size_t header = 2;
    std::vector<UByte> out(first);
    for (unsigned i = 1; i < count; ++i)
        out.insert(out.end(), first.begin() + header, first.end());
    out.insert(out.end(), last, last + finalBlock);
    const uLong one = adler32(adler32(0, nullptr, 0), chunk.data(), uInt(chunk.size()));
    uLong check = adler32(0, nullptr, 0);
    for (unsigned i = 0; i < count; ++i)
        check = adler32_combine(check, one, z_off_t(chunk.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(UByte(check >> shift));
    return out;
}

// A stream of 3 MB that inflates 1 MiB past 2 GiB is followed to its end;
// the 64-bit operations give its positions and length whole, and the int
// ones answer -1 where the int range cannot hold them (a seek that would
// land there is refused and keeps the position).
TEST(GZLibFile, AStreamThatInflatesPastTwoGiBKeepsItsPositionsWhole)
{
    std::vector<UByte> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = UByte("inflate"[i % 7]);
    const unsigned copies = 2049;
    const SInt64 length = SInt64(chunk.size()) * copies;
    GPtr<SpyFile> src = GPtr<SpyFile>::Adopt(new SpyFile(RepeatedDeflate(chunk, copies)));
    GPtr<GZLibFile> z = GPtr<GZLibFile>::Adopt(new GZLibFile(src));
    const auto readsBody = [&](SInt64 at, int n) {
        std::vector<UByte> got(size_t(n), 0);
        if (z->Read(got.data(), n) != n)
            return false;
        for (int i = 0; i < n; ++i)
            if (got[size_t(i)] != chunk[size_t((at + i) % SInt64(chunk.size()))])
                return false;
        return true;
    };
    const SInt64 intEnd = 0x7FFFFFFF;

    EXPECT_EQ(intEnd + 100, z->LSeek(intEnd + 100));
    EXPECT_EQ(intEnd + 100, z->LTell());
    EXPECT_EQ(-1, z->Tell());
    EXPECT_TRUE(readsBody(intEnd + 100, 16));

    // Back into the int range through the history, then across its end.
    const int seeks = src->Seeks;
    EXPECT_EQ(intEnd - 15, z->Seek(int(intEnd - 15)));
    EXPECT_EQ(intEnd - 15, z->Tell());
    EXPECT_TRUE(readsBody(intEnd - 15, 32));
    EXPECT_EQ(-1, z->Tell());
    EXPECT_EQ(intEnd + 17, z->LTell());
    EXPECT_EQ(intEnd - 100, z->Seek(-117, GFileConstants::Seek_Cur));
    EXPECT_EQ(-1, z->SkipBytes(200));
    EXPECT_EQ(intEnd - 100, z->LTell());
    EXPECT_EQ(seeks, src->Seeks);  // no rewind so far

    EXPECT_EQ(length, z->LSeek(0, GFileConstants::Seek_End));
    EXPECT_EQ(length, z->LGetLength());
    EXPECT_EQ(-1, z->GetLength());
    EXPECT_EQ(-1, z->Seek(0, GFileConstants::Seek_End));
    EXPECT_EQ(0, z->BytesAvailable());
    EXPECT_EQ(length, z->LTell());
    EXPECT_EQ(0, z->Read(chunk.data(), 1));
    EXPECT_EQ(0, z->GetErrorCode());
}

TEST(GZLibFile, FinishingLeavesTheSourceBehindTheCompressedData)
{
    std::vector<UByte> packed = Deflate(Pattern(300));
    size_t end = packed.size();
    packed.push_back(0xEE);
    packed.push_back(0xFF);
    GPtr<SpyFile> src = GPtr<SpyFile>::Adopt(new SpyFile(packed));
    GPtr<GZLibFile> z = GPtr<GZLibFile>::Adopt(new GZLibFile(src));
    std::vector<UByte> buf(400);
    EXPECT_EQ(300, z->Read(buf.data(), 400));
    z = nullptr; // the destructor leaves the source open
    EXPECT_EQ((int)end, src->Tell());
    UByte next = 0;
    EXPECT_EQ(1, src->Read(&next, 1));
    EXPECT_EQ(0xEE, next);

    GPtr<GZLibFile> closing = GPtr<GZLibFile>::Adopt(new GZLibFile(src));
    EXPECT_TRUE(closing->Close());
    EXPECT_FALSE(closing->IsValid());
    EXPECT_FALSE(src->IsValid()); // Close closes the source too
}

} // namespace

TEST(GMemoryFile, EmptyBlockReadsNothingAndReadsStopAtTheEnd)
{
    UByte out[4] = {9, 9, 9, 9};
    GMemoryFile empty("empty", nullptr, 0, false);
    EXPECT_EQ(0, empty.Read(out, 4));
    EXPECT_EQ(9, out[0]);

    const UByte data[3] = {1, 2, 3};
    GMemoryFile small("small", data, 3);
    EXPECT_EQ(3, small.Read(out, 4));
    EXPECT_EQ(3, out[2]);
    EXPECT_EQ(0, small.Read(out, 4));
}
