/*
 * Tests SingleInstance, which keeps a "Kranter.lock" file with owner-only permissions in the data
 * directory. The instance that got the lock stays first until it is destroyed. A socket name
 * derived from the resolved directory lets a later start try to hand over to the first one, and
 * HandOver returns 1 and shows "Kranter draait al." when nothing answers. ActivateWindow is
 * checked to bring back a minimised window.
 */
#include "desktop/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLocalServer>
#include <QMainWindow>
#include <filesystem>

#include "test_support/temp_dir.h"
#include "window_fixture.h"

namespace kranter::desktop {
namespace {

TEST(SingleInstanceTest, OneHolderPerDataDirectoryUntilItEnds) {
  test_support::TempDir dir, other;
  auto first = std::make_unique<SingleInstance>(dir.path() + "/", "");
  EXPECT_TRUE(first->IsFirst());
  EXPECT_EQ(first->data_dir(), dir.path() + "/");
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() + "/Kranter.lock").c_str(), &info), 0);
  // Only the permission bits are compared, after masking st_mode with 0777.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // These are temporaries, destroyed at the end of their own statement, so neither holds the lock
  // into the next line.
  EXPECT_FALSE(SingleInstance(dir.path() + "/", "").IsFirst());
  EXPECT_TRUE(SingleInstance(other.path() + "/", "").IsFirst());
  // Destroying the holder releases the directory, so a new instance is first again.
  first.reset();
  EXPECT_TRUE(SingleInstance(dir.path() + "/", "").IsFirst());
}

TEST(SingleInstanceTest, SocketNameFollowsTheDirectoryNotItsSpelling) {
  test_support::TempDir dir, other;
  const std::string link = other.path() + "/link";
  ASSERT_EQ(::symlink(dir.path().c_str(), link.c_str()), 0);
  // The symlink resolves to dir, so equal names show that the socket name comes from the resolved
  // directory and not from the path as written.
  EXPECT_EQ(SingleInstance::SocketName(dir.path() + "/"), SingleInstance::SocketName(link + "/"));
  EXPECT_NE(SingleInstance::SocketName(dir.path() + "/"), SingleInstance::SocketName(other.path() + "/"));
}

// A first instance that takes the connection but never answers: the second
// start gives up after its time-out with the plain message.
TEST(SingleInstanceTest, SilentFirstInstanceGetsTheMessage) {
  test_support::TempDir dir;
  SingleInstance first(dir.path() + "/", "");
  QLocalServer silent;
  // Any existing socket under that name is removed so that the silent server can listen on it.
  QLocalServer::removeServer(SingleInstance::SocketName(first.data_dir()));
  ASSERT_TRUE(silent.listen(SingleInstance::SocketName(first.data_dir())));
  SingleInstance second(dir.path() + "/", "");
  ASSERT_FALSE(second.IsFirst());
  QString text;
  CloseNextMessageBox(&text);
  // The argument 300 bounds the wait for an answer.
  EXPECT_EQ(second.HandOver(300), 1);
  EXPECT_EQ(text, "Kranter draait al.");
}

TEST(SingleInstanceTest, NoFirstListeningAtAllGetsTheMessageToo) {
  test_support::TempDir dir;
  SingleInstance first(dir.path() + "/", "");
  // Here no server listens on the socket name, so the hand-over fails at once instead of waiting.
  SingleInstance second(dir.path() + "/", "");
  QString text;
  CloseNextMessageBox(&text);
  EXPECT_EQ(second.HandOver(300), 1);
  EXPECT_EQ(text, "Kranter draait al.");
}

TEST(SingleInstanceTest, ActivationRestoresAMinimisedWindow) {
  QMainWindow window;
  window.showMinimized();
  ActivateWindow(&window);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
}

}  // namespace
}  // namespace kranter::desktop
