// ruvo-render's outputs and inputs beyond plain files: devices, FIFOs,
// sockets, pipes, links, kept modes, kills and a full disk.

#include "tests/effect/RendererFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace {

using namespace render_test;

// Most tests here compare an unusual route for the audio with the plain one, so the class supplies
// the bytes of the plain one.
class RendererOutputTest : public RendererFixture {
 protected:
  // The bytes a render of in.wav gives as a plain new file.
  std::string Reference(const std::vector<std::string>& extra = {}) {
    // The file is removed again once read, so it does not count when a test compares the folder's
    // contents. in.wav must exist before the call.
    std::vector<std::string> args = {"in.wav", "reference.wav"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = Run(args);
    // ASSERT_EQ returns without a value and cannot be used in a function that returns a string.
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = Slurp(dir / "reference.wav");
    fs::remove(dir / "reference.wav");
    return bytes;
  }
};

// Everything a reader gets from a FIFO or a socket in the folder.
std::future<std::string> ReadFifo(const fs::path& fifo) {
  // Opening a FIFO for reading blocks until someone opens it for writing, so this needs a thread
  // of its own. The path is captured by value because the caller's may be a temporary.
  return std::async(std::launch::async, [fifo] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    std::string got;
    char buffer[65536];
    // A read of 0 means that the last writer has closed its end, so the future is ready once the
    // program is done with the FIFO.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    close(fd);
    return got;
  });
}

// Serves one connection and collects what it sends until the other side closes; the listener
// itself remains the caller's to close.
std::future<std::string> ReadSocket(int listener) {
  return std::async(std::launch::async, [listener] {
    const int fd = accept(listener, nullptr, nullptr);
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    close(fd);
    return got;
  });
}

// Replacing a file through a rename would turn a FIFO or a socket into a plain file and leave its
// reader waiting. The type and the inode are compared to show that the node itself was written to.
TEST_F(RendererOutputTest, FifosAndSocketsGetTheBytesOfAFileRenderAndStayWhatTheyAre) {
  MonoInput();
  const std::string reference = Reference();
  ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0644), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "socket.wav").c_str());
  // Binding creates socket.wav in the folder; this is the node the program is told to write to.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The socket listens before the program runs, so a connection is queued even if the reading
  // thread has not yet reached accept.
  ASSERT_EQ(listen(listener, 1), 0);

  struct Case {
    const char* name;
    mode_t type;
  } cases[] = {{"fifo.wav", S_IFIFO}, {"socket.wav", S_IFSOCK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat before {};
    ASSERT_EQ(lstat((dir / c.name).c_str(), &before), 0);
    // The reader starts before the program: Run returns when the render has ended, and a render
    // whose output nobody reads would not end.
    std::future<std::string> got = c.type == S_IFIFO ? ReadFifo(dir / c.name) : ReadSocket(listener);
    const Result r = Run({"in.wav", c.name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameBytes(got.get(), reference));
    struct stat after {};
    ASSERT_EQ(lstat((dir / c.name).c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, c.type);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the node was replaced";
  }
  close(listener);
}

// Bytes taken from a FIFO are gone, so a look at the input's length for the progress bar cannot be
// followed by a second reading. Equal output shows that none were lost. The program runs on a
// terminal, with six seconds of audio.
TEST_F(RendererOutputTest, AFifoInputIsReadOnceEvenWhereAProgressBarIsWanted) {
  MonoInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 8000 * 6);
  const std::string reference = Reference();
  ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
  // Opening the FIFO for writing waits for the program to open the other end, so the writer has
  // its own thread.
  std::future<void> writer = std::async(
      std::launch::async, [&] { std::ofstream(dir / "fifo.wav", std::ios::binary) << Slurp(dir / "in.wav"); });
  const std::string seen = OnTerminal({"fifo.wav", "out.wav"});
  // Waits until the writer has finished before the folder is used further.
  writer.get();
  EXPECT_NE(seen.find("wrote out.wav"), std::string::npos) << seen;
  EXPECT_TRUE(SameBytes(Slurp(dir / "out.wav"), reference));
}

// The node of /dev/null takes the audio and discards it, so success shows in the summary alone. A
// block device and a folder are refused.
TEST_F(RendererOutputTest, DevicesAreWrittenInPlaceOrRefusedButNeverReplaced) {
  MonoInput();
  // The numbers of /dev/null and of a loop block device; only root may make nodes.
  if (mknod((dir / "null.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "making device nodes needs root: " << std::strerror(errno);
  ASSERT_EQ(mknod((dir / "block.wav").c_str(), S_IFBLK | 0600, makedev(7, 200)), 0);
  struct Case {
    const char* name;
    int status;
    const char* message;
  } cases[] = {
      {"null.wav", 0, "wrote null.wav"},
      {"block.wav", 1, "error: cannot write 'block.wav': it is a block device"},
      {".", 1, "needs a file name"},
  };
  // One state serves all cases, because none may add a file or change a node.
  const std::string before = FolderState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Run({"in.wav", c.name});
    EXPECT_EQ(r.status, c.status) << r.err;
    // The message is on standard output for the good render and on stderr for a refusal, so both
    // are searched.
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    EXPECT_EQ(FolderState(), before);
  }
}

// Input without seeking and output without seeking are tried together and one at a time, since
// headers and lengths are usually filled in by seeking back. Each container must come out with
// exactly the bytes of the render to a file.
TEST_F(RendererOutputTest, StandardInputAndOutputThroughPipesGiveTheBytesOfAFileRender) {
  struct Case {
    const char* input;
    int format;
  } cases[] = {
      {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    MonoInput(c.input, c.format);
    const std::string ext = fs::path(c.input).extension().string();
    ASSERT_EQ(Run({c.input, "file" + ext}).status, 0);
    const std::string reference = Slurp(dir / ("file" + ext));
    // In and out through pipes, then each alone, and a process substitution.
    const std::vector<std::string> lines = {
        "cat " + std::string(c.input) + " | \"$RENDER\" - - | cat > piped" + ext,
        "cat " + std::string(c.input) + " | \"$RENDER\" - piped" + ext,
        "\"$RENDER\" " + std::string(c.input) + " - --quiet | cat > piped" + ext,
        "\"$RENDER\" - - < " + std::string(c.input) + " > piped" + ext,
        "bash -c '\"$RENDER\" " + std::string(c.input) + " /dev/fd/3 3> >(cat > piped" + ext + "); wait'",
    };
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      // A leftover from the line before would pass the comparison even if this line wrote nothing.
      fs::remove(dir / ("piped" + ext));
      // A pipeline reports its last command, which is cat in some of these lines, so the
      // comparison of bytes is what shows that the render worked.
      ASSERT_EQ(Shell(line + " 2> err.txt"), 0) << Slurp(dir / "err.txt");
      // Polls for up to two seconds until the file has its full length, then compares whatever is
      // there.
      for (int i = 0; i < 100 && Slurp(dir / ("piped" + ext)).size() < reference.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the substitution's cat may still run
      EXPECT_TRUE(SameBytes(Slurp(dir / ("piped" + ext)), reference));
    }
  }
  // The summary goes to stderr when the audio goes to stdout.
  ASSERT_EQ(Shell("\"$RENDER\" in.wav - > audio.wav 2> err.txt"), 0);
  EXPECT_NE(Slurp(dir / "err.txt").find("wrote standard output"), std::string::npos);
  // The files of the WAV case are still in the folder, so they serve as input and reference. A
  // summary mixed into standard output would make the bytes differ.
  EXPECT_TRUE(SameBytes(Slurp(dir / "audio.wav"), Slurp(dir / "file.wav")));
}

// The output must be resolved to its final target before anything is replaced; renaming onto the
// given name would put a plain file where the link was.
TEST_F(RendererOutputTest, ALinkedOutputWritesTheTargetAndStaysALink) {
  MonoInput();
  const std::string reference = Reference();
  fs::create_directory(dir / "real");
  std::ofstream(dir / "real" / "old.wav") << "old";
  struct Case {
    const char* link;
    const char* points_to;
    const char* target;
  } cases[] = {
      {"to-existing.wav", "real/old.wav", "real/old.wav"},
      {"to-new.wav", "real/new.wav", "real/new.wav"},  // dangling until written
      {"chain.wav", "to-existing.wav", "real/old.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // The link's text is relative to the folder the link is in. The last case goes through the
    // link made by the first, so their order matters.
    fs::create_symlink(c.points_to, dir / c.link);
    const Result r = Run({"in.wav", c.link});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
    // The link must keep its own text as well, not a resolved path.
    EXPECT_EQ(fs::read_symlink(dir / c.link), c.points_to);
    EXPECT_TRUE(SameBytes(Slurp(dir / c.target), reference));
  }
}

// A replaced output is a new file underneath, so everything the old one carried besides its audio
// has to be copied over. Each mode starts from a freshly made file.
TEST_F(RendererOutputTest, AnExistingOutputKeepsItsModeOwnerAndAttributes) {
  MonoInput();
  const std::string reference = Reference();
  const bool root = geteuid() == 0;
  // Set-user-ID and set-group-ID bits go when a file changes hands: the owner
  // must be set before the mode.
  for (mode_t mode : {0600, 0640, 0755, 04755, 02750, 01644}) {
    SCOPED_TRACE(mode);
    fs::remove(dir / "out.wav");
    std::ofstream(dir / "out.wav") << "old";
    // Root can give the file to strangers and so test the owner. This comes before chmod, because
    // chown would clear the special bits that chmod sets.
    if (root) ASSERT_EQ(chown((dir / "out.wav").c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod((dir / "out.wav").c_str(), mode), 0);
    // Not every file system stores user attributes, so they are checked later only where setting
    // one worked.
    const bool attributes = setxattr((dir / "out.wav").c_str(), "user.take", "7", 1, 0) == 0;
    const Result r = Run({"in.wav", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A mode, an owner or an attribute that could be kept must not cause a warning either.
    EXPECT_EQ(r.err, "");
    struct stat st {};
    ASSERT_EQ(stat((dir / "out.wav").c_str(), &st), 0);
    // The mask takes in the set-user-ID, set-group-ID and sticky bits along with the nine
    // permission bits.
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(st.st_uid, 4321u);
      EXPECT_EQ(st.st_gid, 8765u);
    }
    if (attributes) {
      char value[8] = {};
      // The call returns the value's length, one byte here; the buffer is zeroed, so that byte can
      // be compared as a string.
      EXPECT_EQ(getxattr((dir / "out.wav").c_str(), "user.take", value, sizeof value), 1);
      EXPECT_STREQ(value, "7");
    }
    EXPECT_TRUE(SameBytes(Slurp(dir / "out.wav"), reference));
  }
}

// Descriptors of `pid` open on an unnamed file in `folder` (O_TMPFILE).
bool WritesUnnamedFileIn(pid_t pid, const fs::path& folder) {
  // The process may end while it is being looked at. With an error code a missing /proc folder
  // gives an empty loop, not an exception.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(e.path(), ec).string();
    // Linux shows a file without a name as its folder followed by "/#" and a number, so a match at
    // the start of the link is enough.
    if (target.rfind(folder.string() + "/#", 0) == 0) return true;
  }
  return false;
}

// Waits up to about two seconds for `pid` to open its unnamed file in `folder`.
bool AwaitUnnamedFileIn(pid_t pid, const fs::path& folder) {
  // Looks once a millisecond. Giving up after 2000 tries keeps a render that ended early, or
  // failed to start, from hanging the test.
  for (int i = 0; i < 2000; ++i) {
    if (WritesUnnamedFileIn(pid, folder)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// SIGKILL cannot be caught, so clean-up code alone could not pass this. A file without a name
// vanishes when its last descriptor closes, however the process ends, and the old output stays
// under its name until the new one is complete.
TEST_F(RendererOutputTest, AKilledRenderLeavesTheFolderExactlyAsItWas) {
  // A minute of audio at block size 1 takes long enough to be caught writing.
  MonoInput("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 44100 * 60);
  std::ofstream(dir / "out.wav") << "the old output";
  chmod((dir / "out.wav").c_str(), 0600);
  for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    // Taken anew for each signal, with the old output in place, so that any change is blamed on
    // the right one.
    const std::string before = FolderState();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would drop a core file here
      if (chdir(dir.c_str()) != 0) _exit(127);
      // The argument list is variadic, so the null that ends it must be a pointer by type.
      execl(RUVO_RENDER_PATH, RUVO_RENDER_PATH, "long.wav", "out.wav", "--block", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The result is kept and checked only after the child has been killed and waited for, so a
    // failed check leaves no process behind.
    const bool caught = AwaitUnnamedFileIn(pid, dir);
    kill(pid, sig);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(caught) << "the render never opened its unnamed file";
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the render ended before the signal";
    // The process must be seen to die of this very signal, so that a calling shell can tell an
    // interrupted render from a failed one.
    EXPECT_EQ(WTERMSIG(wstatus), sig);
    EXPECT_EQ(FolderState(), before);
  }
}

// The signals a process ignores, from /proc/PID/status.
uint64_t IgnoredSignals(pid_t pid) {
  // The line holds a hexadecimal mask in which signal n is bit n - 1. The parser skips the tab
  // after the colon.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  // Reached when the process is gone or has no such line; no signal then counts as ignored.
  return 0;
}

// A program that installs handlers without looking would undo nohup. Each signal is sent in
// mid-render and the output must still be complete.
TEST_F(RendererOutputTest, SignalsTheCallerIgnoresStayIgnored) {
  MonoInput("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 44100 * 20);
  const int frames = 44100 * 20;
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(dir / "out.wav");
    const pid_t pid = fork();
    if (pid == 0) {
      signal(sig, SIG_IGN);  // as nohup or trap '' does; kept across exec
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execl(RUVO_RENDER_PATH, RUVO_RENDER_PATH, "long.wav", "out.wav", "--block", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    const bool caught = AwaitUnnamedFileIn(pid, dir);
    // The mask is read once the unnamed file is open, when the program itself is running and no
    // longer the test's forked copy, and before the signal is sent.
    const uint64_t ignored = IgnoredSignals(pid);
    kill(pid, sig);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(caught) << "the render never opened its unnamed file";
    // SIGINT, for example, is signal 2 and so bit 1, the value 2 in the mask. An installed handler
    // would clear the bit.
    EXPECT_NE(ignored & (uint64_t{1} << (sig - 1)), 0u) << "the render installed a handler";
    ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    // 20 seconds at 44100 Hz are 882,000 frames; a render that stopped early on the signal would
    // have fewer.
    EXPECT_EQ(ReadSound(dir / "out.wav").info.frames, frames);
  }
  // A reader that went away is a write error, not a death, when SIGPIPE is ignored.
  ASSERT_EQ(Shell("trap '' PIPE; (\"$RENDER\" long.wav - 2> err.txt; echo $? > status) | true"), 0);
  // `true` exits without reading, and the audio is far larger than a pipe's buffer, so a write
  // must fail. The pipeline reports the status of `true`, which is why the program's own goes
  // through a file.
  EXPECT_EQ(Slurp(dir / "status"), "1\n");
  EXPECT_EQ(Slurp(dir / "err.txt"), "ruvo-render: error: cannot write standard output: Broken pipe\n");
}

// The disk fills up in mid-write for a new WAV, for a replacement and for a FLAC, whose data goes
// through an encoder. All three must report the same sentence, with no library's wording in it.
TEST_F(RendererOutputTest, AFullDiskFailsWithOurWordsAndLeavesNothing) {
  // Ten seconds of 16-bit audio are 882,000 bytes, several times what the small disk below holds.
  MonoInput("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 44100 * 10);
  const fs::path small = dir / "small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=128k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  // The old output is a few bytes long, so nearly the whole disk is free when a render starts.
  std::ofstream(small / "kept.wav") << "the old output";
  struct Case {
    const char* output;
  } cases[] = {{"small/new.wav"}, {"small/kept.wav"}, {"small/new.flac"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const Result r = Run({"long.wav", c.output});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              std::string("ruvo-render: error: disk full while writing '") + c.output + "'; nothing was written\n");
    // The listing must hold the old file alone: no partial output and no temporary file, which
    // would also take room from the next case.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(small)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept.wav"});
    EXPECT_EQ(Slurp(small / "kept.wav"), "the old output");
  }
  // Unmounted here because a mounted folder cannot be removed with the rest of the test folder.
  umount(small.c_str());
}

// These codings store audio in blocks of a fixed number of frames, so a file may read as longer
// than the 44101 frames put into it.
TEST_F(RendererOutputTest, BlockCodedInputsComeOutAsLongAsWhatWasRead) {
  for (int coding : {SF_FORMAT_IMA_ADPCM, SF_FORMAT_MS_ADPCM}) {
    SCOPED_TRACE(coding);
    // A length that is no whole number of coding blocks.
    MonoInput("adpcm.wav", SF_FORMAT_WAV | coding, 44100, 44101);
    // The input is read back to learn the length a reader sees; this, and not 44101, is what the
    // output is held to.
    const Sound in = ReadSound(dir / "adpcm.wav");
    const Result r = Run({"adpcm.wav", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Sound out = ReadSound(dir / "out.wav");
    EXPECT_EQ(out.info.frames, in.info.frames);
    EXPECT_NE(r.out.find(std::to_string(out.info.frames) + " frames)"), std::string::npos) << r.out;
    // The output is not coded in blocks again: both codings come out as 24-bit PCM.
    EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  }
}

}  // namespace
