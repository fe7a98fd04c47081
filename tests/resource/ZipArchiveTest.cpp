#include <OGRE/OgreArchiveManager.h>
#include <OGRE/OgreException.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>
#include <unistd.h>
#include <zlib.h>

#include "DamagedZipEntries.h"
#include "ResourceTestEnvironment.h"
#include "ZipToolReadings.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Resource/Crc32.h"
#include "OgreChanges/ScriptsReadOnce.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "tests/support/OgreTestLog.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

using qv::resource::ZipArchive;

namespace {

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureEngine();
        folder = qvtest::makeTempFolder();
    }

    // A scrambled zip whose entry "data/Item<n>.txt" holds a text unique to
    // the archive, long enough to be read in pieces.
    std::string makeZip(int n, bool scrambled = true) {
        qv::tools::ZipWriter zip;
        zip.add("data/Sub/Item" + std::to_string(n) + ".txt", contentOf(n));
        zip.add("readme.TXT", "archive " + std::to_string(n), false);
        std::string path = folder + "/pack" + std::to_string(n) + ".zip";
        qv::tools::writeFile(path, scrambled ? qv::tools::scrambleBytes(zip.bytes()) : zip.bytes());
        return path;
    }

    static std::string contentOf(int n) {
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "archive " + std::to_string(n) + " line " + std::to_string(i) + "\n";
        return text;
    }

    std::unique_ptr<ZipArchive> load(const std::string& path) {
        auto archive = std::make_unique<ZipArchive>(path, "Zip");
        archive->load();
        return archive;
    }

    static std::string readAll(const Ogre::DataStreamPtr& stream) { return stream->getAsString(); }

    // What loading the zip at path is refused with ("" when it loads).
    std::string loadRefusal(const std::string& path) {
        try {
            load(path);
            return "";
        } catch (const Ogre::Exception& error) {
            return error.getDescription();
        }
    }
    static constexpr const char* keepUnder4GiB =
        "the game's zip reader reads zips of at most 4 GiB: keep each zip and each file in it under 4 GiB";

    std::string folder;
};

TEST_F(ZipArchiveTest, ScrambledZipReadsAsTheZipItScrambles) {
    auto archive = load(makeZip(1));
    EXPECT_EQ(readAll(archive->open("data/Sub/Item1.txt")), contentOf(1));
    Ogre::StringVectorPtr names = archive->list(true, false);
    EXPECT_EQ(names->size(), 2u);
}

// Entries read out of order, two streams of one package read in turns, and
// stored entries larger than the reader's window: every byte comes back as
// written, whatever the package's file was last read for.
TEST_F(ZipArchiveTest, InterleavedBackwardAndOversizedReadsReturnTheirOwnBytes) {
    qv::tools::ZipWriter zip;
    std::vector<std::string> names, texts;
    for (int i = 0; i < 12; ++i) {
        names.push_back("entries/Part" + std::to_string(i) + ".txt");
        texts.push_back(i % 4 == 0 ? std::string(150000 + i * 1000, char('a' + i)) + contentOf(i) : contentOf(100 + i));
        zip.add(names.back(), texts.back(), i % 3 != 0);  // some stored, some deflated
    }
    const std::string path = folder + "/windows.zip";
    qv::tools::writeFile(path, qv::tools::scrambleBytes(zip.bytes()));
    auto archive = load(path);
    for (int i = 11; i >= 0; --i)
        EXPECT_EQ(readAll(archive->open(names[size_t(i)])), texts[size_t(i)]) << names[size_t(i)];

    Ogre::DataStreamPtr first = archive->open(names[1]), last = archive->open(names[11]);
    std::string a, b;
    char piece[1000];
    for (size_t got; (got = first->read(piece, sizeof piece)) > 0;) {
        a.append(piece, got);
        if (size_t more = last->read(piece, sizeof piece)) b.append(piece, more);
    }
    for (size_t got; (got = last->read(piece, sizeof piece)) > 0;) b.append(piece, got);
    EXPECT_EQ(a, texts[1]);
    EXPECT_EQ(b, texts[11]);
}

// A read of no bytes gives none and leaves the stream where it stands, at
// any place of a stored or compressed entry (zziplib's inflate fails when
// given no room, which was said as an error of an honest zip).
TEST_F(ZipArchiveTest, AReadOfNoBytesGivesNoneAnywhereInAnEntry) {
    const std::string text = contentOf(3);
    qv::tools::ZipWriter zip;
    zip.add("stored.txt", text, false);
    zip.add("deflated.txt", text, true);
    const std::string path = folder + "/zero.zip";
    qv::tools::writeFile(path, qv::tools::scrambleBytes(zip.bytes()));
    auto archive = load(path);
    for (const char* name : {"stored.txt", "deflated.txt"}) {
        for (const size_t at : {size_t(0), text.size() / 3, text.size()}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(at));
            Ogre::DataStreamPtr stream = archive->open(name);
            std::string rest(text.size() - at, '\0');
            stream->seek(at);
            char none = 0;
            EXPECT_EQ(stream->read(&none, 0), 0u);
            EXPECT_EQ(stream->eof(), at == text.size());
            EXPECT_EQ(stream->read(&rest[0], rest.size()), rest.size());
            EXPECT_EQ(rest, text.substr(at));
            EXPECT_TRUE(stream->eof());
        }
    }
}

// A zip cut while one of its entries is read out of order (its check by
// CRC given up) ends the entry's stream where the bytes end, or throws:
// OGRE's readers that loop until eof() never spin.
TEST_F(ZipArchiveTest, AnEntryOfAZipCutWhileItIsReadEndsItsStream) {
    qv::tools::ZipWriter zip;
    const std::string text(300000, 's');
    zip.add("stored.bin", text, false);
    const std::string path = folder + "/cut.zip";
    qv::tools::writeFile(path, qv::tools::scrambleBytes(zip.bytes()));
    auto archive = load(path);
    Ogre::DataStreamPtr stream = archive->open("stored.bin");
    stream->seek(1);
    ASSERT_EQ(::truncate(path.c_str(), 5000), 0);
    try {
        const std::string got = stream->getAsString();
        EXPECT_LT(got.size(), text.size());
        EXPECT_TRUE(stream->eof());
    } catch (const Ogre::Exception&) {
        SUCCEED() << "a read error said";
    }
}

// A file that does not open as a scrambled zip is said for what it is,
// where zziplib says "Unknown error" of them all.
TEST_F(ZipArchiveTest, AFileThatIsNoScrambledZipIsSaidForWhatItIs) {
    auto bytesOf = [](const std::string& zip) {
        std::string bytes;
        EXPECT_TRUE(qv::tools::readFile(zip, bytes));
        return bytes;
    };
    const std::string good = bytesOf(makeZip(2));
    const std::string path = folder + "/given.zip";
    struct Case {
        const char* what;
        std::string bytes;
        std::string said;
    };
    const Case cases[] = {
        {"an ordinary zip", bytesOf(makeZip(3, false)),
         "it is an ordinary zip, not a scrambled one: the game reads zips whose every byte is scrambled, which "
         "\"ArchiveBuilder scramble " + path + " OUT.zip\" makes of it"},
        {"an empty file", "", "it is empty (0 bytes), where a zip holds at least its closing directory"},
        {"the first 100 bytes of a scrambled zip", good.substr(0, 100),
         "it is cut at byte 100: it begins as a scrambled zip but ends before the directory that closes a zip, as an "
         "interrupted copy or download leaves it"},
        {"all but its closing record", good.substr(0, good.size() - 22),
         "it is cut at byte " + std::to_string(good.size() - 22) + ": it begins as a scrambled zip but ends before "
         "the directory that closes a zip, as an interrupted copy or download leaves it"},
        {"a text", "<resources/>\n", "it is not a zip: its 13 bytes neither begin nor end as a zip does, scrambled or not"},
        {"three bytes", "PK\3", "it is not a zip: its 3 bytes neither begin nor end as a zip does, scrambled or not"},
        {"a scrambled zip without entries (its closing record alone)",
         qv::tools::scrambleBytes(std::string("PK\5\6", 4) + std::string(18, '\0')),
         "it is a zip without entries (22 bytes), which the game's zip reader does not take: a zip location "
         "holds at least one file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv::tools::writeFile(path, c.bytes);
        ZipArchive archive(path, "Zip");
        try {
            archive.load();
            ADD_FAILURE() << "it was opened";
        } catch (const Ogre::Exception& e) {
            EXPECT_EQ(e.getDescription(), path + " - error whilst opening archive: " + c.said);
            EXPECT_EQ(e.getSource(), "ZipArchive::checkZzipError");
        }
    }
    // A package's zip that is not where the game looks for it (a package
    // linked in a packed game whose groups are made on loading): zziplib
    // said "Unable to read zip file.".
    ZipArchive missing(folder + "/missing.zip", "Zip");
    try {
        missing.load();
        ADD_FAILURE() << "it was opened";
    } catch (const Ogre::Exception& e) {
        EXPECT_EQ(e.getDescription(), folder + "/missing.zip - error whilst opening archive: there is no such file");
    }
}

TEST_F(ZipArchiveTest, EntriesAreFoundByFileNameWhateverCaseFolderOrSlash) {
    auto archive = load(makeZip(3));
    for (const char* name : {"ITEM3.TXT", "other/folder/item3.txt", "Other\\Folder\\Item3.Txt", "README.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(archive->exists(name));
        Ogre::DataStreamPtr stream = archive->open(name);
        ASSERT_TRUE(stream);
    }
    EXPECT_EQ(readAll(archive->open("x\\ITEM3.txt")), contentOf(3));
    EXPECT_FALSE(archive->exists("Item4.txt"));
}

TEST_F(ZipArchiveTest, MissingEntryIsADiscEjection) {
    auto archive = load(makeZip(4));
    try {
        archive->open("absent.txt");
        FAIL() << "no exception";
    } catch (const Ogre::IOException& e) {
        EXPECT_EQ(e.getDescription(), "Disc Ejection");
    }
}

TEST_F(ZipArchiveTest, AtMostFiveFilesOpenLeastRecentlyUsedIsSuspended) {
    std::vector<std::unique_ptr<ZipArchive>> archives;
    for (int i = 0; i < 6; ++i) {
        archives.push_back(load(makeZip(10 + i)));
        archives.back()->open("Item" + std::to_string(10 + i) + ".txt");
    }
    EXPECT_EQ(ZipArchive::openArchives().size(), 5u);
    EXPECT_FALSE(archives[0]->isFileOpen());
    EXPECT_TRUE(archives[5]->isFileOpen());

    // Reopening the first suspends the least recently used, the second.
    EXPECT_EQ(readAll(archives[0]->open("Item10.txt")), contentOf(10));
    EXPECT_TRUE(archives[0]->isFileOpen());
    EXPECT_FALSE(archives[1]->isFileOpen());
    EXPECT_EQ(ZipArchive::openArchives().front(), archives[0].get());
    EXPECT_EQ(ZipArchive::openArchives().size(), 5u);
}

// No more than five zip files stay open, also while entry streams of the
// least recently used one are open: it is suspended with a log line, its
// streams' reads fail while it is, and go on with their own bytes once the
// archive is used again.
TEST_F(ZipArchiveTest, AnArchiveWithAnOpenStreamIsSuspendedAndSaysSo) {
    std::vector<std::unique_ptr<ZipArchive>> archives;
    archives.push_back(load(makeZip(20)));
    Ogre::DataStreamPtr held = archives[0]->open("Item20.txt");
    char head[100];
    ASSERT_EQ(held->read(head, sizeof(head)), sizeof(head));
    qvtest::takeOgreLogLines();

    for (int i = 1; i < 6; ++i) {
        archives.push_back(load(makeZip(20 + i)));
        EXPECT_EQ(readAll(archives.back()->open("Item" + std::to_string(20 + i) + ".txt")), contentOf(20 + i));
    }
    EXPECT_FALSE(archives[0]->isFileOpen());
    EXPECT_EQ(ZipArchive::openArchives().size(), 5u);
    const std::vector<std::string> log = qvtest::takeOgreLogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), archives[0]->getName() + " has still opened streams"), 1)
        << ::testing::PrintToString(log);

    char piece[10];
    try {
        held->read(piece, sizeof(piece));
        ADD_FAILURE() << "a suspended archive's stream read";
    } catch (const Ogre::Exception& e) {
        EXPECT_EQ(e.getSource(), "ZipDataStream::read");
    }

    // Used again, the archive reopens its file (suspending another) and the
    // held stream goes on from where it was.
    EXPECT_EQ(readAll(archives[0]->open("readme.TXT")), "archive 20");
    EXPECT_TRUE(archives[0]->isFileOpen());
    EXPECT_FALSE(archives[1]->isFileOpen());
    EXPECT_EQ(ZipArchive::openArchives().size(), 5u);
    std::string rest(contentOf(20).size() - sizeof(head), '\0');
    EXPECT_EQ(held->read(&rest[0], rest.size()), rest.size());
    EXPECT_EQ(std::string(head, sizeof(head)) + rest, contentOf(20));
    held->close();
    EXPECT_EQ(archives[0]->openStreamCount(), 0);
}

// Six archives each holding a stream: still five files open, and every
// stream of a suspended archive reads its own bytes once it is used again.
TEST_F(ZipArchiveTest, StreamsOfSixArchivesShareFiveFiles) {
    std::vector<std::unique_ptr<ZipArchive>> archives;
    std::vector<Ogre::DataStreamPtr> streams;
    for (int i = 0; i < 6; ++i) {
        archives.push_back(load(makeZip(30 + i)));
        streams.push_back(archives.back()->open("Item" + std::to_string(30 + i) + ".txt"));
        EXPECT_LE(ZipArchive::openArchives().size(), 5u);
    }
    EXPECT_FALSE(archives[0]->isFileOpen());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        if (!archives[size_t(i)]->isFileOpen()) archives[size_t(i)]->open("readme.TXT");
        EXPECT_EQ(readAll(streams[size_t(i)]), contentOf(30 + i));
        EXPECT_EQ(ZipArchive::openArchives().size(), 5u);
    }
}

TEST_F(ZipArchiveTest, StreamOutlivesItsUnloadedArchive) {
    auto archive = load(makeZip(40));
    Ogre::DataStreamPtr stream = archive->open("Item40.txt");
    archive.reset();
    EXPECT_EQ(readAll(stream), contentOf(40));
}

// Overwrites a 32-bit field of the named entry in both its local header and
// its central directory record (field offsets from each record's start).
void patchEntry(std::string& zip, const std::string& entry, int localOffset, int centralOffset, uint32_t value) {
    auto put = [&zip](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) zip[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    for (size_t at = 0; at + 46 < zip.size(); ++at) {
        if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, entry.size(), entry) == 0)
            put(at + localOffset, value);
        if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, entry.size(), entry) == 0)
            put(at + centralOffset, value);
    }
}

TEST_F(ZipArchiveTest, DamagedEntrySizesAndChecksumsAreRefusedNamingPackageAndEntry) {
    // Each package holds one entry whose directory lies; reading it must end
    // in an error naming both, never in a huge allocation or silent garbage.
    struct Case {
        const char* what;
        bool compressed;
        int localOffset, centralOffset;
        uint32_t value;
        bool refusedAtOpen;
    } cases[] = {
        {"deflated entry claiming 2 GB", true, 22, 24, 0x7FFFFFFFu, true},
        {"deflated entry claiming 4 GB", true, 22, 24, 0xFFFFFFFFu, true},
        {"stored entry claiming more than it holds", false, 22, 24, 70000, true},
        {"compressed size beyond the package", true, 18, 20, 0x10000000u, true},
        {"wrong checksum", true, 14, 16, 0x12345678u, false},
        {"stored entry with a wrong checksum", false, 14, 16, 0x12345678u, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv::tools::ZipWriter writer;
        writer.add("descr/Victim.xml", contentOf(60), c.compressed);
        std::string bytes = writer.bytes();
        patchEntry(bytes, "descr/Victim.xml", c.localOffset, c.centralOffset, c.value);
        const std::string path = folder + "/damaged" + std::to_string(n++) + ".zip";
        qv::tools::writeFile(path, qv::tools::scrambleBytes(bytes));
        try {
            // A size of 4 GB is the 64-bit extension's mark: refused with the zip.
            auto archive = load(path);
            Ogre::DataStreamPtr stream = archive->open("victim.xml");
            EXPECT_FALSE(c.refusedAtOpen) << "opened";
            qv::core::OgreStream engineStream(stream);
            engineStream.readAll();
            FAIL() << "read without an error";
        } catch (const Ogre::IOException& e) {
            FAIL() << "reported as a missing entry: " << e.getDescription();
        } catch (const Ogre::Exception& e) {
            EXPECT_NE(e.getDescription().find(path), std::string::npos) << e.getDescription();
            EXPECT_NE(e.getDescription().find("Victim.xml"), std::string::npos) << e.getDescription();
        } catch (const qv::platform::DataFileRefused& e) {  // the engine's reader says the stream's failure
            EXPECT_FALSE(c.refusedAtOpen) << e.what();
            EXPECT_NE(e.reason().find(path + ": entry 'descr/Victim.xml' is damaged: "), std::string::npos) << e.what();
        }
    }
    // The package stays usable for sound entries.
    auto archive = load(makeZip(61));
    EXPECT_EQ(readAll(archive->open("Item61.txt")), contentOf(61));
}

// A damaged entry is found wherever its reading ends, and said naming its
// zip and itself (ZipEntryDamaged): where its bytes reach its stated size
// in one read or in pieces read out of order (OGRE's mesh reader steps
// back over chunk headers), and where they end before it: a deflate stream
// that inflates 4 bytes short read in one read of its stated size (OGRE's
// script reader's), whose CRC was never checked and whose text reached
// OGRE; a deflate stream cut short or no deflate stream at all. A sound
// entry read out of order reads whole without a word.
TEST_F(ZipArchiveTest, ADamagedEntryIsSaidWhereverItsReadingEnds) {
    const std::string text = contentOf(70), name = "scripts/x.material";
    const uint32_t stated = uint32_t(text.size() + 4);
    const std::string short4 =
        std::to_string(text.size()) + " bytes where the directory says " + std::to_string(stated);
    enum class Reading { WholeAtOnce, StepsBack, TailFirst };
    const struct {
        const char* what;
        bool deflated;
        std::function<void(std::string&)> damage;
        Reading reading;
        std::string why;  // "" for a sound entry
    } cases[] = {
        {"stored, a bit flipped", false, [&](std::string& z) { qvtest::flipBitOfEntry(z, name, 5000); },
         Reading::WholeAtOnce, "CRC mismatch"},
        {"stored, a bit flipped, read stepping back", false,
         [&](std::string& z) { qvtest::flipBitOfEntry(z, name, 5000); }, Reading::StepsBack, "CRC mismatch"},
        {"stored, a bit flipped, its tail read first", false,
         [&](std::string& z) { qvtest::flipBitOfEntry(z, name, 100); }, Reading::TailFirst, "CRC mismatch"},
        {"deflated, its CRC not its bytes'", true, [&](std::string& z) { patchEntry(z, name, 14, 16, 0x1234); },
         Reading::WholeAtOnce, "CRC mismatch"},
        {"deflated, inflating 4 bytes short", true, [&](std::string& z) { patchEntry(z, name, 22, 24, stated); },
         Reading::WholeAtOnce, short4},
        {"deflated, inflating 4 bytes short, read stepping back", true,
         [&](std::string& z) { patchEntry(z, name, 22, 24, stated); }, Reading::StepsBack, short4},
        {"deflated, its first block of no type", true,
         [&](std::string& z) { z[qvtest::entryBytesAt(z, name)] |= 0x06; }, Reading::WholeAtOnce,
         "its deflated bytes do not inflate (invalid block type)"},
        {"deflated, its stream cut short", true, [&](std::string& z) { patchEntry(z, name, 18, 20, 100); },
         Reading::WholeAtOnce, "its deflated bytes end before its end"},
        {"deflated, sound, read stepping back", true, [](std::string&) {}, Reading::StepsBack, ""},
        {"stored, sound, its tail read first", false, [](std::string&) {}, Reading::TailFirst, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qv::tools::ZipWriter writer;
        writer.add(name, text, c.deflated);
        writer.add("other.txt", "the zip's other entry");
        std::string bytes = writer.bytes();
        c.damage(bytes);
        const std::string path = folder + "/entry" + std::to_string(n++) + ".zip";
        qv::tools::writeFile(path, qv::tools::scrambleBytes(bytes));
        auto archive = load(path);
        Ogre::DataStreamPtr stream = archive->open("x.material");
        std::string got(stream->size(), '\0');
        std::string said;
        try {
            switch (c.reading) {
            case Reading::WholeAtOnce:
                got.resize(stream->read(&got[0], got.size()));
                break;
            case Reading::StepsBack:
                for (size_t at = 0, piece; (piece = stream->read(&got[at], std::min<size_t>(700, got.size() - at)));) {
                    at += piece;
                    if (at < got.size()) {
                        stream->skip(-6);
                        at -= 6;
                    }
                }
                break;
            case Reading::TailFirst: {  // as Ogg Vorbis finds a stream's length, then plays it
                std::string tail(1000, '\0');
                stream->seek(got.size() - tail.size());
                stream->read(&tail[0], tail.size());
                stream->seek(0);
                got.resize(stream->read(&got[0], got.size()));
                break;
            }
            }
        } catch (const qv::resource::ZipEntryDamaged& error) {
            said = error.getDescription();
        }
        if (c.why.empty()) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(got, text);
        } else {
            EXPECT_EQ(said, path + ": entry 'scripts/x.material' is damaged: " + c.why);
        }
        // The zip's other entries read on.
        EXPECT_EQ(readAll(archive->open("other.txt")), "the zip's other entry");
    }
}

// An entry is held to a zip entry's bound by its stated size, at the open,
// before any of it inflates: deflate may inflate 1,032 times, so about a
// megabyte of zip stated a gigabyte, which a script or scene reader took
// whole. One stated under the bound whose bytes inflate further stops at
// its stated size.
TEST_F(ZipArchiveTest, AnEntryIsHeldToAZipEntrysBoundAndToItsStatedSize) {
    const std::uint64_t bound = qv::platform::kZipEntryBytes;
    // Bytes deflate cannot shrink: the stated size may be a thousand times theirs.
    std::string noise(std::size_t(bound / ZipArchive::maxDeflateRatio) + 4096, '\0');
    uint32_t x = 11;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    const struct {
        const char* what;
        std::string bytes;
        uint32_t stated;
    } cases[] = {
        {"stated one byte past the bound", noise, uint32_t(bound + 1)},
        {"stated 1000, inflating to 1 MiB", std::string(1u << 20, 'z'), 1000},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qv::tools::ZipWriter writer;
        writer.add("scripts/vast.material", c.bytes, true);
        std::string bytes = writer.bytes();
        patchEntry(bytes, "scripts/vast.material", 22, 24, c.stated);
        const std::string path = folder + "/stated" + std::to_string(n++) + ".zip";
        qv::tools::writeFile(path, qv::tools::scrambleBytes(bytes));
        auto archive = load(path);
        if (c.stated > bound) {
            try {
                archive->open("vast.material");
                FAIL() << "opened";
            } catch (const Ogre::Exception& e) {
                EXPECT_NE(e.getDescription().find(path + "/scripts/vast.material: it has " + std::to_string(bound + 1) +
                                                  " bytes, more than the " + std::to_string(bound) +
                                                  " a zip entry may have"),
                          std::string::npos)
                    << e.getDescription();
            }
            continue;
        }
        Ogre::DataStreamPtr stream = archive->open("vast.material");
        EXPECT_EQ(stream->size(), c.stated);
        std::vector<char> into(c.bytes.size());
        std::size_t given = 0;
        EXPECT_THROW(
            for (std::size_t got; (got = stream->read(into.data() + given, into.size() - given)) > 0;) given += got,
            Ogre::Exception);  // its bytes are not those its CRC says
        EXPECT_LE(given, c.stated);
    }
}

TEST(Crc32Test, MatchesZlibForEveryLengthAndSplit) {
    // The folded form runs from 64 bytes on, in 16-byte steps, with the rest
    // left to zlib: lengths around those edges and running values across
    // split reads must all agree with zlib.
    std::string bytes(4099, '\0');
    uint32_t x = 7;
    for (char& c : bytes) c = char((x = x * 1103515245u + 12345u) >> 24);
    for (size_t length : {0, 1, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 1000, 4096, 4099}) {
        const uint32_t expected = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(length)));
        EXPECT_EQ(qv::resource::crc32Update(0, bytes.data(), length), expected) << length;
        for (size_t split : {size_t(1), length / 3, length - length / 5}) {
            if (split > length) continue;
            uint32_t running = qv::resource::crc32Update(0, bytes.data(), split);
            running = qv::resource::crc32Update(running, bytes.data() + split, length - split);
            EXPECT_EQ(running, expected) << length << " split at " << split;
        }
    }
}

// A zip of stored entries as the packer wrote a name given twice before:
// one local entry, and a directory record for each name pointing at it.
std::string sharedRecordsZip(const std::string& bytes, const std::vector<std::string>& names) {
    const auto put = [](std::string& out, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) out += char((value >> (8 * i)) & 0xFF);
    };
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    const uint32_t size = uint32_t(bytes.size());
    std::string zip;
    put(zip, 0x04034b50, 4);
    for (uint32_t field : {20u, 0u, 0u, 0u, 0x21u}) put(zip, field, 2);  // version, flags, method, time, date
    for (uint32_t field : {crc, size, size}) put(zip, field, 4);
    put(zip, uint32_t(names[0].size()), 2);
    put(zip, 0, 2);
    zip += names[0] + bytes;
    const uint32_t directory = uint32_t(zip.size());
    for (const std::string& name : names) {
        for (uint32_t field : {0x02014b50u, 0x00140014u, 0u, 0x00210000u, crc, size, size}) put(zip, field, 4);
        put(zip, uint32_t(name.size()), 2);
        for (int empty = 0; empty < 4; ++empty) put(zip, 0, 2);  // extra, comment, disk, attributes
        put(zip, 0, 4);  // external attributes
        put(zip, 0, 4);  // the one local header
        zip += name;
    }
    const uint32_t directorySize = uint32_t(zip.size()) - directory;
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);
    put(zip, uint32_t(names.size()), 2);
    put(zip, uint32_t(names.size()), 2);
    put(zip, directorySize, 4);
    put(zip, directory, 4);
    put(zip, 0, 2);
    return zip;
}

// Two names of one file's bytes are one part of the zip, whose script the
// game parses once (OgreChanges/ScriptsReadOnce.h), whether the packer wrote
// the second name as an entry repeating the bytes (read whole by every zip
// tool) or, before, as a second directory record of the first entry; two
// files that merely hold the same bytes are two parts. Every name reads the
// bytes.
TEST_F(ZipArchiveTest, NamesOfOneFilesBytesAreOnePartAndEqualFilesAreTwo) {
    const std::string text = "material Shared\n{\n}\n";
    qv::tools::ZipWriter repeated, equal;
    repeated.add("sub/deep.material", text);
    repeated.add("other.txt", "between");
    repeated.addName("alias.material", 0);
    equal.add("sub/deep.material", text);
    equal.add("alias.material", text);
    const struct {
        const char* what;
        std::string zip;
        bool onePart;
    } cases[] = {
        {"a second name written as an entry repeating the bytes", repeated.bytes(), true},
        {"a second name written as a second directory record (earlier packed games)",
         sharedRecordsZip(text, {"sub/deep.material", "alias.material"}), true},
        {"two files of the same bytes", equal.bytes(), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/parts" + std::to_string(n++) + ".zip";
        qv::tools::writeFile(path, qv::tools::scrambleBytes(c.zip));
        auto archive = load(path);
        Ogre::DataStreamPtr first = archive->open("sub/deep.material"), second = archive->open("alias.material");
        const auto* firstPart = dynamic_cast<const qv::ogre::StreamOfFilePart*>(first.get());
        const auto* secondPart = dynamic_cast<const qv::ogre::StreamOfFilePart*>(second.get());
        ASSERT_TRUE(firstPart && secondPart);
        EXPECT_EQ(firstPart->partName() == secondPart->partName(), c.onePart)
            << firstPart->partName() << " and " << secondPart->partName();
        EXPECT_EQ(readAll(first), text);
        EXPECT_EQ(readAll(second), text);
    }
}

TEST_F(ZipArchiveTest, OgreLoadsZipLocationsWithTheEngineReader) {
    Ogre::Archive* archive = Ogre::ArchiveManager::getSingleton().load(makeZip(50), "Zip", true);
    EXPECT_NE(dynamic_cast<ZipArchive*>(archive), nullptr);
    EXPECT_EQ(readAll(archive->open("ITEM50.TXT")), contentOf(50));
    Ogre::ArchiveManager::getSingleton().unload(archive);
}

// A zip without the format's 64-bit extension counts 65,535 entries at most:
// that many are written and read whole, one more is not written, where the
// count wrapped (70,000 entries said as 4,464, all the game's reader read).
TEST_F(ZipArchiveTest, AZipOfTheMostEntriesItsDirectoryCountsIsReadWholeAndOneMoreIsNotWritten) {
    qv::tools::ZipWriter zip;
    for (int i = 0; i < 65535; ++i) zip.add("e" + std::to_string(i) + ".txt", std::to_string(i), false);
    EXPECT_EQ(zip.whyNotWritable(), "");
    const std::string path = folder + "/most.zip";
    qv::tools::writeFile(path, qv::tools::scrambleBytes(zip.bytes()));
    auto archive = load(path);
    EXPECT_EQ(archive->list(false, false)->size(), 65535u);
    EXPECT_EQ(readAll(archive->open("e65534.txt")), "65534");

    zip.add("one more.txt", "");
    EXPECT_EQ(zip.whyNotWritable(), "it would hold 65536 entries, more than the 65535 a zip counts");
    EXPECT_THROW(zip.bytes(), std::length_error);
}

void put(std::string& out, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// Appends the directory of `count` entries to the zip and closes it with
// the 64-bit extension's closing record and its locator, then the closing
// record, whose count says "see the extension", and so do its directory's
// size and offset when `sizesInTheExtension`.
void closeWithTheExtension(std::string& zip, const std::string& directory, uint64_t count, bool sizesInTheExtension) {
    const uint64_t directoryAt = zip.size();
    zip += directory;
    const uint64_t recordAt = zip.size();
    put(zip, 0x06064b50, 4);
    put(zip, 44, 8);  // the record's size after this field
    put(zip, 0x002D032D, 4);  // made by, needed: 4.5
    put(zip, 0, 8);  // disks
    put(zip, count, 8);
    put(zip, count, 8);
    put(zip, directory.size(), 8);
    put(zip, directoryAt, 8);
    put(zip, 0x07064b50, 4);  // the locator
    put(zip, 0, 4);
    put(zip, recordAt, 8);
    put(zip, 1, 4);
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);
    put(zip, 0xFFFF, 2);
    put(zip, 0xFFFF, 2);
    put(zip, sizesInTheExtension ? 0xFFFFFFFF : directory.size(), 4);
    put(zip, sizesInTheExtension ? 0xFFFFFFFF : directoryAt, 4);
    put(zip, 0, 2);
}

// A zip of stored entries "e0.txt"... of more than 65,535 entries, as zip
// tools write it: its closing record counts 65,535, the 64-bit extension's
// record before it the whole count.
std::string zip64CountedZip(uint32_t count) {
    std::string zip, directory;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = "e" + std::to_string(i) + ".txt", bytes = std::to_string(i);
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        const uint32_t at = uint32_t(zip.size()), size = uint32_t(bytes.size());
        put(zip, 0x04034b50, 4);
        for (uint32_t field : {20u, 0u, 0u, 0u, 0x21u}) put(zip, field, 2);  // version, flags, method, time, date
        for (uint32_t field : {crc, size, size}) put(zip, field, 4);
        put(zip, name.size(), 2);
        put(zip, 0, 2);
        zip += name + bytes;
        for (uint32_t field : {0x02014b50u, 0x00140314u, 0u, 0x00210000u, crc, size, size}) put(directory, field, 4);
        put(directory, name.size(), 2);
        for (int empty = 0; empty < 4; ++empty) put(directory, 0, 2);  // extra, comment, disk, attributes
        put(directory, 0, 4);
        put(directory, at, 4);
        directory += name;
    }
    closeWithTheExtension(zip, directory, count, false);
    return zip;
}

// zziplib reads the closing record's count alone, 65,535 at most: a zip
// whose 64-bit extension counts more is refused, saying so, where the game
// read its first 65,535 entries and lacked the others, nothing said; one
// that counts 65,535 in both is read whole.
TEST_F(ZipArchiveTest, AZipOfMoreEntriesThanTheReaderReadsIsRefusedSayingSo) {
    const std::string most = folder + "/most.zip", more = folder + "/more.zip";
    qv::tools::writeFile(most, qv::tools::scrambleBytes(zip64CountedZip(65535)));
    qv::tools::writeFile(more, qv::tools::scrambleBytes(zip64CountedZip(65536)));
    EXPECT_EQ(load(most)->list(false, false)->size(), 65535u);
    try {
        load(more);
        ADD_FAILURE() << "read in part";
    } catch (const Ogre::Exception& error) {
        EXPECT_EQ(error.getDescription(),
                  more + " - error whilst opening archive: it holds 65536 entries, more than the 65535 the game's zip "
                         "reader reads: keep at most 65535 files in a zip");
    }
}

// The longer of the two files zipped by tools below (a few KB, deflated).
std::string longerFile() {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of the longer file\n";
    return text;
}

// A zip of one stored entry whose local header and directory entry give
// its size, compressed size and (in the directory) offset in the 64-bit
// extension alone, closed by the extension's records.
std::string zipOfEntryInTheExtension(const std::string& name, const std::string& bytes) {
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    std::string zip;
    put(zip, 0x04034b50, 4);
    for (uint32_t field : {45u, 0u, 0u, 0u, 0x21u}) put(zip, field, 2);  // version, flags, method, time, date
    for (uint32_t field : {crc, 0xFFFFFFFFu, 0xFFFFFFFFu}) put(zip, field, 4);
    put(zip, name.size(), 2);
    put(zip, 20, 2);
    zip += name;
    put(zip, 1, 2);
    put(zip, 16, 2);
    put(zip, bytes.size(), 8);
    put(zip, bytes.size(), 8);
    zip += bytes;
    std::string directory;
    for (uint32_t field : {0x02014b50u, 0x002D032Du, 0u, 0x00210000u, crc, 0xFFFFFFFFu, 0xFFFFFFFFu})
        put(directory, field, 4);
    put(directory, name.size(), 2);
    put(directory, 28, 2);  // extra
    for (int empty = 0; empty < 3; ++empty) put(directory, 0, 2);  // comment, disk, attributes
    put(directory, 0, 4);
    put(directory, 0xFFFFFFFF, 4);
    directory += name;
    put(directory, 1, 2);
    put(directory, 24, 2);
    put(directory, bytes.size(), 8);  // size, compressed size, offset: the extension's order
    put(directory, bytes.size(), 8);
    put(directory, 0, 8);
    closeWithTheExtension(zip, directory, 1, true);
    return zip;
}

// Two small files zipped by the tools that write the format's 64-bit forms
// for any zip: Info-ZIP's zip -fz (deflated, stored, and from a pipe, with
// a data descriptor) and Python's zipfile with force_zip64 (stored and
// deflated); each made in `folder`, by name.
std::vector<std::pair<std::string, std::string>> zip64ToolZips(const std::string& folder) {
    const std::string files = folder + "/files";
    std::filesystem::create_directories(files);
    const std::string longer = longerFile();
    qv::tools::writeFile(files + "/a.txt", "hello\n");
    qv::tools::writeFile(files + "/b.txt", longer);
    const std::string python = "import sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w', int(sys.argv[2])) as z:\n"
                               "    for n in ('a.txt', 'b.txt'):\n"
                               "        with z.open(n, 'w', force_zip64=True) as w: w.write(open(n, 'rb').read())\n";
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"zip -fz, deflated", "zip -q -fz ../fz.zip a.txt b.txt"},
        {"zip -fz -0, stored", "zip -q -fz -0 ../fz0.zip a.txt b.txt"},
        {"zip -fz from a pipe", "cat b.txt | zip -q -fz ../pipe.zip -"},
        {"python force_zip64, stored", "python3 -c " + qvtest::shellQuoted(python) + " ../py0.zip 0"},
        {"python force_zip64, deflated", "python3 -c " + qvtest::shellQuoted(python) + " ../py8.zip 8"},
    };
    std::vector<std::pair<std::string, std::string>> made;
    for (const auto& [what, command] : commands) {
        std::string said;
        const int status = qvtest::runCommand("cd " + qvtest::shellQuoted(files) + " && " + command, said);
        EXPECT_EQ(status, 0) << what << ": " << said;
        const std::size_t at = command.find("../") + 3;
        made.emplace_back(what, folder + "/" + command.substr(at, command.find(".zip", at) + 4 - at));
    }
    return made;
}

// zziplib reads a zip's sizes and offsets from their 32-bit fields alone,
// where zip -fz says "see the 64-bit extension" of the directory's offset
// and of each entry's size: such a zip, honest, was "Corrupted archive" and
// the game did not start. Each tool's zip64 form is read, scrambled, its
// entries as written; and a value past 32 bits is refused naming it.
TEST_F(ZipArchiveTest, ZipsInTheFormats64BitFormsAsToolsWriteThemAreRead) {
    const std::string longer = longerFile();
    for (const auto& [what, path] : zip64ToolZips(folder)) {
        SCOPED_TRACE(what);
        std::string bytes;
        qv::tools::readFile(path, bytes);
        const std::string scrambled = path + ".scrambled";
        qv::tools::writeFile(scrambled, qv::tools::scrambleBytes(bytes));
        std::unique_ptr<ZipArchive> archive;
        try {
            archive = load(scrambled);
        } catch (const Ogre::Exception& error) {
            ADD_FAILURE() << error.getDescription();
            continue;
        }
        if (what.find("pipe") != std::string::npos) {
            EXPECT_EQ(readAll(archive->open("-")), longer);
            continue;
        }
        EXPECT_EQ(archive->list(false, false)->size(), 2u);
        EXPECT_EQ(readAll(archive->open("a.txt")), "hello\n");
        EXPECT_EQ(readAll(archive->open("b.txt")), longer);
    }

    // An entry whose size, compressed size and offset all stand in the
    // extension, in its order (as writers give entries past 4 GiB).
    const std::string allThree = folder + "/allThree.zip";
    qv::tools::writeFile(allThree, qv::tools::scrambleBytes(zipOfEntryInTheExtension("e.txt", "three fields")));
    EXPECT_EQ(readAll(load(allThree)->open("e.txt")), "three fields");

    // zip -fz's directory entry of a.txt with its size in the extension
    // past 32 bits.
    std::string bytes;
    qv::tools::readFile(folder + "/fz.zip", bytes);
    const std::size_t directory = bytes.find("PK\x01\x02");
    const std::size_t size = bytes.find(std::string("\x01\x00\x08\x00\x06\0\0\0\0\0\0\0", 12), directory);
    ASSERT_NE(size, std::string::npos);
    bytes[size + 8] = '\x01';
    const std::string large = folder + "/large.zip";
    qv::tools::writeFile(large, qv::tools::scrambleBytes(bytes));
    EXPECT_EQ(loadRefusal(large), large + " - error whilst opening archive: its entry 'a.txt' is 4294967302 bytes "
                                          "in the zip format's 64-bit extension: " + keepUnder4GiB);
}

// A zip as Python's zipfile writes an entry past its 2 GiB limit that
// deflates small: "small.txt" stored, then "big.bin" whose size and
// compressed size (in that order) stand in the extension's extra field of
// its local header and directory entry, both 32-bit fields saying "see
// there"; the directory's count, size and offset fit their fields, so the
// zip has no closing record of the extension. Only the directory is read:
// big.bin's bytes are a few deflated ones, whatever its stated size.
std::string zipOfPythonsLargeEntry(uint64_t bigSize) {
    std::string zip, directory;
    auto add = [&](const std::string& name, const std::string& bytes, uint32_t crc, uint64_t size, bool inExtension) {
        const uint32_t at = uint32_t(zip.size()), method = inExtension ? 8 : 0;
        const uint32_t size32 = inExtension ? 0xFFFFFFFFu : uint32_t(size);
        const uint32_t compressed32 = inExtension ? 0xFFFFFFFFu : uint32_t(bytes.size());
        std::string extra;
        if (inExtension) {
            put(extra, 1, 2);
            put(extra, 16, 2);
            put(extra, size, 8);
            put(extra, bytes.size(), 8);
        }
        put(zip, 0x04034b50, 4);
        for (uint32_t field : {45u, 0u, method, 0u, 0x21u}) put(zip, field, 2);  // version, flags, method, time, date
        for (uint32_t field : {crc, compressed32, size32}) put(zip, field, 4);
        put(zip, name.size(), 2);
        put(zip, extra.size(), 2);
        zip += name + extra + bytes;
        for (uint32_t field : {0x02014b50u, 0x002D032Du, method << 16, 0x00210000u, crc, compressed32, size32})
            put(directory, field, 4);
        put(directory, name.size(), 2);
        put(directory, extra.size(), 2);
        for (int empty = 0; empty < 3; ++empty) put(directory, 0, 2);  // comment, disk, attributes
        put(directory, 0, 4);
        put(directory, at, 4);
        directory += name + extra;
    };
    const std::string small = "small and whole\n";
    add("small.txt", small, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(small.data()), uInt(small.size()))),
        small.size(), false);
    add("big.bin", std::string("\x03\x00", 2), 0, bigSize, true);  // deflate's empty block
    const uint64_t directoryAt = zip.size();
    zip += directory;
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);
    put(zip, 2, 2);
    put(zip, 2, 2);
    put(zip, directory.size(), 4);
    put(zip, directoryAt, 4);
    put(zip, 0, 2);
    return zip;
}

// zziplib dropped an entry whose sizes stand in the extension unsaid when
// the zip has no closing record of the extension (the zip listed only
// small.txt): one whose values fit 32 bits is read as any, one past them
// refuses the zip naming the entry and its size.
TEST_F(ZipArchiveTest, AnEntryInTheExtensionOfAZipWithoutItsClosingRecordIsReadOrRefusedNamingIt) {
    const std::string fits = folder + "/python3g.zip", past = folder + "/python5g.zip";
    qv::tools::writeFile(fits, qv::tools::scrambleBytes(zipOfPythonsLargeEntry(3ull << 30)));
    qv::tools::writeFile(past, qv::tools::scrambleBytes(zipOfPythonsLargeEntry(5ull << 30)));
    auto archive = load(fits);
    Ogre::FileInfoListPtr infos = archive->listFileInfo(false, false);
    ASSERT_EQ(infos->size(), 2u);
    EXPECT_EQ(infos->back().filename, "big.bin");
    EXPECT_EQ(infos->back().uncompressedSize, size_t(3ull << 30));
    EXPECT_EQ(infos->back().compressedSize, 2u);
    EXPECT_EQ(readAll(archive->open("small.txt")), "small and whole\n");
    EXPECT_EQ(loadRefusal(past), past + " - error whilst opening archive: its entry 'big.bin' is 5368709120 bytes "
                                        "in the zip format's 64-bit extension: " + keepUnder4GiB);
}

// A directory entry whose 32-bit field says "see the 64-bit extension"
// where the extension holds no value for it: zziplib dropped such an entry
// from the zip unsaid (its compressed size or offset) or read on to call it
// damaged when it was opened (its size); the zip is refused, naming it.
TEST_F(ZipArchiveTest, AnEntrysFieldInTheExtensionThatItDoesNotHoldIsRefusedNamingIt) {
    std::vector<std::pair<std::string, std::string>> made = zip64ToolZips(folder);
    std::string written;
    qv::tools::readFile(made.front().second, written);  // zip -fz's
    const std::size_t directory = written.find("PK\x01\x02");
    const std::size_t field = written.find(std::string("\x01\x00\x08\x00\x06\0\0\0\0\0\0\0", 12), directory);
    ASSERT_NE(field, std::string::npos);
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* field;
    } cases[] = {
        {"no extension field", [&](std::string& b) { b[field] = '\x99'; }, "size"},
        {"its length past the extra fields", [&](std::string& b) { b[field + 2] = '\x10'; }, "size"},
        {"its compressed size marked too",
         [&](std::string& b) { b.replace(directory + 20, 4, std::string(4, '\xFF')); }, "compressed size"},
        {"its offset marked too",
         [&](std::string& b) { b.replace(directory + 42, 4, std::string(4, '\xFF')); }, "offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = written;
        c.damage(bytes);
        const std::string path = folder + "/damaged.zip";
        qv::tools::writeFile(path, qv::tools::scrambleBytes(bytes));
        try {
            load(path);
            ADD_FAILURE() << "read";
        } catch (const Ogre::Exception& error) {
            EXPECT_EQ(error.getDescription(), path + " - error whilst opening archive: its entry 'a.txt' gives its " +
                                                  c.field +
                                                  " in the zip format's 64-bit extension, which does not hold it: "
                                                  "the zip is damaged");
        }
    }
}

}  // namespace
