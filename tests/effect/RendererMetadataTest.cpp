// ruvo-render refuses to replace a file whose metadata it could not keep:
// other hard links, another user's file, a group we are not in.

#include "tests/effect/RendererFixture.h"

#include <grp.h>

#include <functional>

namespace {

using namespace render_test;

// A refusal that depends on who runs the program needs a second identity. Changing the test's own
// would be hard to undo, so a forked child changes its identity and then becomes the program.
class RendererMetadataTest : public RendererFixture {
 protected:
  // Runs the program in the folder as user and group `id`, without
  // supplementary groups.
  Result RunAs(uid_t id, const std::vector<std::string>& args) {
    const fs::path out_file = dir / "stdout.txt", err_file = dir / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      // Both streams are opened before the identity changes, while the child still has the test's
      // rights.
      freopen(out_file.c_str(), "w", stdout);
      freopen(err_file.c_str(), "w", stderr);
      // The user changes last: once root is given up, the process may no longer change its groups.
      // _exit leaves without running the test program's exit handlers a second time, and 127
      // differs from the status 1 the test expects.
      if (chdir(dir.c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(127);
      std::vector<char*> argv = {const_cast<char*>(RUVO_RENDER_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(RUVO_RENDER_PATH, argv.data());
      _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // Death by a signal becomes -1, apart from any exit status. The captured text is read before
    // its files go, and they must go so that the folder's state can be compared.
    Result r{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, Slurp(out_file), Slurp(err_file)};
    fs::remove(out_file);
    fs::remove(err_file);
    return r;
  }
};

// The old output is open to everyone in each case, so write permission cannot be the reason for a
// refusal. What remains is the second link, the owner or the group.
TEST_F(RendererMetadataTest, AFileWhoseMetadataCannotBeKeptIsRefusedBeforeAnythingIsWritten) {
  MonoInput();
  const uid_t nobody = 65534;
  fs::permissions(dir, fs::perms::all);  // so that another user may write here
  // The input must be readable by the other user, or the run would fail for a different reason.
  fs::permissions(dir / "in.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct Case {
    const char* what;
    bool as_other_user;
    std::function<void(const fs::path&)> prepare;
    const char* message;
  } cases[] = {
      {"a hard link", false, [&](const fs::path& p) { fs::create_hard_link(p, dir / "other-name.wav"); },
       "cannot replace 'out.wav': it has 1 other hard link, which would keep the old audio; remove them or write to "
       "another name"},
      {"another user's file", true, [&](const fs::path& p) { chown(p.c_str(), 0, nobody); },
       "cannot replace 'out.wav': it belongs to user 0 and would become yours"},
      {"a group not ours", true, [&](const fs::path& p) { chown(p.c_str(), nobody, 4321); },
       "cannot replace 'out.wav': it belongs to group 4321, which you are not in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Moving on instead of skipping the test keeps the hard link case, which needs no root.
    if (c.as_other_user && geteuid() != 0) {
      std::printf("skipped '%s': only root can make another user's file to test with\n", c.what);
      continue;
    }
    std::ofstream(dir / "out.wav") << "old";
    fs::permissions(dir / "out.wav", fs::perms::all);
    c.prepare(dir / "out.wav");
    // The state is taken after the case has been prepared, so it includes the extra link or the
    // changed owner.
    const std::string before = FolderState();
    const Result r = c.as_other_user ? RunAs(nobody, {"in.wav", "out.wav"}) : Run({"in.wav", "out.wav"});
    EXPECT_EQ(r.status, 1);
    // A match at position 0 makes this a test of how the message begins.
    EXPECT_EQ(r.err.rfind(std::string("ruvo-render: error: ") + c.message, 0), 0u) << r.err;
    EXPECT_EQ(FolderState(), before);
    fs::remove(dir / "out.wav");
    // Just one case makes this name; removing a name that is not there is no error.
    fs::remove(dir / "other-name.wav");
  }
}

}  // namespace
