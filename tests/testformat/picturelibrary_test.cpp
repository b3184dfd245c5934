/*
 * Exercises the cycle of PictureLibrary. RegisterPicture collects stored paths. LoadPictures sorts
 * them, reads each distinct file once, reports progress and returns the paths it could not read.
 * FindPicture then returns shared bytes for an exact registered path until Reset empties the
 * library. The fixture writes files in a temporary directory and names them by stored paths with
 * backslashes.
 */
#include "apperror.h"
#include "capacities.h"
#include "cp1251.h"
#include "picturelibrary.h"
#include "storedpath.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using Paths = std::vector<std::string>;

class PictureLibraryTest : public ::testing::Test {
  protected:
    // A temporary directory that cannot be made stops the test before any file is written.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes a picture file and returns its stored path.
    std::string Picture(const std::string& name, const std::string& bytes) {
        const std::string path = Path(name);
        WriteFileBytes(path, bytes);
        return path;
    }

    // A stored path joins the stored form of the temporary directory and the name with a
    // backslash.
    std::string Path(const std::string& name) const {
        return NativeToStored(m_dir.path().toStdString()) + '\\' + name;
    }

    QTemporaryDir m_dir;
    PictureLibrary m_library;
};

// The expected order shows a comparison of unsigned bytes. 'B' (0x42) comes before 'a' (0x61), and
// "\\d\\a" comes before "\\d\\a.gif" as its prefix. The cp1251 letter я, a byte above 0x7F, sorts
// last, where a signed comparison would put it first.
TEST_F(PictureLibraryTest, SortsByUnsignedBytesShorterPrefixFirst) {
    const std::string cyrillic = ToCp1251("\\d\\я.gif");
    for (const std::string& path :
         {std::string("\\d\\b"), cyrillic, std::string("\\d\\a.gif"), std::string("\\d\\B"),
          std::string("\\d\\a"), std::string("\\d\\b"), std::string("\\d\\z")})
        m_library.RegisterPicture(path);

    // None of these files exists: each distinct path is reported once and its entry finds nothing.
    const Paths unreadable = m_library.LoadPictures();
    // The sorted list keeps both registrations of "\\d\\b", while the unreadable list names each
    // distinct path once.
    const Paths sorted{"\\d\\B", "\\d\\a", "\\d\\a.gif", "\\d\\b", "\\d\\b", "\\d\\z", cyrillic};
    EXPECT_EQ(m_library.Paths(), sorted);
    EXPECT_EQ(unreadable, (Paths{"\\d\\B", "\\d\\a", "\\d\\a.gif", "\\d\\b", "\\d\\z", cyrillic}));
    EXPECT_EQ(m_library.FindPicture("\\d\\b"), nullptr);
}

// Six registrations name four distinct paths (shared, upper, otherCase and lower), so progress
// runs from 1 to 4 of 4. Lookups go by the exact registered string. Only.gif itself was never
// registered and finds nothing, and neither does PIC.gif. Yet the entry for ONLY.GIF is expected
// to hold the bytes of Only.gif.
TEST_F(PictureLibraryTest, LoadsEachDistinctFileOnceAndFindsItByItsExactPath) {
    const std::string shared = Picture("shared.gif", "GIF89a shared");
    const std::string upper = Picture("Pic.gif", "upper");
    const std::string lower = Picture("pic.gif", "lower");
    // The 15 bytes include a zero, so the content must be kept by its length and not read as a C
    // string.
    const std::string single = Picture("Only.gif", std::string("bytes\0with zero", 15));
    const std::string otherCase = Path("ONLY.GIF"); // the file exists only as Only.gif
    for (const std::string& path : {shared, upper, otherCase, shared, lower, shared})
        m_library.RegisterPicture(path);

    std::vector<std::pair<int, int>> progress;
    const Paths unreadable =
        m_library.LoadPictures([&](int done, int total) { progress.emplace_back(done, total); });
    EXPECT_TRUE(unreadable.empty());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));

    ASSERT_NE(m_library.FindPicture(shared), nullptr);
    EXPECT_EQ(*m_library.FindPicture(shared), "GIF89a shared");
    EXPECT_EQ(*m_library.FindPicture(upper), "upper");
    EXPECT_EQ(*m_library.FindPicture(lower), "lower");
    ASSERT_NE(m_library.FindPicture(otherCase), nullptr);
    EXPECT_EQ(*m_library.FindPicture(otherCase), std::string("bytes\0with zero", 15));
    EXPECT_EQ(m_library.FindPicture(single), nullptr) << "found under a path never registered";
    EXPECT_EQ(m_library.FindPicture(Path("PIC.gif")), nullptr);
}

TEST_F(PictureLibraryTest, AMissingFileLeavesOnlyItsEntryWithoutData) {
    const std::string present = Picture("present.gif", "here");
    const std::string missing = Path("missing.gif");
    for (const std::string& path : {missing, present, missing})
        m_library.RegisterPicture(path);

    // The missing path was registered twice but is reported once.
    EXPECT_EQ(m_library.LoadPictures(), Paths{missing});
    EXPECT_EQ(m_library.FindPicture(missing), nullptr);
    ASSERT_NE(m_library.FindPicture(present), nullptr);
    EXPECT_EQ(*m_library.FindPicture(present), "here");
}

// A reply being sent holds its picture while the next run loads the library anew: the bytes found
// are the library's own, not a copy, and stay what they were for their holder.
TEST_F(PictureLibraryTest, BytesFoundAreSharedAndOutliveAReload) {
    const std::string path = Picture("p.gif", "first");
    m_library.RegisterPicture(path);
    m_library.RegisterPicture(path);
    m_library.LoadPictures();
    // held keeps its own shared_ptr. Equal get() results show that a second lookup returns the
    // same object, not a copy.
    const std::shared_ptr<const std::string> held = m_library.FindPicture(path);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(m_library.FindPicture(path).get(), held.get()) << "the picture was copied";

    Picture("p.gif", "second");
    // After Reset and a reload the path gets a new entry with the new file's bytes, while held
    // still holds "first".
    m_library.Reset();
    m_library.RegisterPicture(path);
    m_library.LoadPictures();
    EXPECT_EQ(*held, "first");
    EXPECT_EQ(*m_library.FindPicture(path), "second");
}

TEST_F(PictureLibraryTest, EmptyAndResetTablesFindNothing) {
    int calls = 0;
    // Loading an empty library calls the progress callback zero times and reports nothing.
    EXPECT_TRUE(m_library.LoadPictures([&](int, int) { ++calls; }).empty());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(m_library.FindPicture(""), nullptr);

    const std::string path = Picture("a.gif", "a");
    m_library.RegisterPicture(path);
    m_library.LoadPictures();
    ASSERT_NE(m_library.FindPicture(path), nullptr);
    m_library.Reset();
    EXPECT_EQ(m_library.PictureCount(), 0);
    EXPECT_EQ(m_library.FindPicture(path), nullptr);
}

// PictureCount counts registrations, duplicates included: loaded, z.gif, later and loaded again
// make 4. Lookups answer from the last load, so later is found only after the next LoadPictures.
TEST_F(PictureLibraryTest, RegistrationsAfterALoadDoNotDisturbItsLookups) {
    // A settings preview after a run registers more pictures while the picture service still answers.
    const std::string loaded = Picture("m.gif", "m");
    m_library.RegisterPicture(loaded);
    m_library.RegisterPicture(Path("z.gif"));
    m_library.LoadPictures();
    const std::string later = Picture("a.gif", "a");
    m_library.RegisterPicture(later);
    m_library.RegisterPicture(loaded);

    ASSERT_NE(m_library.FindPicture(loaded), nullptr);
    EXPECT_EQ(*m_library.FindPicture(loaded), "m");
    EXPECT_EQ(m_library.FindPicture(later), nullptr);
    EXPECT_EQ(m_library.PictureCount(), 4);

    m_library.LoadPictures();
    ASSERT_NE(m_library.FindPicture(later), nullptr);
    EXPECT_EQ(*m_library.FindPicture(later), "a");
}

// The same path is registered up to the capacity, so duplicates count toward it. One more
// registration throws AppError "Range check error" and leaves the count at the limit.
TEST_F(PictureLibraryTest, RefusesRegistrationsBeyondItsCapacity) {
    for (int i = 0; i < Limits::MaxPictureEntries; ++i)
        m_library.RegisterPicture("\\p");
    try {
        m_library.RegisterPicture("\\p");
        FAIL() << "no error beyond the capacity";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "Range check error");
    }
    EXPECT_EQ(m_library.PictureCount(), Limits::MaxPictureEntries);
}

} // namespace
