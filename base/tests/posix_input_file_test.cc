// A FIFO where a file belongs: refused at once when a regular file is
// asked for, never waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/input_file.h"
#include "file_test_support.h"

namespace wendrel::base {
namespace {

class PosixInputFileTest : public testing::FileTest {};

TEST_F(PosixInputFileTest, AFifoWithoutWriterNeverBlocksTheOpen) {
  const std::string fifo = Path("fifo").native();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  InputFile asFile = InputFile::Open(fifo, InputFile::Accept::kRegularFile);
  EXPECT_FALSE(asFile);
  EXPECT_EQ(asFile.error().kind, FileError::Kind::kNotRegular);
  // As anything: it opens, and reads as its end, there being no writer.
  InputFile asAnything =
      InputFile::Open(fifo, InputFile::Accept::kAnythingButFolder);
  ASSERT_TRUE(asAnything);
  EXPECT_FALSE(asAnything.IsRegular());
  char byte = 0;
  EXPECT_EQ(asAnything.Read(&byte, 1), 0);
}

TEST_F(PosixInputFileTest, ALinkIsFollowedToWhatItNames) {
  testing::WriteBytes(Path("target"), "through");
  testing::fs::create_symlink(Path("target"), Path("link"));
  testing::fs::create_directory_symlink(folder_, Path("folder-link"));
  InputFile file =
      InputFile::Open(Path("link").native(), InputFile::Accept::kRegularFile);
  ASSERT_TRUE(file);
  char buffer[16];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 7);
  EXPECT_EQ(InputFile::Open(Path("folder-link").native(),
                            InputFile::Accept::kAnythingButFolder)
                .error()
                .kind,
            FileError::Kind::kFolder);
}

}  // namespace
}  // namespace wendrel::base
