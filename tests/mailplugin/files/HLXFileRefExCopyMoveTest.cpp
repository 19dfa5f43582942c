// Copying and moving one file, renaming files and folders, and file sizes, checked against what
// stat reports afterwards.
#include "tests/mailplugin/files/FileRefTestSupport.h"

#include "mailplugin/files/HLXFileRefEx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Adds to the scratch world a small source and destination tree, with items already in the way at
// the destination, and a way to tell a renamed file from a copied one.
class FileRefExTest : public FileRefTest {
protected:
  // Clears the scratch tree first, so a test may call it again between cases. The three files hold
  // different texts, which lets a check tell which of them ended up at a path. dst/box/a.txt bears
  // the source's name, so a copy of a.txt that lands in box finds its place taken.
  void makeTree() {
    fs::remove_all(tree());
    fs::create_directories(tree() + "/src/inner");
    fs::create_directories(tree() + "/dst/box");
    tbx_test::writeFile(tree() + "/src/a.txt", "alpha");
    tbx_test::writeFile(tree() + "/dst/taken.txt", "taken");
    tbx_test::writeFile(tree() + "/dst/box/a.txt", "old");
  }
  // Follows links, as stat does, and gives 0 when the path cannot be read. The move checks compare
  // it before and after the call.
  static ino_t inode(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
  }
};

// One row of the destination table. An empty sourceName or destinationName is handed over as a
// null pointer, not as an empty name; error is the whole text expected, "" after a success.
struct CopyCase {
  const char *source;
  const char *sourceName;
  const char *destination;
  const char *destinationName;
  bool result;
  const char *error;
  const char *target; // where the copy must be, or ""
};

TEST_F(FileRefExTest, CopyAndMoveFollowTheDestinationTable) {
  // A reference may lack its last item and still be valid: "dst/missing" gets as far as the check
  // for the parent folder, while "nowhere/at/all", with more than one level missing, is refused as
  // invalid.
  const CopyCase cases[] = {
      {"src/a.txt", "", "dst", "", true, "", "dst/a.txt"},
      {"src", "a.txt", "dst", "", true, "", "dst/a.txt"},
      {"src/a.txt", "", "dst/new.txt", "", true, "", "dst/new.txt"},
      {"src/a.txt", "", "dst", "renamed.txt", true, "", "dst/renamed.txt"},
      {"src/a.txt", "", "dst", "box", false, "Destination file already exists: a.txt", ""},
      {"src/a.txt", "", "dst", "taken.txt", false, "Destination file already exists: taken.txt",
       ""},
      {"src/a.txt", "", "dst/box", "", false, "Destination file already exists: a.txt", ""},
      {"src/a.txt", "", "src", "", false, "Destination file already exists: a.txt", ""},
      {"src/a.txt", "", "dst/missing", "x", false,
       "Destination parent folder does not exist: missing", ""},
      {"src/a.txt", "", "dst/taken.txt", "", false, "Destination file already exists: taken.txt",
       ""},
      {"src/a.txt", "", "dst/taken.txt", "x", false,
       "Destination parent folder is not a folder (it's a file): taken.txt", ""},
      {"src/a.txt", "", "nowhere/at/all", "", false, "File destination is invalid.", ""},
      {"nowhere/a.txt", "", "dst", "", false, "File source is invalid.", ""},
      {"src/missing.txt", "", "dst", "", false, "Source file does not exist: missing.txt", ""},
      {"src/missing", "x", "dst", "", false, "Source parent folder does not exist: missing", ""},
      {"src/a.txt", "x", "dst", "", false,
       "Source parent folder is not a folder (it's a file): a.txt", ""},
      {"src", "", "dst", "", false, "Source file is not a file (it's a folder): src", ""},
      {"src", "gone.txt", "dst", "", false, "Source file does not exist: gone.txt", ""},
      {"src", "inner", "dst", "", false, "Source file is not a file (it's a folder): inner", ""},
  };
  // Both operations run through the same rows and must give the same results and error texts; they
  // differ only in what becomes of the source.
  for (bool move : {false, true}) {
    for (const CopyCase &test : cases) {
      // Built anew for each row, since a successful move takes src/a.txt away and a successful
      // copy leaves a new file in dst.
      makeTree();
      const std::string sourceFile = tree() + "/src/a.txt";
      // Read before the call, because after a move the old path no longer leads to the file.
      const ino_t sourceInode = inode(sourceFile);
      HLXFileRefEx source(treePath(test.source));
      HLXFileRef destination(treePath(test.destination));
      const ucstring sourceName = u(test.sourceName);
      const ucstring destinationName = u(test.destinationName);
      // A leftover error is planted, so the rows that expect "" also prove that a successful call
      // clears the text of an earlier one.
      source.mutableErrorString() = u("old");
      const bool result =
          move ? source.moveFile(destination, *test.sourceName ? &sourceName : nullptr,
                                 *test.destinationName ? &destinationName : nullptr)
               : source.copyFile(destination, *test.sourceName ? &sourceName : nullptr,
                                 *test.destinationName ? &destinationName : nullptr);
      const std::string label = std::string(move ? "move " : "copy ") + test.source + " '" +
                                test.sourceName + "' to " + test.destination + " '" +
                                test.destinationName + "'";
      EXPECT_EQ(result, test.result) << label;
      EXPECT_EQ(utf8(source.errorString()), test.error) << label;
      // The files already in dst must keep their contents in every row, whether the call succeeds
      // or is refused.
      EXPECT_EQ(tbx_test::readFile(tree() + "/dst/taken.txt"), "taken") << label;
      EXPECT_EQ(tbx_test::readFile(tree() + "/dst/box/a.txt"), "old") << label;
      // An empty target marks a refused call. The source must then still be complete, for a move
      // as well as for a copy.
      if (*test.target) {
        const std::string target = tree() + "/" + test.target;
        EXPECT_EQ(tbx_test::readFile(target), "alpha") << label;
        EXPECT_EQ(fs::exists(sourceFile), !move) << label;
        // A move within one file system is a rename: the same inode under the new name.
        if (move)
          EXPECT_EQ(inode(target), sourceInode) << label;
        else
          EXPECT_NE(inode(target), sourceInode) << label;
        // The source reference still names the old place.
        EXPECT_EQ(utf8(source.pathAsString(pathStylePOSIX, true)), tree() + "/" + test.source)
            << label;
      } else {
        EXPECT_EQ(tbx_test::readFile(sourceFile), "alpha") << label;
      }
    }
  }
}

TEST_F(FileRefExTest, CopyingALinkCopiesTheFileItPointsTo) {
  makeTree();
  fs::create_symlink(tree() + "/src/a.txt", tree() + "/src/link.txt");
  HLXFileRefEx link(treePath("src/link.txt"));
  HLXFileRef destination(treePath("dst"));
  ASSERT_TRUE(link.copyFile(destination)) << utf8(link.errorString());
  EXPECT_FALSE(fs::is_symlink(tree() + "/dst/link.txt"));
  EXPECT_EQ(tbx_test::readFile(tree() + "/dst/link.txt"), "alpha");
}

// A slash inside a name is part of the name here, not a separator: "x/y.txt" becomes the single
// file x:y.txt on disk, with no folder x. The same text given to fileSize finds that file again,
// whose 5 bytes are "alpha".
TEST_F(FileRefExTest, NamesWithSlashesReachTheFileSystemAsColons) {
  makeTree();
  HLXFileRefEx source(treePath("src"));
  HLXFileRef destination(treePath("dst"));
  const ucstring name = u("a.txt");
  const ucstring newName = u("x/y.txt");
  ASSERT_TRUE(source.copyFile(destination, &name, &newName)) << utf8(source.errorString());
  EXPECT_EQ(tbx_test::readFile(tree() + "/dst/x:y.txt"), "alpha");
  HLXFileRefEx copied(treePath("dst"));
  const ucstring copiedName = u("x/y.txt");
  EXPECT_EQ(copied.fileSize(&copiedName), 5);
}

// The target appears between the checks and the move: the move must fail and the file that
// appeared must survive unchanged.
TEST_F(FileRefExTest, MoveNeverReplacesATargetThatAppearsDuringTheCall) {
  makeTree();
  const std::string target = tree() + "/dst/raced.txt";
  // Shared by the two threads, hence atomic: the test sets it to end the racer's loop.
  std::atomic<bool> stop{false};
  int refused = 0;
  // Which side wins is a matter of timing, so the race is repeated until the move has been refused
  // once, at most 200 times.
  for (int attempt = 0; attempt < 200 && refused == 0; ++attempt) {
    fs::remove(target);
    // A move that won the last round took the source away; after a refusal the loop ends, so this
    // is the only reason it can be missing.
    if (!fs::exists(tree() + "/src/a.txt"))
      tbx_test::writeFile(tree() + "/src/a.txt", "alpha");
    // Reset before the thread starts. Left true from the round before, it would end the racer at
    // once.
    stop = false;
    std::thread racer([&] {
      while (!stop && !fs::exists(target)) {
        // The "x" makes fopen create the file or fail if it exists. The racer therefore cannot
        // overwrite a file that the move has just put there, and "alpha" at the target proves the
        // move won.
        FILE *file = fopen(target.c_str(), "wx");
        if (file) {
          fputs("racer", file);
          fclose(file);
        }
      }
    });
    // The references are built while the racer is already running, so the target may appear
    // before, between or after the checks the move makes.
    HLXFileRefEx source(treePath("src/a.txt"));
    HLXFileRef destination(treePath("dst/raced.txt"));
    const bool moved = source.moveFile(destination);
    // The racer is stopped and joined before any file is read. Without the join the target could
    // be seen after its creation but before "racer" is written to it.
    stop = true;
    racer.join();
    if (!moved) {
      ++refused;
      EXPECT_EQ(tbx_test::readFile(target), "racer");
      EXPECT_EQ(tbx_test::readFile(tree() + "/src/a.txt"), "alpha");
      const std::string error = utf8(source.errorString());
      // Two texts are right, depending on the moment: the check beforehand found the file, or the
      // check passed and the move itself was refused by the system.
      EXPECT_TRUE(error == "Destination file already exists: raced.txt" ||
                  error.starts_with("Could not move file: a.txt to: raced.txt; System Error: "))
          << error;
    } else {
      // The move won the race: the racer found the file there and wrote nothing.
      EXPECT_EQ(tbx_test::readFile(target), "alpha");
    }
  }
  // If the move won every round, nothing was learned about a late target, so the test fails rather
  // than passing untried.
  EXPECT_GT(refused, 0) << "the racer never got in first";
}

// The destination reference is built while late.txt is missing, and the file is written only
// afterwards. The move must go by the state of the disk at the time of the call, not by what was
// there when the reference was made.
TEST_F(FileRefExTest, MoveRefusesATargetCreatedJustBeforeIt) {
  makeTree();
  HLXFileRefEx source(treePath("src/a.txt"));
  HLXFileRef destination(treePath("dst/late.txt"));
  ASSERT_TRUE(destination.isValid());
  tbx_test::writeFile(tree() + "/dst/late.txt", "late");
  EXPECT_FALSE(source.moveFile(destination));
  EXPECT_EQ(utf8(source.errorString()), "Destination file already exists: late.txt");
  EXPECT_EQ(tbx_test::readFile(tree() + "/dst/late.txt"), "late");
  EXPECT_EQ(tbx_test::readFile(tree() + "/src/a.txt"), "alpha");
}

// A rename cannot cross file systems, so here the move has to copy the contents and remove the
// source. The test looks at the outcome on both sides, as the inode cannot be kept.
TEST_F(FileRefExTest, MoveAcrossFileSystemsCopiesThenRemovesTheSource) {
  makeTree();
  struct stat scratchStatus {};
  struct stat memoryStatus {};
  // Different device numbers show that the two folders lie on different file systems. Where they
  // do not, the move would be a plain rename and the test would prove nothing, so it is skipped.
  if (stat("/dev/shm", &memoryStatus) != 0 || stat(tree().c_str(), &scratchStatus) != 0 ||
      memoryStatus.st_dev == scratchStatus.st_dev)
    GTEST_SKIP() << "needs /dev/shm on another file system than the scratch folder";
  // The process id in the name keeps test runs at the same time apart; what an earlier process
  // with the same id left there is cleared first.
  const fs::path other = fs::path("/dev/shm") / ("tbx-files-" + std::to_string(getpid()));
  fs::remove_all(other);
  fs::create_directories(other);
  tbx_test::writeFile(other / "there.txt", "there");
  HLXFileRefEx source(treePath("src/a.txt"));
  // The refused move comes first, while the source is still there. It must leave the source in
  // place, since the next move takes the same file.
  HLXFileRef occupied(u((other / "there.txt").string()));
  EXPECT_FALSE(source.moveFile(occupied));
  EXPECT_EQ(tbx_test::readFile(other / "there.txt"), "there");
  HLXFileRef destination(u(other.string()));
  EXPECT_TRUE(source.moveFile(destination)) << utf8(source.errorString());
  EXPECT_EQ(tbx_test::readFile(other / "a.txt"), "alpha");
  EXPECT_FALSE(fs::exists(tree() + "/src/a.txt"));
  // This folder lies outside the scratch root, so the test removes it itself.
  fs::remove_all(other);
}

// Sizes come from the file a link leads to: link.bin gives 123457, not the length of the link's
// own text. Failures give -1, which sets them apart from an empty file's 0.
TEST_F(FileRefExTest, SizesMatchStat) {
  makeTree();
  tbx_test::writeFile(tree() + "/src/big.bin", std::string(123457, 'x'));
  fs::create_symlink(tree() + "/src/big.bin", tree() + "/src/link.bin");
  struct {
    const char *reference;
    const char *name;
    int64_t size;
    const char *error;
  } cases[] = {
      {"src/big.bin", "", 123457, ""},
      {"src/link.bin", "", 123457, ""},
      {"src", "big.bin", 123457, ""},
      {"src", "link.bin", 123457, ""},
      {"src/a.txt", "", 5, ""},
      {"src", "", -1, "File is not a file (it's a folder): src"},
      {"src/none", "", -1, "File does not exist: none"},
      {"src/none", "x", -1, "Parent folder does not exist: none"},
      {"src/a.txt", "x", -1, "Parent folder is not a folder (it's a file): a.txt"},
      {"src", "none", -1, "File does not exist: none"},
      {"src", "inner", -1, "File is not a file (it's a folder): inner"},
      {"no/such/place", "", -1, "Path is invalid."},
  };
  for (const auto &test : cases) {
    HLXFileRefEx reference(treePath(test.reference));
    const ucstring name = u(test.name);
    EXPECT_EQ(reference.fileSize(*test.name ? &name : nullptr), test.size) << test.reference;
    EXPECT_EQ(utf8(reference.errorString()), test.error) << test.reference;
    // stat is asked for the same item by its joined path, "src" and "big.bin" giving src/big.bin,
    // so the number in the table is itself checked against the disk.
    if (test.size >= 0) {
      struct stat status {};
      ASSERT_EQ(stat((tree() + "/" + test.reference + (*test.name ? "/" : "") + test.name).c_str(),
                     &status),
                0);
      EXPECT_EQ(test.size, status.st_size);
    }
  }
}

// The new name is checked before the path: "no/such/place" with an empty new name complains about
// the name, and with "x" about the path. A name that is taken is refused whether a file or a
// folder holds it, and so is the item's own present name.
TEST_F(FileRefExTest, RenamesFilesAndFoldersInPlace) {
  struct {
    // Chooses renameDir over renameFile. Each refuses the other kind of item, with its own
    // wording.
    bool folder;
    const char *reference;
    const char *name;
    const char *newName;
    bool result;
    const char *error;
    const char *renamed; // path that must exist afterwards
  } cases[] = {
      {false, "src/a.txt", "", "b.txt", true, "", "src/b.txt"},
      {false, "src", "a.txt", "b.txt", true, "", "src/b.txt"},
      {false, "src/a.txt", "", "a.txt", false, "A file with that name already exists: a.txt", ""},
      {false, "src/a.txt", "", "inner", false, "A folder with that name already exists: inner", ""},
      {false, "src/a.txt", "", "", false, "You must specify a new name for the file.", ""},
      {false, "no/such/place", "", "", false, "You must specify a new name for the file.", ""},
      {false, "no/such/place", "", "x", false, "Path is invalid.", ""},
      {false, "src/none", "", "x", false, "File does not exist: none", ""},
      {false, "src", "", "x", false, "File is not a file (it's a folder): src", ""},
      {false, "src/none", "y", "x", false, "Parent folder does not exist: none", ""},
      {false, "src/a.txt", "y", "x", false, "Parent folder is not a folder (it's a file): a.txt",
       ""},
      {false, "src", "none", "x", false, "File does not exist: none", ""},
      {false, "src", "inner", "x", false, "File is not a file (it's a folder): inner", ""},
      {false, "src/a.txt", "", "c/d.txt", true, "", "src/c:d.txt"},
      {true, "src/inner", "", "outer", true, "", "src/outer"},
      {true, "src", "inner", "outer", true, "", "src/outer"},
      {true, "src/inner", "", "a.txt", false, "A file with that name already exists: a.txt", ""},
      {true, "src/inner", "", "", false, "You must specify a new name for the folder.", ""},
      {true, "src/a.txt", "", "x", false, "Folder is not a folder (it's a file): a.txt", ""},
      {true, "src/none", "", "x", false, "Folder does not exist: none", ""},
      {true, "src", "a.txt", "x", false, "Folder is not a folder (it's a file): a.txt", ""},
      {true, "src", "none", "x", false, "Folder does not exist: none", ""},
      {true, "src/a.txt", "y", "x", false, "Parent folder is not a folder (it's a file): a.txt",
       ""},
  };
  for (const auto &test : cases) {
    makeTree();
    HLXFileRefEx reference(treePath(test.reference));
    const ucstring name = u(test.name);
    const ucstring newName = u(test.newName);
    // The new name comes first and the optional name of the item second; an empty one is passed as
    // null, which means the reference itself is the item.
    const bool result = test.folder ? reference.renameDir(newName, *test.name ? &name : nullptr)
                                    : reference.renameFile(newName, *test.name ? &name : nullptr);
    const std::string label =
        std::string(test.reference) + " '" + test.name + "' to '" + test.newName + "'";
    EXPECT_EQ(result, test.result) << label;
    EXPECT_EQ(utf8(reference.errorString()), test.error) << label;
    // For "c/d.txt" both checks use the form on disk: the file is src/c:d.txt, and the reference
    // gives its POSIX path with the colon too.
    if (*test.renamed) {
      EXPECT_TRUE(fs::exists(tree() + "/" + test.renamed)) << label;
      // Without a name the reference follows the item; with one it still names the folder.
      EXPECT_EQ(utf8(reference.pathAsString(pathStylePOSIX, true)),
                *test.name ? tree() + "/" + test.reference : tree() + "/" + test.renamed)
          << label;
    }
  }
}

} // namespace
